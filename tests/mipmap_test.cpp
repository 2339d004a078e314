// The smaller mipmap levels made in place: which texels each one averages, its row padding, and
// sides that are odd or already 1.
#include "textures/mipmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The row length is rounded up to a multiple of 4: a width of 2 gives 6 bytes, stored as 8, and a
// width of 4 gives 12, which needs no padding. The cast to 64 bits comes before the
// multiplication, so a large width cannot wrap.
uint64_t strideOf(uint32_t width) { return (uint64_t(width) * 3 + 3) / 4 * 4; }

// Rows padded to 4 bytes from texels given as 0xRRGGBB, bottom row first.
std::vector<uint8_t> rgbRows(uint32_t width, uint32_t height, const std::vector<uint32_t>& texels) {
    // The padding keeps 0xEE, so an average that read a padding byte as if it were a channel would
    // come out wrong.
    std::vector<uint8_t> rows(strideOf(width) * height, 0xEE);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t t = texels[y * width + x];
            uint8_t* p = &rows[y * strideOf(width) + x * 3];
            p[0] = uint8_t(t >> 16), p[1] = uint8_t(t >> 8), p[2] = uint8_t(t);
        }
    }
    return rows;
}

// The inverse of rgbRows for a level of the given size. It steps by that level's own stride and
// skips the padding, and the buffer may be longer than the level, since halving in place does not
// shorten it.
std::vector<uint32_t> texelsOf(const std::vector<uint8_t>& rows, uint32_t width, uint32_t height) {
    std::vector<uint32_t> texels;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = &rows[y * strideOf(width) + x * 3];
            texels.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        }
    }
    return texels;
}

}  // namespace

TEST(Mipmap, EachTexelAveragesTheTexelsItCovers) {
    struct Case {
        const char* what;
        uint32_t width, height;
        std::vector<uint32_t> texels;
        uint32_t newWidth, newHeight;
        std::vector<uint32_t> expected;
    };
    // clang-format off
    const Case cases[] = {
        {"2 x 2 blocks, each channel alone, halves rounded up", 4, 2,
         {0x000000, 0x040000, 0x000100, 0x000201,
          0x080000, 0x0C0000, 0x000300, 0x000001},
         2, 1, {0x060000, 0x000201}},
        {"rows padded before and after (6 bytes to 8, then 3 to 4)", 2, 2,
         {0x102030, 0x304050,
          0x506070, 0x708090},
         1, 1, {0x405060}},
        {"a row of one: pairs side by side", 4, 1,
         {0x000000, 0xFF0000, 0x00FF00, 0x00FF00},
         2, 1, {0x800000, 0x00FF00}},
        {"a column of one: pairs one above the other", 1, 4,
         {0x0000FF, 0x000001, 0x101010, 0x303030},
         1, 2, {0x000080, 0x202020}},
        {"odd sides leave out the last column and row", 3, 3,
         {0x040404, 0x080808, 0xFFFFFF,
          0x0C0C0C, 0x101010, 0xFFFFFF,
          0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
         1, 1, {0x0A0A0A}},
        {"one texel stays as it is", 1, 1, {0x123456}, 1, 1, {0x123456}},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::vector<uint8_t> rows = rgbRows(c.width, c.height, c.texels);
        // In the first case the left block's reds 0, 4, 8 and 12 average to 6. The right block's
        // greens sum to 6 and its blues to 2, so 1.5 and 0.5 round up to 2 and 1, which is
        // 0x000201.
        halveRgbInPlace(rows.data(), c.width, c.height);
        EXPECT_EQ(nextMipmapSide(c.width), c.newWidth) << c.what;
        EXPECT_EQ(nextMipmapSide(c.height), c.newHeight) << c.what;
        EXPECT_EQ(texelsOf(rows, c.newWidth, c.newHeight), c.expected) << c.what;
    }
}

TEST(Mipmap, AChainInOneBufferKeepsEveryLevelsTexelsApart) {
    // Each quadrant of 64 x 32 its own colour: every level down to 2 x 1 keeps the quadrants
    // (a texel that read an overwritten neighbour would mix them), and 1 x 1 is their average.
    const uint32_t quadrant[4] = {0x400000, 0x004000, 0x000040, 0x404040};
    uint32_t width = 64, height = 32;
    std::vector<uint32_t> texels;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) texels.push_back(quadrant[(y >= height / 2) * 2 + (x >= width / 2)]);
    }
    std::vector<uint8_t> rows = rgbRows(width, height, texels);
    // The sizes run 64 x 32, 32 x 16, 16 x 8, 8 x 4, 4 x 2 and 2 x 1, where the loop ends.
    while (width > 2) {
        halveRgbInPlace(rows.data(), width, height);
        width = nextMipmapSide(width);
        height = nextMipmapSide(height);
        std::vector<uint32_t> level = texelsOf(rows, width, height);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                // At 2 x 1 the two rows of quadrants have merged: 0x400000 with 0x000040 gives
                // 0x200020 on the left, and 0x004000 with 0x404040 gives 0x204020 on the right.
                const uint32_t expected =
                    height == 1 ? (x ? 0x204020 : 0x200020) : quadrant[(y >= height / 2) * 2 + (x >= width / 2)];
                ASSERT_EQ(level[y * width + x], expected) << width << " x " << height << " at " << x << "," << y;
            }
        }
    }
    // The last step averages side by side: 0x200020 and 0x204020 share red and blue, and their
    // greens 0 and 0x40 meet at 0x20.
    halveRgbInPlace(rows.data(), width, height);
    EXPECT_EQ(texelsOf(rows, 1, 1), std::vector<uint32_t>{0x202020});
}
