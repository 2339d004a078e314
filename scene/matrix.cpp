// Matrix helpers. The arithmetic follows the steps of the GLU 1.3 algorithms operation for
// operation; the build turns off fused multiply-adds so that no step is merged with the next.
#include "scene/matrix.h"

#include <cmath>

namespace {

// The float nearest to pi / 360 (bits 0x3C0EFA35): degrees of the whole field of view to radians
// of its half.
const float HALF_DEGREE_IN_RADIANS = 0.0087266462f;

}  // namespace

void makeIdentity(Mat4& m) {
    for (int i = 0; i < 16; ++i) m.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void normalizeVector(Vec3& v) {
    float squares = v.x * v.x + v.y * v.y + v.z * v.z;
    float length = static_cast<float>(std::sqrt(static_cast<double>(squares)));
    if (length == 0.0f) return;
    float r = 1.0f / length;
    v.x *= r;
    v.y *= r;
    v.z *= r;
}

void crossProduct(const Vec3& a, const Vec3& b, Vec3& out) {
    out.x = a.y * b.z - a.z * b.y;
    out.y = a.z * b.x - a.x * b.z;
    out.z = a.x * b.y - a.y * b.x;
}

bool perspectiveMatrix(float fovy, float aspect, float zNear, float zFar, Mat4& m) {
    float deltaZ = zFar - zNear;
    float radians = fovy * HALF_DEGREE_IN_RADIANS;
    float sine = static_cast<float>(std::sin(static_cast<double>(radians)));
    if (deltaZ == 0.0f || sine == 0.0f || aspect == 0.0f) return false;
    float cotangent = static_cast<float>(std::cos(static_cast<double>(radians)) / static_cast<double>(sine));

    makeIdentity(m);
    float r = 1.0f / deltaZ;
    m.m[0] = cotangent / aspect;
    m.m[5] = cotangent;
    m.m[10] = -((zNear + zFar) * r);
    m.m[11] = -1.0f;
    m.m[14] = ((r * zNear) * zFar) * -2.0f;
    m.m[15] = 0.0f;
    return true;
}

Mat4 lookAtRotation(const Vec3& eye, const Vec3& centre, const Vec3& up) {
    Vec3 forward = {centre.x - eye.x, centre.y - eye.y, centre.z - eye.z};
    normalizeVector(forward);
    Vec3 side;
    crossProduct(forward, up, side);
    normalizeVector(side);
    Vec3 newUp;
    crossProduct(side, forward, newUp);

    Mat4 m;
    makeIdentity(m);
    m.m[0] = side.x;
    m.m[4] = side.y;
    m.m[8] = side.z;
    m.m[1] = newUp.x;
    m.m[5] = newUp.y;
    m.m[9] = newUp.z;
    m.m[2] = -forward.x;
    m.m[6] = -forward.y;
    m.m[10] = -forward.z;
    return m;
}
