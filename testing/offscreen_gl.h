// A genuine OpenGL ES 1.1 context without a display or window: EGL on Mesa's surfaceless
// platform with a pbuffer, for tests and offscreen tools.
#pragma once

#include <string>

// Makes a context with a `width` x `height` RGBA pbuffer with a depth buffer current on this
// thread. Returns false and says why in `why` when EGL cannot give one.
bool makeOffscreenContext(int width, int height, std::string& why);

// Releases the context and its surface.
void destroyOffscreenContext();
