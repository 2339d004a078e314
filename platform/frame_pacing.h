// Frame pacing: the frames follow the display's refresh, not the speed of the renderer. The
// program asks the GL for a swap interval of 1 (vsync), and where the swaps still come faster
// than the display refreshes (no vsync, as under Xvfb, Xvnc, xrdp or a virtual machine without a
// GPU) it waits out the rest of each frame's share of a refresh.
#pragma once

#include <cstdint>

// Once, with the window's GLX context current: asks for a swap interval of 1 and finds the refresh
// rate to pace to, that of the fastest display of the window's screen (XRandR), or 60 Hz where it
// cannot be known; it opens a connection of its own to the display, on which XRandR tells of
// changes to the displays, so that the rate is followed while the program runs. With vblank_mode=0
// in the environment (the convention of Mesa's drivers) it does none of this, and the frames run
// unpaced, as benchmarks want them.
void startFramePacing();

// Once a frame, after the swap: waits until the frame's time is up, and where XRandR tells of a
// change meanwhile, reads the rate again for the frames after. A frame that took longer is not
// made up for. Does nothing until startFramePacing has turned pacing on. Allocates nothing and
// makes no system call but the wait, apart from reading a change.
void waitForFrameTime();

// The rules that the two follow, apart from the calls they make.

// Which GLX extension sets the swap interval. (Not `None`: X11's headers make that a macro.)
enum class SwapControl { Unavailable, Ext, Mesa, Sgi };

// The swap-control extension to use, from a GLX extension string (names separated by spaces):
// GLX_EXT_swap_control, else GLX_MESA_swap_control, else GLX_SGI_swap_control.
SwapControl swapControlIn(const char* extensions);

// A display mode's refresh rate in Hz from its timings; 0 where they are unknown.
double refreshRate(unsigned long dotClock, unsigned hTotal, unsigned vTotal, bool interlaced, bool doubleScan);

// The time between frames for a refresh rate in Hz, 0 standing for unknown (then 60 Hz).
int64_t framePeriodNs(double refreshHz);

// At the end of a frame whose time is up at `deadlineNs`, at time `nowNs`: how long to wait
// (until the deadline, or not at all when it has passed), and when the next frame's time is up,
// one period after this frame ends.
struct FrameEnd {
    int64_t waitUntilNs;
    int64_t nextDeadlineNs;
};
FrameEnd endFrame(int64_t nowNs, int64_t deadlineNs, int64_t periodNs);
