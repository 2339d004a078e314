// The layer's start on the web page's WebGL context, for the page's script to call right after
// the toolkit has made the context current.
#include "platform/web/gles1_on_gles2.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5_webgl.h>

#include <cstdio>
#include <string>

// 1 when the program's OpenGL ES 1.1 calls can draw; 0, having said why on standard error, when not.
extern "C" EMSCRIPTEN_KEEPALIVE int startGles1OnWebGl() {
    std::string why;
    if (startGles1OnGles2(emscripten_webgl_get_proc_address, why)) return 1;
    std::fprintf(stderr, "OpenGL ES 1.1 on WebGL: %s\n", why.c_str());
    return 0;
}
