// The services that differ on the web: the browser has no standard streams to mend, paces the
// frames itself (requestAnimationFrame, through the page's main loop) and shows a failure in a
// dialog of the page.
#include "platform/platform.h"
#include "platform/frame_pacing.h"
#include "platform/menu_button_events.h"

#include <GL/freeglut.h>
#include <emscripten/console.h>

#include <cstdlib>
#include <new>

// From the page's library (library_corvalune.js): queues a dialog; a second one shows once the
// first one's OK is pressed.
extern "C" void corvalune_show_error(const char* text, const char* detail);

bool openStandardStreams() { return true; }

// The page has no toolkit arguments; its menu takes the browser's own
// events, which need no mending.
void noteToolkitArguments(int, char**) {}
void glutInitErrorFunc(void (*)(const char*, va_list)) {}
void mendMenuButtonEvents() {}

// Never called: glutInitErrorFunc above keeps no hook.
[[noreturn]] void endOnToolkitError(const char*, va_list) { std::abort(); }

void showError(const char* text, const std::string& reason, const std::string& path) {
    // Straight to the console, as standard error would go: printf would be a tenth of the program.
    const std::string detail = pathAndDetail(path, reason);
    const std::string line = "Error: " + std::string(text) + (detail.empty() ? "" : " (" + detail + ")");
    emscripten_console_error(line.c_str());
    corvalune_show_error(text, detail.c_str());
}

void startFramePacing() {}

void waitForFrameTime() {}

// Without exceptions, Emscripten's nothrow new calls the throwing one, which aborts where the
// browser refuses more memory: the reader's own "Out of Memory" needs the null that malloc gives.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size > 0 ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size > 0 ? size : 1); }
