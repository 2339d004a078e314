// The spin's angles, stepped as the idle handler steps them, far beyond where a float that only
// grows stops turning.
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// How far a step turned, in degrees modulo a whole turn.
double stepTurned(float before, float after) { return std::fmod(double(after) - double(before) + 720.0, 360.0); }

}  // namespace

TEST(Spin, EveryStepTurnsExactlyTwoAndThreeDegreesForEver) {
    // Past 2^24 frames, where an angle that only grows lost X's steps, and past 18,175,319, Y's.
    const long FRAMES = 20'000'000;
    setRotation(0, 0);
    float x = 0, y = 0;
    for (long frame = 1; frame <= FRAMES; ++frame) {
        advanceRotation();
        if (stepTurned(x, xRotation()) != 2.0 || stepTurned(y, yRotation()) != 3.0) {
            FAIL() << "frame " << frame << " turned from " << x << ", " << y << " to " << xRotation() << ", "
                   << yRotation();
        }
        x = xRotation();
        y = yRotation();
    }
    // 20,000,000 frames are 111,111 whole turns and 40 degrees about X, 166,666 turns and 240 about Y.
    EXPECT_EQ(std::fmod(xRotation(), 360.0f), 40.0f);
    EXPECT_EQ(std::fmod(yRotation(), 360.0f), 240.0f);
}
