// EGL set-up for offscreen OpenGL ES rendering on Mesa's surfaceless platform.
#include "pictures/offscreen_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>

namespace {

// The one offscreen context, shared by the two functions below. A handle keeps EGL's null value
// until its step has made something, which tells destroyOffscreenContext how far the set-up got.
EGLDisplay display = EGL_NO_DISPLAY;
EGLSurface surface = EGL_NO_SURFACE;
EGLContext context = EGL_NO_CONTEXT;

// eglGetError gives the error of this thread's latest EGL call and resets it, so this has to run
// before any other EGL call.
std::string eglFailure(const char* step) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
    return std::string(step) + " failed (EGL error " + code + ")";
}

}  // namespace

// The steps stop at the first failure and leave what was already made in the handles, for
// destroyOffscreenContext to release.
bool makeOffscreenContext(int width, int height, std::string& why, OffscreenGl gl) {
    // Asked without a display, EGL lists its client extensions, those usable before a display
    // exists. The answer is null where EGL does not support that query, and strstr must not be
    // given null.
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!extensions || !std::strstr(extensions, "EGL_MESA_platform_surfaceless")) {
        why = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)";
        return false;
    }
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        why = "eglGetPlatformDisplayEXT is missing";
        return false;
    }
    display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        why = eglFailure("eglInitialize");
        return false;
    }
    // The sizes are minimums; the renderable type must suit the API and version of the context
    // made below.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_RENDERABLE_TYPE,
                                       gl == OFFSCREEN_AS_WINDOW ? EGL_OPENGL_BIT
                                       : gl == OFFSCREEN_ES1     ? EGL_OPENGL_ES_BIT
                                                                 : EGL_OPENGL_ES2_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_ALPHA_SIZE,
                                       8,
                                       EGL_DEPTH_SIZE,
                                       16,
                                       EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    // Finding no match still counts as success, so the count is checked too; the reason then shows
    // 0x3000, EGL's code for no error.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0) {
        why = eglFailure("eglChooseConfig");
        return false;
    }
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    if (surface == EGL_NO_SURFACE) {
        why = eglFailure("eglCreatePbufferSurface");
        return false;
    }
    // eglCreateContext makes a context for whichever API is bound to this thread, so the binding
    // has to come first.
    if (!eglBindAPI(gl == OFFSCREEN_AS_WINDOW ? EGL_OPENGL_API : EGL_OPENGL_ES_API)) {
        why = eglFailure("eglBindAPI");
        return false;
    }
    // Desktop OpenGL asks for no version: Mesa gives its newest compatibility profile, as GLX does.
    const EGLint esAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, gl == OFFSCREEN_ES1 ? 1 : 2, EGL_NONE};
    const EGLint desktopAttributes[] = {EGL_NONE};
    context =
        eglCreateContext(display, config, EGL_NO_CONTEXT, gl == OFFSCREEN_AS_WINDOW ? desktopAttributes : esAttributes);
    if (context == EGL_NO_CONTEXT) {
        why = eglFailure("eglCreateContext");
        return false;
    }
    if (!eglMakeCurrent(display, surface, surface, context)) {
        why = eglFailure("eglMakeCurrent");
        return false;
    }
    return true;
}

void destroyOffscreenContext() {
    if (display == EGL_NO_DISPLAY) return;
    // EGL puts off destroying a context or surface that is current, so both are let go first.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    eglTerminate(display);
    // Back to the null values, so that a second call returns at once and a new context can be
    // made.
    display = EGL_NO_DISPLAY;
    surface = EGL_NO_SURFACE;
    context = EGL_NO_CONTEXT;
}
