// The rules of frame pacing, apart from GLX, XRandR and the clock.
#include "platform/frame_pacing.h"

#include <cmath>
#include <string_view>

namespace {

const double UNKNOWN_REFRESH_HZ = 60.0;  // what most displays run at
const double NS_PER_SECOND = 1e9;

bool hasExtension(std::string_view extensions, std::string_view name) {
    // Whole names only: GLX_EXT_swap_control_tear is not GLX_EXT_swap_control.
    for (size_t at = 0; at < extensions.size();) {
        size_t end = extensions.find(' ', at);
        if (end == std::string_view::npos) end = extensions.size();
        if (extensions.substr(at, end - at) == name) return true;
        at = end + 1;
    }
    return false;
}

}  // namespace

SwapControl swapControlIn(const char* extensions) {
    if (!extensions) return SwapControl::Unavailable;
    // clang-format off
    const struct { const char* name; SwapControl control; } PREFERRED[] = {
        {"GLX_EXT_swap_control",  SwapControl::Ext},   // per drawable
        {"GLX_MESA_swap_control", SwapControl::Mesa},  // the current drawable
        {"GLX_SGI_swap_control",  SwapControl::Sgi},   // the current drawable
    };
    // clang-format on
    for (const auto& candidate : PREFERRED) {
        if (hasExtension(extensions, candidate.name)) return candidate.control;
    }
    return SwapControl::Unavailable;
}

double refreshRate(unsigned long dotClock, unsigned hTotal, unsigned vTotal, bool interlaced, bool doubleScan) {
    if (dotClock == 0 || hTotal == 0 || vTotal == 0) return 0;
    double rate = static_cast<double>(dotClock) / (static_cast<double>(hTotal) * vTotal);
    if (interlaced) rate *= 2;  // a field each pass over the lines
    if (doubleScan) rate /= 2;  // each line shown twice
    return rate;
}

int64_t framePeriodNs(double refreshHz) {
    return std::llround(NS_PER_SECOND / (refreshHz > 0 ? refreshHz : UNKNOWN_REFRESH_HZ));
}

FrameEnd endFrame(int64_t nowNs, int64_t deadlineNs, int64_t periodNs) {
    if (nowNs < deadlineNs) return {deadlineNs, deadlineNs + periodNs};
    return {nowNs, nowNs + periodNs};
}
