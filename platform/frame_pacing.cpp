// Frame pacing for X11: the swap interval through GLX, the refresh rate through XRandR, and the
// wait on the monotonic clock.
#include "platform/frame_pacing.h"

#include <GL/glx.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

bool paced = false;      // on once startFramePacing has found what to pace to
int64_t periodNs = 0;    // one refresh of the display
int64_t deadlineNs = 0;  // when the current frame's time is up

int64_t toNs(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

timespec toTimespec(int64_t ns) {
    timespec t;
    t.tv_sec = static_cast<time_t>(ns / 1000000000);
    t.tv_nsec = static_cast<long>(ns % 1000000000);
    return t;
}

template <typename Function>
Function glxFunction(const char* name) {
    return reinterpret_cast<Function>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

void askForSwapInterval(Display* display, int screen, GLXDrawable drawable) {
    const int INTERVAL = 1;  // one refresh per swap
    switch (swapControlIn(glXQueryExtensionsString(display, screen))) {
    case SwapControl::Ext:
        if (auto set = glxFunction<PFNGLXSWAPINTERVALEXTPROC>("glXSwapIntervalEXT")) set(display, drawable, INTERVAL);
        break;
    case SwapControl::Mesa:
        if (auto set = glxFunction<PFNGLXSWAPINTERVALMESAPROC>("glXSwapIntervalMESA")) set(INTERVAL);
        break;
    case SwapControl::Sgi:
        if (auto set = glxFunction<PFNGLXSWAPINTERVALSGIPROC>("glXSwapIntervalSGI")) set(INTERVAL);
        break;
    case SwapControl::Unavailable:
        break;
    }
}

double refreshRateOf(const XRRModeInfo& mode) {
    return refreshRate(mode.dotClock, mode.hTotal, mode.vTotal, mode.modeFlags & RR_Interlace,
                       mode.modeFlags & RR_DoubleScan);
}

// The fastest refresh among the displays that show the screen of `root`, so that a window is never
// held below the rate of the display it is on; 0 where none is known. RandR 1.3 answers from the
// current configuration, without probing the outputs again.
double fastestRefresh(Display* display, Window root) {
    int major = 0, minor = 0;
    if (!XRRQueryVersion(display, &major, &minor) || major * 100 + minor < 103) return 0;
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (!resources) return 0;
    double fastest = 0;
    for (int c = 0; c < resources->ncrtc; ++c) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[c]);
        if (!crtc) continue;
        for (int m = 0; m < resources->nmode; ++m) {
            const XRRModeInfo& mode = resources->modes[m];
            if (crtc->mode != None && mode.id == crtc->mode) fastest = std::max(fastest, refreshRateOf(mode));
        }
        XRRFreeCrtcInfo(crtc);
    }
    XRRFreeScreenResources(resources);
    return fastest;
}

}  // namespace

void startFramePacing() {
    const char* vblankMode = std::getenv("vblank_mode");
    if (vblankMode && std::strcmp(vblankMode, "0") == 0) return;

    double refreshHz = 0;
    Display* display = glXGetCurrentDisplay();
    GLXDrawable drawable = glXGetCurrentDrawable();
    if (display && drawable) {
        // The toolkit opens its window on the display's default screen.
        const int screen = DefaultScreen(display);
        askForSwapInterval(display, screen, drawable);
        refreshHz = fastestRefresh(display, RootWindow(display, screen));
    }
    periodNs = framePeriodNs(refreshHz);
    paced = true;
}

void waitForFrameTime() {
    if (!paced) return;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t nowNs = toNs(now);
    const FrameEnd end = endFrame(nowNs, deadlineNs, periodNs);
    deadlineNs = end.nextDeadlineNs;
    if (end.waitUntilNs <= nowNs) return;  // the frame's time is up already
    const timespec until = toTimespec(end.waitUntilNs);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}
