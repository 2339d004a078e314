// Makes the texture objects that the program exists to show, all from one upload buffer.
#include "textures/texture_set.h"

#include "textures/bitmap_file.h"
#include "textures/mipmap.h"

#include <cstdint>

namespace {

GLuint textureNames[TEXTURE_COUNT];  // as glGenTextures gave them
int16_t filterIndex = 0;             // the object in use, 0 to TEXTURE_COUNT - 1

void uploadTexture(const TextureSetting& setting, const RgbImage& image) {
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, setting.minFilter);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, setting.magFilter);
    if (setting.wrapS != 0) glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, setting.wrapS);
    if (setting.wrapT != 0) glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, setting.wrapT);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), 0,
                 GL_RGB, GL_UNSIGNED_BYTE, image.pixels.get());
}

// The smaller levels of every mipmapped object, each made from the one before in the same buffer,
// once every object has its full-size level. GL could make them itself (GL_GENERATE_MIPMAP set
// before the upload), but Mesa's software renderer then compiles a shader for the job, which costs
// more start-up time than all the rest of the program's set-up together. The parameter is set
// afterwards all the same, so that the objects keep their settings.
void uploadMipmaps(RgbImage& image) {
    uint32_t width = image.width, height = image.height;
    for (GLint level = 1; width > 1 || height > 1; ++level) {
        halveRgbInPlace(image.pixels.get(), width, height);
        width = nextMipmapSide(width);
        height = nextMipmapSide(height);
        for (size_t i = 0; i < TEXTURE_COUNT; ++i) {
            if (!TEXTURE_SETTINGS[i].generateMipmap) continue;
            glBindTexture(GL_TEXTURE_2D, textureNames[i]);
            glTexImage2D(GL_TEXTURE_2D, level, GL_RGB, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                         GL_RGB, GL_UNSIGNED_BYTE, image.pixels.get());
        }
    }
    for (size_t i = 0; i < TEXTURE_COUNT; ++i) {
        if (!TEXTURE_SETTINGS[i].generateMipmap) continue;
        glBindTexture(GL_TEXTURE_2D, textureNames[i]);
        glTexParameterf(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1.0f);
    }
}

// Makes every object from the one buffer, which is freed when `image` goes.
bool createTextures(RgbImage image) {
    if (!image.pixels) return false;
    glGenTextures(TEXTURE_COUNT, textureNames);
    for (size_t i = 0; i < TEXTURE_COUNT; ++i) {
        glBindTexture(GL_TEXTURE_2D, textureNames[i]);
        uploadTexture(TEXTURE_SETTINGS[i], image);
    }
    uploadMipmaps(image);
    glBindTexture(GL_TEXTURE_2D, textureNames[filterIndex]);
    return true;
}

}  // namespace

bool loadTexturesFromFile(const std::string& path) { return createTextures(loadBitmapFile(path)); }

bool loadTextures() { return createTextures(loadBitmap("zeus.bmp")); }

void selectNextFilter() {
    filterIndex = static_cast<int16_t>((filterIndex + 1) % static_cast<int16_t>(TEXTURE_COUNT));
    glBindTexture(GL_TEXTURE_2D, textureNames[filterIndex]);
}

int currentFilter() { return filterIndex; }

GLuint textureName(size_t index) { return textureNames[index]; }
