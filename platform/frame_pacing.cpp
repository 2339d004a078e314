// Frame pacing for X11: the swap interval through GLX, the refresh rate through XRandR, followed
// on a connection of the program's own, and the wait on the monotonic clock.
#include "platform/frame_pacing.h"

#include <GL/glx.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>

namespace {

bool paced = false;          // on once startFramePacing has found what to pace to
int64_t periodNs = 0;        // one refresh of the display
int64_t deadlineNs = 0;      // when the current frame's time is up
Display* watched = nullptr;  // where RandR tells of changes to the displays; null: not followed
Window watchedRoot = 0;      // the root window of the window's screen on `watched`

int64_t toNs(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

int64_t monotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return toNs(now);
}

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

// RandR 1.3 answers from the current configuration, without probing the outputs again.
bool hasRandr13(Display* display) {
    int major = 0, minor = 0;
    return XRRQueryVersion(display, &major, &minor) && major * 100 + minor >= 103;
}

// The fastest refresh among the displays that show the screen of `root`, so that a window is never
// held below the rate of the display it is on; 0 where none is known.
double fastestRefresh(Display* display, Window root) {
    if (!hasRandr13(display)) return 0;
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

// Asks RandR to tell of changes to the displays of `screen`, on a connection of the program's own:
// the toolkit reads every event of its connection and drops those it does not know. False where
// there is no such connection.
bool watchDisplays(const char* displayName, int screen) {
    watched = XOpenDisplay(displayName);
    if (!watched) return false;
    if (!hasRandr13(watched)) {
        XCloseDisplay(watched);
        watched = nullptr;
        return false;
    }
    watchedRoot = RootWindow(watched, screen);
    XRRSelectInput(watched, watchedRoot, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    return true;
}

// Reads whatever RandR has told (a mode switched, a display added or taken away), and the rate,
// until nothing more has come: what comes in during the rate's round trips is read into the
// queues of the connection, where poll would not see it.
void followDisplays() {
    XEvent event;
    do {
        while (XPending(watched) > 0) XNextEvent(watched, &event);
        periodNs = framePeriodNs(fastestRefresh(watched, watchedRoot));
    } while (XPending(watched) > 0);
}

}  // namespace

void startFramePacing() {
    const char* vblankMode = std::getenv("vblank_mode");
    if (vblankMode && std::strcmp(vblankMode, "0") == 0) return;

    periodNs = framePeriodNs(0);  // where no display tells its rate
    Display* display = glXGetCurrentDisplay();
    GLXDrawable drawable = glXGetCurrentDrawable();
    if (display && drawable) {
        // The toolkit opens its window on the display's default screen.
        const int screen = DefaultScreen(display);
        askForSwapInterval(display, screen, drawable);
        // Watched before the rate is first read, so that no change in between is missed.
        if (watchDisplays(DisplayString(display), screen)) {
            followDisplays();
        } else {
            periodNs = framePeriodNs(fastestRefresh(display, RootWindow(display, screen)));
        }
    }
    paced = true;
}

void waitForFrameTime() {
    if (!paced) return;
    int64_t nowNs = monotonicNs();
    const FrameEnd end = endFrame(nowNs, deadlineNs, periodNs);
    deadlineNs = end.nextDeadlineNs;
    // The wait watches the connection that RandR tells changes on (poll passes over a descriptor
    // of -1); the next frame's time is set already, and a change counts from the one after.
    pollfd watch = {watched ? ConnectionNumber(watched) : -1, POLLIN, 0};
    while (nowNs < end.waitUntilNs) {
        const timespec left = toTimespec(end.waitUntilNs - nowNs);
        if (ppoll(&watch, 1, &left, nullptr) > 0) followDisplays();
        nowNs = monotonicNs();
    }
}
