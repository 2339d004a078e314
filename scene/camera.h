// The projection and the viewing transform applied to the current OpenGL ES matrix, built with the
// matrix helpers of scene/matrix.h.
#pragma once

// Multiplies the current matrix by the perspective projection for a vertical field of view `fovy`
// in degrees; leaves it as it is when the planes are equal, the field of view or the aspect ratio
// is zero.
void setPerspective(float fovy, float aspect, float zNear, float zFar);

// Multiplies the current matrix by the viewing transform from eye, centre and up.
void setLookAt(float eyeX, float eyeY, float eyeZ, float centreX, float centreY, float centreZ, float upX, float upY,
               float upZ);
