// The four texture objects made from the program's bitmap, and which of them is in use.
// Needs a current OpenGL ES 1.1 context.
#pragma once

#include "textures/bitmap.h"

#include <GLES/gl.h>

#include <cstddef>
#include <iterator>

// How one texture object samples: the parameters set on it before its upload. A wrap of 0 is
// left at OpenGL's default (GL_REPEAT).
struct TextureSetting {
    const char* name;
    GLfloat minFilter;
    GLfloat magFilter;
    GLfloat wrapS;
    GLfloat wrapT;
    bool generateMipmap;
};

// The GL enumerants as the floats that glTexParameterf takes.
// clang-format off
inline constexpr TextureSetting TEXTURE_SETTINGS[] = {
    //  name                                  min filter                 mag filter  wrap S     wrap T            mipmaps
    {"nearest",                               GL_NEAREST,                GL_NEAREST, 0,         0,                false},
    {"linear",                                GL_LINEAR,                 GL_LINEAR,  0,         0,                false},
    {"linear, repeat in S, clamp in T",       GL_LINEAR,                 GL_LINEAR,  GL_REPEAT, GL_CLAMP_TO_EDGE, false},
    {"linear between texels of one mipmap",   GL_LINEAR_MIPMAP_NEAREST,  GL_LINEAR,  0,         0,                true},
};
// clang-format on

inline constexpr size_t TEXTURE_COUNT = std::size(TEXTURE_SETTINGS);

// Reads the bitmap at `bitmapPath`, by default "zeus.bmp" beside the executable, makes the four
// texture objects from it and binds the one in use. Returns false, with no texture object left,
// when the bitmap cannot be read or has a side longer than the current context's
// GL_MAX_TEXTURE_SIZE, when that is 0 (the GL is not working), or when the GL refuses the uploads
// (the user has been told why).
bool loadTextures(const char* bitmapPath = nullptr);

// The same with pixels already read, which stay the caller's.
bool createTextures(const RgbImage& image);

// Steps to the next texture object, after the last back to the first, and binds it.
void selectNextFilter();

// Index into TEXTURE_SETTINGS of the object in use, and its name.
int currentFilter();
GLuint textureName(size_t index);
