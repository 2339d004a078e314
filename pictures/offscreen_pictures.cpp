#include "pictures/offscreen_pictures.h"

#include "scene/scene.h"
#include "textures/texture_set.h"
#include "pictures/label_font.h"

#include <GLES/gl.h>

#include <algorithm>
#include <string>

namespace {

// How far the camera moves back from where the program puts it for the rows that show
// minification: from 3 to 7.
const float FAR_MOVE = 4.0f;

struct View {
    const char* caption;
    bool lit;
    float moveBack;  // along the line of sight, beyond the program's own camera
};
// clang-format off
const View VIEWS[] = {
    // caption       lit     move back
    {"LIT",          true,   0.0f},
    {"UNLIT",        false,  0.0f},
    {"LIT, FAR",     true,   FAR_MOVE},
    {"UNLIT, FAR",   false,  FAR_MOVE},
};
// clang-format on

const int CELL = 240;       // each cube's square, in pixels
const int GAP = 10;         // between and around the cells
const int LABEL_SCALE = 2;  // picture pixels per font pixel
const int LINE_HEIGHT = (GLYPH_HEIGHT + 3) * LABEL_SCALE;
const int CAPTION_HEIGHT = LINE_HEIGHT + 4;
const uint8_t GROUND[3] = {36, 36, 40};
const uint8_t INK[3] = {235, 235, 235};

const CubeAngles ICON_ANGLES = {25.0f, -35.0f};
const size_t ICON_TEXTURE = 1;  // linear: the picture is magnified at this size

void selectTexture(size_t index) {
    while (currentFilter() != static_cast<int>(index)) selectNextFilter();
}

// One frame of `size` pixels square, read back as RGBA, top row first.
Picture renderCube(int size, const CubeAngles& angles, size_t texture, bool lit, float moveBack) {
    selectTexture(texture);
    if (lit) {
        glEnable(GL_LIGHTING);
    } else {
        glDisable(GL_LIGHTING);
    }
    reshapeScene(size, size);
    if (moveBack != 0.0f) {
        // A translation between the program's viewing transform and its projection moves the
        // camera back. Lighting is worked out before projection, from a directional light with no
        // local viewer, so the cube only gets smaller.
        glMatrixMode(GL_PROJECTION);
        glTranslatef(0.0f, 0.0f, -moveBack);
        glMatrixMode(GL_MODELVIEW);
    }
    setRotation(angles.x, angles.y);
    renderFrame();

    const uint8_t clear[4] = {0, 0, 0, 0};
    Picture bottomUp = makePicture(size, size, 4, clear);
    glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.pixels.data());
    glEnable(GL_LIGHTING);
    Picture picture = bottomUp;
    const size_t rowBytes = static_cast<size_t>(size) * 4;
    for (int row = 0; row < size; ++row) {
        std::copy_n(&bottomUp.pixels[(size - 1 - row) * rowBytes], rowBytes, &picture.pixels[row * rowBytes]);
    }
    return picture;
}

std::vector<std::string> heading(size_t texture) {
    std::string name = TEXTURE_SETTINGS[texture].name;
    return wrapLabel(std::to_string(texture + 1) + " " + name, CELL / (GLYPH_ADVANCE * LABEL_SCALE));
}

}  // namespace

Picture renderContactSheet(const CubeAngles& angles) {
    size_t headingLines = 1;
    for (size_t texture = 0; texture < TEXTURE_COUNT; ++texture) {
        headingLines = std::max(headingLines, heading(texture).size());
    }
    const int headingHeight = static_cast<int>(headingLines) * LINE_HEIGHT;
    const int rowHeight = CELL + CAPTION_HEIGHT + GAP;
    const int width = GAP + static_cast<int>(TEXTURE_COUNT) * (CELL + GAP);
    const int height = GAP + headingHeight + static_cast<int>(std::size(VIEWS)) * rowHeight;
    Picture sheet = makePicture(width, height, 3, GROUND);

    for (size_t texture = 0; texture < TEXTURE_COUNT; ++texture) {
        const int left = GAP + static_cast<int>(texture) * (CELL + GAP);
        int y = GAP;
        for (const std::string& line : heading(texture)) {
            drawLabel(sheet, left, y, LABEL_SCALE, line, INK);
            y += LINE_HEIGHT;
        }
        for (size_t v = 0; v < std::size(VIEWS); ++v) {
            const View& view = VIEWS[v];
            const int top = GAP + headingHeight + static_cast<int>(v) * rowHeight;
            pastePicture(sheet, left, top, renderCube(CELL, angles, texture, view.lit, view.moveBack));
            const std::string caption = std::to_string(texture + 1) + ": " + view.caption;
            drawLabel(sheet, left, top + CELL + 6, LABEL_SCALE, caption, INK);
        }
    }
    return sheet;
}

std::string iconPath(int size) {
    return std::to_string(size) + "x" + std::to_string(size) + "/org.corvalune.Corvalune.png";
}

Picture renderIcon(int size) {
    // Drawn as large as the surface allows and shrunk, which smooths its edges: each pixel is the
    // average of a block of samples, 4 x 4 of them at 256 pixels and 64 x 64 at 16.
    const int supersampling = RENDER_SURFACE_SIZE / size;
    Picture large = renderCube(size * supersampling, ICON_ANGLES, ICON_TEXTURE, true, 0.0f);
    return shrinkPicture(large, supersampling);
}
