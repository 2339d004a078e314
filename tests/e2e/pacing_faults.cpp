// Preloaded into the program by the frame pacing cases that need an X server to misbehave at a
// given moment. The toolkit opens the first connection; frame pacing opens the second, its own.
// - PACING_FAULT=second_connection: every XOpenDisplay after the first fails.
// - PACING_FAULT=switch_during_round_trips:HZ: the first time frame pacing asks its connection for
//   a display's mode (XRRGetCrtcInfo), the display is first switched, through a connection of this
//   library's own, to a new mode of the same size at HZ. The server then sends frame pacing word of
//   the switch before the answer, which comes after the list of modes that it read without the new
//   one: the change is read into the connection's queue during the round trips.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace {

using OpenDisplay = Display* (*)(const char*);
using GetCrtcInfo = XRRCrtcInfo* (*)(Display*, XRRScreenResources*, RRCrtc);

template <typename Function>
Function next(const char* name) {
    const Function function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    if (!function) std::abort();
    return function;
}

const char* fault() {
    const char* value = std::getenv("PACING_FAULT");
    return value ? value : "";
}

Display* toolkitDisplay = nullptr;  // the first connection opened
bool switched = false;

// Switches the connected output of the screen of `display`'s name to a new mode of its size that
// refreshes `hz` times a second, and waits until the server has done it.
void switchRate(const char* displayName, double hz) {
    Display* own = next<OpenDisplay>("XOpenDisplay")(displayName);
    if (!own) std::abort();
    const Window root = DefaultRootWindow(own);
    XRRScreenResources* resources = XRRGetScreenResources(own, root);
    for (int o = 0; resources && o < resources->noutput; ++o) {
        XRROutputInfo* output = XRRGetOutputInfo(own, resources, resources->outputs[o]);
        if (output && output->connection == RR_Connected && output->crtc) {
            XRRCrtcInfo* crtc = next<GetCrtcInfo>("XRRGetCrtcInfo")(own, resources, output->crtc);
            XRRModeInfo mode = {};
            char name[64];
            std::snprintf(name, sizeof name, "%ux%u@%g-during-round-trips", crtc->width, crtc->height, hz);
            mode.name = name;
            mode.nameLength = static_cast<unsigned>(std::strlen(name));
            mode.width = crtc->width;
            mode.height = crtc->height;
            mode.hSyncStart = crtc->width + 10;
            mode.hSyncEnd = crtc->width + 100;
            mode.hTotal = crtc->width + 200;
            mode.vSyncStart = crtc->height + 3;
            mode.vSyncEnd = crtc->height + 10;
            mode.vTotal = crtc->height + 30;
            mode.dotClock = static_cast<unsigned long>(hz * mode.hTotal * mode.vTotal);
            const RRMode id = XRRCreateMode(own, root, &mode);
            XRRAddOutputMode(own, resources->outputs[o], id);
            RROutput outputs[] = {resources->outputs[o]};
            XRRSetCrtcConfig(own, resources, output->crtc, CurrentTime, crtc->x, crtc->y, id, crtc->rotation, outputs,
                             1);
            XSync(own, False);
            XRRFreeCrtcInfo(crtc);
        }
        if (output) XRRFreeOutputInfo(output);
    }
    if (resources) XRRFreeScreenResources(resources);
    XCloseDisplay(own);
}

}  // namespace

extern "C" Display* XOpenDisplay(const char* name) {
    if (toolkitDisplay && std::strcmp(fault(), "second_connection") == 0) return nullptr;
    Display* display = next<OpenDisplay>("XOpenDisplay")(name);
    if (!toolkitDisplay) toolkitDisplay = display;
    return display;
}

extern "C" XRRCrtcInfo* XRRGetCrtcInfo(Display* display, XRRScreenResources* resources, RRCrtc crtc) {
    const char* const SWITCH = "switch_during_round_trips:";
    if (!switched && display != toolkitDisplay && std::strncmp(fault(), SWITCH, std::strlen(SWITCH)) == 0) {
        switched = true;
        switchRate(DisplayString(display), std::atof(fault() + std::strlen(SWITCH)));
    }
    return next<GetCrtcInfo>("XRRGetCrtcInfo")(display, resources, crtc);
}
