// The matrix helpers, checked against the arithmetic of their algorithms and the figures a
// 240 x 320 window gives.
#include "scene/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

Mat4 filled(float value) {
    Mat4 m;
    for (float& e : m.m) e = value;
    return m;
}

bool sameBits(const Mat4& a, const Mat4& b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; }

}  // namespace

TEST(Matrix, IdentityHasOnesOnTheDiagonalOnly) {
    Mat4 m = filled(7);
    makeIdentity(m);
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) EXPECT_EQ(m.m[4 * c + r], r == c ? 1.0f : 0.0f) << r << "," << c;
    }
}

TEST(Matrix, PerspectiveForA240By320Window) {
    Mat4 m = filled(42);
    ASSERT_TRUE(perspectiveMatrix(45.0f, 240.0f / 320.0f, 1.0f, 100.0f, m));

    const double cot = 1.0 / std::tan(22.5 * M_PI / 180.0);
    const double expected[16] = {cot / 0.75, 0, 0, 0, 0, cot, 0, 0, 0, 0, -101.0 / 99.0, -1, 0, 0, -200.0 / 99.0, 0};
    for (int i = 0; i < 16; ++i) {
        // A few units in the last place: the half angle itself is a rounded float.
        EXPECT_NEAR(m.m[i], expected[i], std::fabs(expected[i]) * 4e-7) << "element " << i;
    }
    // And exactly the steps of the algorithm, in single precision.
    const float radians = 45.0f * 0.0087266462f;
    const float sine = static_cast<float>(std::sin(static_cast<double>(radians)));
    const float cotangent = static_cast<float>(std::cos(static_cast<double>(radians)) / sine);
    const float r = 1.0f / 99.0f;
    EXPECT_EQ(m.m[0], cotangent / 0.75f);
    EXPECT_EQ(m.m[5], cotangent);
    EXPECT_EQ(m.m[10], -(101.0f * r));
    EXPECT_EQ(m.m[14], ((r * 1.0f) * 100.0f) * -2.0f);
}

TEST(Matrix, DegeneratePerspectiveLeavesTheMatrixUntouched) {
    struct Case {
        const char* what;
        float fovy, aspect, zNear, zFar;
    };
    const Case cases[] = {
        {"equal planes", 45, 1, 5, 5},
        {"zero field of view", 0, 1, 1, 100},
        {"zero aspect", 45, 0, 1, 100},
    };
    for (const Case& c : cases) {
        Mat4 m = filled(3);
        EXPECT_FALSE(perspectiveMatrix(c.fovy, c.aspect, c.zNear, c.zFar, m)) << c.what;
        EXPECT_TRUE(sameBits(m, filled(3))) << c.what;
    }
}

TEST(Matrix, LookAtFromThePositiveZAxisIsTheIdentityRotation) {
    Mat4 identity;
    makeIdentity(identity);
    Mat4 m = lookAtRotation({0, 0, 3}, {0, 0, 0}, {0, 1, 0});
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], identity.m[i]) << "element " << i;
}

TEST(Matrix, LookAtFromTheSideTurnsTheWorld) {
    // Looking from +x at the origin: the world's -x axis points into the screen.
    Mat4 m = lookAtRotation({5, 0, 0}, {0, 0, 0}, {0, 2, 0});
    const float expected[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], expected[i]) << "element " << i;
}

TEST(Matrix, NormalizeVector) {
    Vec3 zero = {0, 0, 0};
    normalizeVector(zero);
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);

    Vec3 v = {3, 0, 4};
    normalizeVector(v);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
}

TEST(Matrix, CrossProductFollowsTheRightHand) {
    Vec3 out;
    crossProduct({1, 0, 0}, {0, 1, 0}, out);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_EQ(out.z, 1.0f);
    crossProduct({2, 3, 4}, {5, 6, 7}, out);
    EXPECT_EQ(out.x, -3.0f);
    EXPECT_EQ(out.y, 6.0f);
    EXPECT_EQ(out.z, -3.0f);
}

TEST(Matrix, LookAtFromAnObliquePointHasTheSameBitsOnEveryProcessor) {
    // Bits of x86-64's SSE arithmetic, where every float operation rounds to a float. A processor
    // that keeps wider intermediates (i386's x87) or fuses a multiply with an add differs from them
    // in the last bits.
    Mat4 m = lookAtRotation({1.5f, 2.25f, 3.0f}, {0.1f, -0.2f, 0.3f}, {0.3f, 1.0f, 0.2f});
    const uint32_t expected[16] = {0x3f6eec54, 0xbcaf9d20, 0x3eb789e3, 0,          0xbe65317a, 0x3f3ef315,
                                   0x3f2098a7, 0,          0xbe8fc94d, 0xbf2a6c67, 0x3f30fbd2, 0,
                                   0,          0,          0,          0x3f800000};
    for (int i = 0; i < 16; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &m.m[i], sizeof bits);
        EXPECT_EQ(bits, expected[i]) << "element " << i;
    }
}
