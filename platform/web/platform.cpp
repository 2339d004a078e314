// The services that differ on the web: the browser has no standard streams to mend, paces the
// frames itself (requestAnimationFrame, through the page's main loop) and shows a failure in a
// dialog of the page.
#include "platform/platform.h"
#include "platform/frame_pacing.h"

#include <cstdio>

// From the page's library (library_corvalune.js): queues a dialog; a second one shows once the
// first one's OK is pressed.
extern "C" void corvalune_show_error(const char* text, const char* detail);

bool openStandardStreams() { return true; }

void showError(const char* text, const std::string& detail) {
    if (detail.empty()) {
        std::fprintf(stderr, "Error: %s\n", text);
    } else {
        std::fprintf(stderr, "Error: %s (%s)\n", text, detail.c_str());
    }
    corvalune_show_error(text, detail.c_str());
}

void startFramePacing() {}

void waitForFrameTime() {}
