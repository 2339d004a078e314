// The toolkit's own fatal errors on X: the display that its window opens on, and a box for what
// ends it before there is a window.
#include "platform/platform.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string programName;
std::string displayName;

}  // namespace

void noteToolkitArguments(int argc, char** argv) {
    programName = argc > 0 ? argv[0] : "";
    // The toolkit takes each `-display NAME` and opens the last; the box must open where it does.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-display") == 0) displayName = argv[++i];
    }
}

const char* toolkitDisplayName() { return displayName.c_str(); }

void endOnToolkitError(const char* format, va_list arguments) {
    char message[1024];
    std::vsnprintf(message, sizeof message, format, arguments);
    // Where the display opens (the server lacks GLX, or a visual, or will not make the window), the
    // user may not see standard error: a box. Where it does not, no box can show.
    if (Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str())) {
        XCloseDisplay(display);
        showError("Can't Open Window", std::string("freeglut: ") + message);
    } else {
        std::fprintf(stderr, "freeglut (%s): %s\n", programName.c_str(), message);
    }
    // As the toolkit ends after such an error.
    std::exit(1);
}
