// The matrix helpers applied to the current OpenGL ES matrix.
#include "scene/camera.h"

#include "scene/matrix.h"

#include <GLES/gl.h>

void setPerspective(float fovy, float aspect, float zNear, float zFar) {
    Mat4 m;
    // When this returns false, m is still uninitialised and must not be multiplied in.
    if (perspectiveMatrix(fovy, aspect, zNear, zFar, m)) glMultMatrixf(m.m);
}

void setLookAt(float eyeX, float eyeY, float eyeZ, float centreX, float centreY, float centreZ, float upX, float upY,
               float upZ) {
    Mat4 m = lookAtRotation({eyeX, eyeY, eyeZ}, {centreX, centreY, centreZ}, {upX, upY, upZ});
    glMultMatrixf(m.m);
    // Coming after the rotation, this acts on vertices first: with the eye at (0, 0, 3), the
    // origin moves to z = -3.
    glTranslatef(-eyeX, -eyeY, -eyeZ);
}
