// The scene made again on a WebGL context that the browser gives back after losing it, for the
// page's script to call: every GL object and setting of the lost context is gone, but the layer's
// lighting switch, the texture object in use and the rotation are still the program's own.
#include "scene/scene.h"

#include <GLES/gl.h>
#include <emscripten/emscripten.h>

// The layer's start (gles1_on_webgl.cpp).
extern "C" int startGles1OnWebGl();

// 1 when the cube can be drawn again at `width` x `height`; 0, the user told why, when not.
extern "C" EMSCRIPTEN_KEEPALIVE int restoreScene(int width, int height) {
    const bool lit = glIsEnabled(GL_LIGHTING);  // before the layer's start takes it back to its default
    if (!startGles1OnWebGl() || !initScene()) return 0;
    if (!lit) toggleLighting();
    reshapeScene(width, height);
    return 1;
}
