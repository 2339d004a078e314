// Preloaded into the program by the end-to-end cases: every glBindTexture call is written, as a
// line "TARGET NAME", to the file that RECORD_TEXTURE_BINDS names, and then made. The line is
// written with one write() before the call, so that a case reading the file sees each bind as soon
// as the program has asked for it.
#include <GLES/gl.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

using BindTexture = void (*)(GLenum, GLuint);

int recordFile() {
    static const int fd = [] {
        const char* path = std::getenv("RECORD_TEXTURE_BINDS");
        return path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }();
    return fd;
}

}  // namespace

extern "C" void glBindTexture(GLenum target, GLuint texture) {
    static const BindTexture next = reinterpret_cast<BindTexture>(dlsym(RTLD_NEXT, "glBindTexture"));
    if (!next) std::abort();
    char line[32];
    const int length = std::snprintf(line, sizeof line, "%u %u\n", target, texture);
    if (recordFile() >= 0 && write(recordFile(), line, static_cast<size_t>(length)) != length) std::abort();
    next(target, texture);
}
