// draw_icons DIRECTORY: draws the program's icon at every size of ICON_SIZES offscreen, with the
// scene's own code and the "zeus.bmp" beside this executable, into DIRECTORY/NxN/ as an icon theme
// lays them out. tools/renew-references draws data/icons/ with it.
#include "platform/platform.h"
#include "scene/scene.h"
#include "pictures/offscreen_gl.h"
#include "pictures/offscreen_pictures.h"
#include "pictures/png_file.h"

#include <cstdio>
#include <filesystem>
#include <string>

void showError(const char* text, const std::string& detail) {
    std::fprintf(stderr, "draw_icons: %s%s%s\n", text, detail.empty() ? "" : ": ", detail.c_str());
}

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: draw_icons DIRECTORY\n");
        return 2;
    }
    std::string why;
    if (!makeOffscreenContext(RENDER_SURFACE_SIZE, RENDER_SURFACE_SIZE, why, OFFSCREEN_AS_WINDOW)) {
        std::fprintf(stderr, "draw_icons: no offscreen OpenGL context: %s\n", why.c_str());
        return 1;
    }
    if (!initScene()) return 1;
    for (int size : ICON_SIZES) {
        const std::filesystem::path path = std::filesystem::path(argv[1]) / iconPath(size);
        // A folder that cannot be made shows as a PNG file that cannot be written.
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        if (!writePng(path.string(), renderIcon(size), why)) {
            std::fprintf(stderr, "draw_icons: %s\n", why.c_str());
            return 1;
        }
    }
    destroyOffscreenContext();
    return 0;
}
