// A genuine OpenGL ES context without a display or window: EGL on Mesa's surfaceless platform
// with a pbuffer, for tests and offscreen tools. ES 1.1 for the program's code; ES 2.0 for the
// layer that draws the same calls in a browser.
#pragma once

#include <string>

// Makes a context of OpenGL ES `version` (1 or 2) with a `width` x `height` RGBA pbuffer with a
// depth buffer current on this thread. Returns false and says why in `why` when EGL cannot give one.
bool makeOffscreenContext(int width, int height, std::string& why, int version = 1);

// Releases the context and its surface.
void destroyOffscreenContext();
