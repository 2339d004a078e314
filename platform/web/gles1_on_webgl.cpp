// The layer's start on the web page's WebGL context, for the page's script to call right after
// the toolkit has made the context current.
#include "platform/web/gles1_on_gles2.h"

#include <emscripten/console.h>
#include <emscripten/emscripten.h>
// Only the types: the ES 2.0 functions are Emscripten's under their second names below.
#define GL_GLES_PROTOTYPES 0
#include <GLES2/gl2.h>

#include <cstring>
#include <string>
#include <type_traits>

// Emscripten's WebGL functions under the names that it gives each beside its own (emscripten_glEnable
// beside glEnable), which the layer's ES 1.1 functions do not take. Bound by name, only the
// layer's calls come into the page's script, where emscripten_webgl_get_proc_address brings all
// of WebGL's.
#define DECLARE(TYPE, name) extern "C" std::remove_pointer_t<PFNGL##TYPE##PROC> emscripten_gl##name;
GLES1_ON_GLES2_CALLS(DECLARE)
#undef DECLARE

namespace {

// WebGL flushes the page's calls itself once the task that made them ends; a flush of its own
// each frame costs the page a round trip to the browser's GPU process (bench/web_bench.py).
void flushAtTheEndOfTheTask() {}

void* layerCall(const char* wanted) {
    if (std::strcmp(wanted, "glFlush") == 0) return reinterpret_cast<void*>(flushAtTheEndOfTheTask);
#define FIND(TYPE, name) \
    if (std::strcmp(wanted, "gl" #name) == 0) return reinterpret_cast<void*>(&emscripten_gl##name);
    GLES1_ON_GLES2_CALLS(FIND)
#undef FIND
    return nullptr;
}

}  // namespace

// 1 when the program's OpenGL ES 1.1 calls can draw; 0, having said why on standard error, when not.
extern "C" EMSCRIPTEN_KEEPALIVE int startGles1OnWebGl() {
    std::string why;
    if (startGles1OnGles2(layerCall, why)) return 1;
    emscripten_console_error(("OpenGL ES 1.1 on WebGL: " + why).c_str());
    return 0;
}
