// contact_sheet [--icon] OUTPUT.png: draws the cube offscreen with the program's own scene and
// texture code (no window, no display) and writes the contact sheet of the four texture objects,
// or with --icon the program's icon. It reads zeus.bmp beside itself, as the program does.
#include "platform/platform.h"
#include "scene/scene.h"
#include "tools/offscreen_gl.h"
#include "tools/offscreen_pictures.h"
#include "tools/png_file.h"

#include <cstdio>
#include <cstring>

void showError(const char* text, const std::string& detail) {
    if (detail.empty()) {
        std::fprintf(stderr, "contact_sheet: %s\n", text);
    } else {
        std::fprintf(stderr, "contact_sheet: %s (%s)\n", text, detail.c_str());
    }
}

int main(int argc, char** argv) {
    const bool icon = argc == 3 && std::strcmp(argv[1], "--icon") == 0;
    if (!(argc == 2 && argv[1][0] != '-') && !icon) {
        std::fprintf(stderr, "usage: %s [--icon] OUTPUT.png\n", argv[0]);
        return 2;
    }
    const std::string output = argv[argc - 1];
    std::string why;
    if (!makeOffscreenContext(RENDER_SURFACE_SIZE, RENDER_SURFACE_SIZE, why)) {
        std::fprintf(stderr, "contact_sheet: no OpenGL ES 1.1 context: %s\n", why.c_str());
        return 1;
    }
    if (!initScene()) return 1;
    const Picture picture = icon ? renderIcon() : renderContactSheet();
    destroyOffscreenContext();
    if (!writePng(output, picture, why)) {
        std::fprintf(stderr, "contact_sheet: %s\n", why.c_str());
        return 1;
    }
    return 0;
}
