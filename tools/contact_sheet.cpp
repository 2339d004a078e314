// corvalune-contact-sheet [BITMAP] [OUTPUT.png]: draws the four texture objects, lit and unlit, near
// and far, for any bitmap that the program reads, with the program's own scene and texture code on
// an offscreen OpenGL context like the window's (no window, no display), and writes the sheet as a PNG file.
// Without BITMAP it reads the "zeus.bmp" beside its executable, as the program does, so that the
// installed command finds the installed bitmap wherever the tree lies.
#include "platform/platform.h"
#include "scene/scene.h"
#include "pictures/offscreen_gl.h"
#include "pictures/offscreen_pictures.h"
#include "pictures/png_file.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const PROGRAM = "corvalune-contact-sheet";
const char* const DEFAULT_OUTPUT = "contact-sheet.png";
const char* const USAGE = "usage: corvalune-contact-sheet [BITMAP] [OUTPUT.png]\n";
const char* const HELP =
    "Draws Corvalune's four texture objects, lit and unlit, near and far, for the bitmap BITMAP\n"
    "(default: the zeus.bmp installed beside the program) into the PNG file OUTPUT.png (default:\n"
    "contact-sheet.png in the current directory). It draws offscreen and needs no display.\n"
    "\n"
    "  --help  show this and exit\n";

const int STATUS_FAILED = 1;
const int STATUS_USAGE = 2;

int usageError(const std::string& problem) {
    std::fprintf(stderr, "%s: %s\n%s", PROGRAM, problem.c_str(), USAGE);
    return STATUS_USAGE;
}

}  // namespace

// The reader's and the scene's messages, one line each on standard error.
void showError(const char* text, const std::string& detail) {
    if (detail.empty()) {
        std::fprintf(stderr, "%s: %s\n", PROGRAM, text);
    } else {
        std::fprintf(stderr, "%s: %s (%s)\n", PROGRAM, text, detail.c_str());
    }
}

int main(int argc, char** argv) {
    std::vector<std::string> operands;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!optionsEnd && argument == "--") {
            optionsEnd = true;
        } else if (!optionsEnd && argument == "--help") {
            std::printf("%s%s", USAGE, HELP);
            return 0;
        } else if (!optionsEnd && argument.size() > 1 && argument[0] == '-') {
            return usageError("unknown option " + argument);
        } else {
            operands.push_back(argument);
        }
    }
    if (operands.size() > 2) return usageError("too many arguments");
    const std::string output = operands.size() > 1 ? operands[1] : DEFAULT_OUTPUT;

    std::string why;
    if (!makeOffscreenContext(RENDER_SURFACE_SIZE, RENDER_SURFACE_SIZE, why, OFFSCREEN_AS_WINDOW)) {
        std::fprintf(stderr, "%s: no offscreen OpenGL context: %s\n", PROGRAM, why.c_str());
        return STATUS_FAILED;
    }
    const bool ready = initScene(operands.empty() ? nullptr : operands[0].c_str());
    const Picture sheet = ready ? renderContactSheet() : Picture();
    destroyOffscreenContext();
    if (!ready) return STATUS_FAILED;
    if (!writePng(output, sheet, why)) {
        std::fprintf(stderr, "%s: %s\n", PROGRAM, why.c_str());
        return STATUS_FAILED;
    }
    return 0;
}
