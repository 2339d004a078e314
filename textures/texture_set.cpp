// Makes the texture objects that the program exists to show, all from one upload buffer.
#include "textures/texture_set.h"

#include "textures/bitmap_file.h"
#include "textures/numbers.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

namespace {

GLuint textureNames[TEXTURE_COUNT];  // as glGenTextures gave them
size_t filterIndex = 0;              // the object in use, 0 to TEXTURE_COUNT - 1

void uploadTexture(const TextureSetting& setting, const RgbImage& image) {
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, setting.minFilter);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, setting.magFilter);
    if (setting.wrapS != 0) glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, setting.wrapS);
    if (setting.wrapT != 0) glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, setting.wrapT);
    // Set before the upload, so that the upload itself builds the whole mipmap chain.
    if (setting.generateMipmap) glTexParameterf(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1.0f);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), 0,
                 GL_RGB, GL_UNSIGNED_BYTE, image.pixels.get());
}

// The largest width and height that the current context's GL takes. A GL that reports none (a
// driver under indirect GLX can say 0) is not working, whatever the picture: 0, once the user has
// been told so.
uint32_t largestTextureSide() {
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    if (side > 0) return static_cast<uint32_t>(side);
    const std::string reported = "GL_MAX_TEXTURE_SIZE is " + std::to_string(side);
    showError("Incorrect texture type", "this graphics driver's OpenGL is not working: " + reported);
    return 0;
}

struct GlError {
    GLenum code;
    const char* name;
};
// clang-format off
const GlError GL_ERRORS[] = {
    {GL_INVALID_ENUM,      "GL_INVALID_ENUM"},
    {GL_INVALID_VALUE,     "GL_INVALID_VALUE"},
    {GL_INVALID_OPERATION, "GL_INVALID_OPERATION"},
    {GL_STACK_OVERFLOW,    "GL_STACK_OVERFLOW"},
    {GL_STACK_UNDERFLOW,   "GL_STACK_UNDERFLOW"},
    {GL_OUT_OF_MEMORY,     "GL_OUT_OF_MEMORY"},
};
// clang-format on

std::string errorName(GLenum code) {
    for (const GlError& error : GL_ERRORS) {
        if (error.code == code) return error.name;
    }
    return "GL error " + hexNumber(code);
}

}  // namespace

bool createTextures(const RgbImage& image) {
    if (!image.pixels) return false;
    // Only the uploads' own errors count: one left pending by earlier calls would be blamed on
    // them. The GL holds at most one of each kind.
    for (size_t i = 0; i < std::size(GL_ERRORS) && glGetError() != GL_NO_ERROR; ++i) {
    }
    glGenTextures(TEXTURE_COUNT, textureNames);
    for (size_t i = 0; i < TEXTURE_COUNT; ++i) {
        glBindTexture(GL_TEXTURE_2D, textureNames[i]);
        uploadTexture(TEXTURE_SETTINGS[i], image);
    }
    // The one place where the program acts on the GL's error state. An upload that the driver
    // refuses (no memory for it, a size it cannot take) leaves its object incomplete, which draws
    // as a plain white cube: a failure that would otherwise pass for success.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        glDeleteTextures(TEXTURE_COUNT, textureNames);
        std::fill(std::begin(textureNames), std::end(textureNames), 0);
        const std::string picture = groupedNumber(image.width) + " x " + groupedNumber(image.height) + " texture";
        if (error == GL_OUT_OF_MEMORY) {
            showError("Out of Memory",
                      "the graphics driver has no memory for the " + picture + " (" + errorName(error) + ")");
        } else {
            showError("Incorrect texture type",
                      "the graphics driver refused the " + picture + " (" + errorName(error) + ")");
        }
        return false;
    }
    glBindTexture(GL_TEXTURE_2D, textureNames[filterIndex]);
    return true;
}

bool loadTextures(const char* bitmapPath) {
    const uint32_t largestSide = largestTextureSide();
    if (largestSide == 0) return false;
    return createTextures(bitmapPath ? loadBitmapFile(bitmapPath, largestSide) : loadBitmap("zeus.bmp", largestSide));
}

void selectNextFilter() {
    filterIndex = (filterIndex + 1) % TEXTURE_COUNT;
    glBindTexture(GL_TEXTURE_2D, textureNames[filterIndex]);
}

int currentFilter() { return static_cast<int>(filterIndex); }

GLuint textureName(size_t index) { return textureNames[index]; }
