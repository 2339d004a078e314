// Pictures of the cube drawn with the program's own scene and texture code, through its OpenGL ES
// 1.1 calls, on an offscreen context: the contact sheet of the four texture objects, and the
// program's icon. They need a current context of at least RENDER_SURFACE_SIZE pixels square on
// which initScene succeeded; they leave lighting on and the rotation, texture object and
// projection changed.
#pragma once

#include "pictures/picture.h"

#include <string>

const int RENDER_SURFACE_SIZE = 1024;

// The cube's rotation about X, then about Y, in degrees.
struct CubeAngles {
    float x;
    float y;
};

// Every cube on the sheet is turned so that the left face, whose texture coordinates run to 2,
// shows beside the front one.
const CubeAngles SHEET_ANGLES = {20.0f, 55.0f};

// RGB: one column for each texture object, headed by its number and name; one row for each of lit
// and unlit, at the program's own distance and farther off; each cell captioned.
Picture renderContactSheet(const CubeAngles& angles = SHEET_ANGLES);

// The sizes the program's icon is drawn at, in pixels each way, as a desktop's icon theme wants
// them, and where each lies in an icon theme's folder (and in the source tree's data/icons/).
const int ICON_SIZES[] = {16, 32, 48, 64, 128, 256};
std::string iconPath(int size);  // "48x48/org.corvalune.Corvalune.png"

// RGBA, `size` pixels square (at most RENDER_SURFACE_SIZE): the lit cube on a transparent ground.
Picture renderIcon(int size);
