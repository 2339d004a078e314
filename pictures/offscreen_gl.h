// A GL context without a display or window: EGL on Mesa's surfaceless platform with a pbuffer,
// for tests and offscreen tools.
#pragma once

#include <string>

enum OffscreenGl {
    // Desktop OpenGL's compatibility profile, which the program's window gets from GLX, reached
    // through the same OpenGL ES 1.1 calls: the pictures that it draws are the window's. (Mesa's
    // ES 1.1 clamps the lit colour only when it is written, after the texture has modulated it.)
    OFFSCREEN_AS_WINDOW,
    OFFSCREEN_ES1,  // genuine OpenGL ES 1.1: its entry points and state, as the program uses them
    OFFSCREEN_ES2,  // OpenGL ES 2.0, for the layer that draws the same calls in a browser
};

// Makes a context of `gl` with a `width` x `height` RGBA pbuffer with a depth buffer current on
// this thread. Returns false and says why in `why` when EGL cannot give one.
bool makeOffscreenContext(int width, int height, std::string& why, OffscreenGl gl);

// Releases the context and its surface.
void destroyOffscreenContext();
