// The projection and viewing matrices, computed by the program itself in single precision, in the
// order of the steps of gluPerspective and gluLookAt (GLU 1.3), so that they come out the same on
// every system.
#pragma once

struct Vec3 {
    float x, y, z;
};

// Sixteen floats in OpenGL's column-major order: row r, column c at index 4c + r.
struct Mat4 {
    float m[16];
};

void makeIdentity(Mat4& m);

// Scales v to length 1; the zero vector stays as it is.
void normalizeVector(Vec3& v);

// out = a x b; `out` must be neither `a` nor `b`.
void crossProduct(const Vec3& a, const Vec3& b, Vec3& out);

// The perspective projection for a vertical field of view `fovy` in degrees. Returns false, with
// `m` untouched, when the planes are equal, the field of view is zero or the aspect ratio is zero.
bool perspectiveMatrix(float fovy, float aspect, float zNear, float zFar, Mat4& m);

// The rotation of the viewing transform from eye, centre and up; the translation by -eye that
// follows it is left to the caller.
Mat4 lookAtRotation(const Vec3& eye, const Vec3& centre, const Vec3& up);
