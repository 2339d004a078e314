// Preloaded into the program by e2e.window_matches_references: each turn about X or Y is by the
// angle that PIN_SPIN ("X Y", in degrees) names instead of the spin's, so that every frame shows
// the cube as the contact sheet does; and each frame begun (its turn about X) adds one byte to the
// file that PIN_SPIN_FRAMES names, written before the turn, so that a case knows when a frame has
// been drawn since it looked.
#include <GLES/gl.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct Angles {
    float x = 0;
    float y = 0;
};

Angles pinned() {
    static const Angles angles = [] {
        Angles read;
        const char* text = std::getenv("PIN_SPIN");
        if (!text || std::sscanf(text, "%f %f", &read.x, &read.y) != 2) std::abort();
        return read;
    }();
    return angles;
}

int framesFile() {
    static const int fd = [] {
        const char* path = std::getenv("PIN_SPIN_FRAMES");
        return path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }();
    return fd;
}

}  // namespace

extern "C" void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    using Rotatef = void (*)(GLfloat, GLfloat, GLfloat, GLfloat);
    static const Rotatef next = reinterpret_cast<Rotatef>(dlsym(RTLD_NEXT, "glRotatef"));
    if (!next) std::abort();
    const bool aboutX = x == 1 && y == 0 && z == 0;
    const bool aboutY = x == 0 && y == 1 && z == 0;
    if (aboutX && framesFile() >= 0 && write(framesFile(), "f", 1) != 1) std::abort();
    next(aboutX ? pinned().x : aboutY ? pinned().y : angle, x, y, z);
}
