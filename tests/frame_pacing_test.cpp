// The rules of frame pacing: which swap control to ask, what a display mode's refresh rate is,
// and how long a frame waits.
#include "platform/frame_pacing.h"

#include <gtest/gtest.h>

TEST(FramePacing, ChoosesTheSwapControlByWholeNames) {
    struct Case {
        const char* extensions;
        SwapControl expected;
    };
    const Case cases[] = {
        {nullptr, SwapControl::Unavailable},
        {"", SwapControl::Unavailable},
        // What Mesa's software renderer offers under Xvfb: nothing to ask.
        {"GLX_ARB_create_context GLX_MESA_copy_sub_buffer GLX_SGI_make_current_read", SwapControl::Unavailable},
        {"GLX_SGI_swap_control", SwapControl::Sgi},
        {"GLX_ARB_multisample GLX_MESA_swap_control ", SwapControl::Mesa},
        // The first offered of EXT, MESA, SGI, whatever the string's order.
        {"GLX_SGI_swap_control GLX_MESA_swap_control GLX_EXT_swap_control", SwapControl::Ext},
        // Longer names that begin or end alike are other extensions.
        {"GLX_EXT_swap_control_tear GLX_SGI_swap_control", SwapControl::Sgi},
        {"XGLX_MESA_swap_control", SwapControl::Unavailable},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(swapControlIn(c.extensions), c.expected) << (c.extensions ? c.extensions : "(null)");
    }
}

TEST(FramePacing, RefreshRateFromTheModeTimings) {
    struct Case {
        const char* mode;
        unsigned long dotClock;
        unsigned hTotal, vTotal;
        bool interlaced, doubleScan;
        double expected;
    };
    const Case cases[] = {
        {"1920x1080 at 60 Hz", 148500000, 2200, 1125, false, false, 60.0},
        {"1920x1080 at 59.94 Hz", 148351648, 2200, 1125, false, false, 59.94},
        {"2560x1440 at 144 Hz", 586586000, 2720, 1497, false, false, 144.06},
        {"1920x1080 interlaced, 60 fields", 74250000, 2200, 1125, true, false, 60.0},
        {"320x240 double scan", 12587500, 400, 262, false, true, 60.05},
        // Xvfb's own mode, and modes whose timings are partly missing.
        {"no timings", 0, 0, 0, false, false, 0},
        {"no totals", 148500000, 0, 0, false, false, 0},
        {"no vertical total", 148500000, 2200, 0, false, false, 0},
        {"no horizontal total", 148500000, 0, 1125, false, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(refreshRate(c.dotClock, c.hTotal, c.vTotal, c.interlaced, c.doubleScan), c.expected, 0.005)
            << c.mode;
    }
}

TEST(FramePacing, PeriodOfTheRefreshOr60HzWhereUnknown) {
    EXPECT_EQ(framePeriodNs(0), 16666667);
    EXPECT_EQ(framePeriodNs(40), 25000000);
    EXPECT_EQ(framePeriodNs(144), 6944444);
}

TEST(FramePacing, WaitsOutAQuickFrameAndDoesNotMakeUpForASlowOne) {
    const int64_t PERIOD = 16'666'667;
    struct Case {
        const char* what;
        int64_t now, deadline;
        FrameEnd expected;
    };
    // clang-format off
    const Case cases[] = {
        // what               now             deadline         wait until       next deadline
        {"the first frame",   5'000'000'000,  0,               {5'000'000'000,  5'016'666'667}},
        // Quick: waits for the deadline, and the next one follows it by a period.
        {"quick",             1'000'000'000,  1'010'000'000,   {1'010'000'000,  1'026'666'667}},
        {"just in time",      1'010'000'000,  1'010'000'000,   {1'010'000'000,  1'026'666'667}},
        // Three periods late: the next frame gets a whole period from now, not a burst to catch up.
        {"slow",              1'060'000'000,  1'010'000'000,   {1'060'000'000,  1'076'666'667}},
    };
    // clang-format on
    for (const Case& c : cases) {
        const FrameEnd end = endFrame(c.now, c.deadline, PERIOD);
        EXPECT_EQ(end.waitUntilNs, c.expected.waitUntilNs) << c.what;
        EXPECT_EQ(end.nextDeadlineNs, c.expected.nextDeadlineNs) << c.what;
    }
}
