// Preloaded into the program by the end-to-end cases: GL_MAX_TEXTURE_SIZE reads as 0, as a driver
// under indirect GLX can report it; every other query is the GL's own.
#include <GLES/gl.h>

#include <cstdlib>
#include <dlfcn.h>

extern "C" void glGetIntegerv(GLenum name, GLint* values) {
    using GetIntegerv = void (*)(GLenum, GLint*);
    static const GetIntegerv next = reinterpret_cast<GetIntegerv>(dlsym(RTLD_NEXT, "glGetIntegerv"));
    if (!next) std::abort();
    next(name, values);
    if (name == GL_MAX_TEXTURE_SIZE) *values = 0;
}
