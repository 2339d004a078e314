// The offscreen renderer's pictures against the committed ones, on a context like the window's
// (EGL, no display), and the pure parts they are made of: PNG files, the icon's shrinking, labels.
#include "scene/scene.h"
#include "textures/texture_set.h"
#include "pictures/label_font.h"
#include "pictures/offscreen_gl.h"
#include "pictures/offscreen_pictures.h"
#include "pictures/png_file.h"

#include "testing/fixtures.h"
#include "testing/recorded_errors.h"
#include "testing/reference_pictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// One context and one successful initScene per test program.
void ensureScene() {
    // Set only once everything below has passed. A failed ASSERT returns from this helper alone:
    // the calling test goes on, and the next call starts again from the context.
    static bool ready = false;
    if (ready) return;
    std::string why;
    ASSERT_TRUE(makeOffscreenContext(RENDER_SURFACE_SIZE, RENDER_SURFACE_SIZE, why, OFFSCREEN_AS_WINDOW)) << why;
    // Emptied so that the check after initScene sees only what initScene itself recorded.
    recordedErrors().clear();
    ASSERT_TRUE(initScene()) << "zeus.bmp beside the tests";
    ASSERT_TRUE(recordedErrors().empty());
    ready = true;
}

}  // namespace

TEST(OffscreenPictures, MatchTheCommittedOnes) {
    ensureScene();
    checkAgainstReferences();
}

TEST(OffscreenPictures, ATurnOfOneDegreeIsCaught) {
    ensureScene();
    // One degree more in y is the only departure from SHEET_ANGLES, so the pixels that differ all
    // come from the turn.
    const Picture turned = renderContactSheet({SHEET_ANGLES.x, SHEET_ANGLES.y + 1.0f});
    Picture expected;
    std::string why;
    ASSERT_TRUE(readPng(sourcePath(references()[0].path), 3, expected, why)) << why;
    const Difference difference = compare(turned, expected);
    // With equal shapes, the refusal below has to come from the pixels and not from a mismatch in
    // size.
    EXPECT_TRUE(difference.sameShape);
    EXPECT_FALSE(closeEnough(difference)) << "only " << difference.pixelsOff << " pixels differ";
}

TEST(PngFile, RoundTripKeepsEveryByte) {
    for (int channels : {3, 4}) {
        Picture picture;
        picture.width = 3;
        picture.height = 2;
        picture.channels = channels;
        // Since 37 is odd, i * 37 + 1 repeats only after 256 steps, so the 18 or 24 bytes all
        // differ (i = 6 gives 223, i = 7 wraps to 4) and an exchanged channel, pixel or row would
        // show.
        for (int i = 0; i < 3 * 2 * channels; ++i) picture.pixels.push_back(static_cast<uint8_t>(i * 37 + 1));
        const std::string path = scratchDirectory() + "/round-trip-" + std::to_string(channels) + ".png";
        std::string why;
        ASSERT_TRUE(writePng(path, picture, why)) << why;
        Picture back;
        ASSERT_TRUE(readPng(path, channels, back, why)) << why;
        EXPECT_EQ(back.width, 3);
        EXPECT_EQ(back.height, 2);
        EXPECT_EQ(back.channels, channels);
        EXPECT_EQ(back.pixels, picture.pixels) << channels << " channels";
    }
}

TEST(PngFile, BadFilesAreRefusedNamingThePath) {
    const uint8_t grey[3] = {128, 128, 128};
    std::string why;
    const std::string good = scratchDirectory() + "/good.png";
    ASSERT_TRUE(writePng(good, makePicture(64, 64, 3, grey), why)) << why;
    std::ifstream in(good, std::ios::binary);
    const std::vector<uint8_t> goodBytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The side limit binds the reader, not the writer: this file is written without complaint and
    // refused by readPng below.
    const std::string wide = scratchDirectory() + "/too-wide.png";
    ASSERT_TRUE(writePng(wide, makePicture(MAX_PNG_SIDE + 1, 1, 3, grey), why)) << why;

    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        {"missing", scratchDirectory() + "/missing.png"},
        {"empty", writeScratchFile("empty.png", {})},
        {"a bitmap", writeScratchFile("bitmap.png", makeBitmap24(4, 4, [](uint32_t, uint32_t) { return 0xFF0000u; }))},
        {"cut short", writeScratchFile("short.png", std::vector<uint8_t>(goodBytes.begin(),
                                                                         goodBytes.begin() + goodBytes.size() / 2))},
        {"too wide", wide},
    };
    for (const Case& c : cases) {
        Picture picture;
        // Cleared so that the message checked below is this case's own.
        why.clear();
        EXPECT_FALSE(readPng(c.path, 3, picture, why)) << c.name;
        // rfind from position 0 can match only at the start, which makes this a prefix test. The 2
        // in the next check stands for the colon and the space, so at least one character of
        // reason must follow.
        EXPECT_EQ(why.rfind(c.path + ": ", 0), 0u) << c.name << ": " << why;
        EXPECT_GT(why.size(), c.path.size() + 2) << c.name << ": says why";
        EXPECT_TRUE(picture.pixels.empty()) << c.name;
    }
    // A missing directory makes the write fail; it is not created on the way.
    EXPECT_FALSE(writePng(scratchDirectory() + "/no/such/dir.png", makePicture(1, 1, 3, grey), why));
}

TEST(Picture, ShrinkingWeighsColoursByAlpha) {
    // Alpha is the plain mean of the block, while each colour is weighted by its pixel's alpha.
    // One opaque red among three clear pixels gives alpha 255 / 4, rounded to 64, yet red stays
    // 255 because the clear pixels weigh nothing. Two red and two blue opaque ones give 127.5,
    // rounded to 128. An all-clear block has no weight to divide by and must come out as zeros.
    struct Case {
        const char* name;
        uint8_t block[4][4];  // a 2 x 2 block, RGBA, row by row
        uint8_t expected[4];
    };
    // clang-format off
    const Case cases[] = {
        {"all clear",             {{0, 0, 0, 0},       {0, 0, 0, 0},     {0, 0, 0, 0},     {0, 0, 0, 0}},     {0, 0, 0, 0}},
        {"one opaque red",        {{255, 0, 0, 255},   {0, 0, 0, 0},     {0, 0, 0, 0},     {0, 0, 0, 0}},     {255, 0, 0, 64}},
        {"red over blue",         {{255, 0, 0, 255},   {255, 0, 0, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}}, {128, 0, 128, 255}},
        {"half-covered white",    {{255, 255, 255, 128}, {0, 0, 0, 0},   {255, 255, 255, 128}, {0, 0, 0, 0}}, {255, 255, 255, 64}},
    };
    // clang-format on
    for (const Case& c : cases) {
        Picture block;
        block.width = block.height = 2;
        block.channels = 4;
        block.pixels.assign(&c.block[0][0], &c.block[0][0] + 16);
        const Picture small = shrinkPicture(block, 2);
        ASSERT_EQ(small.pixels.size(), 4u) << c.name;
        EXPECT_EQ(small.pixels, std::vector<uint8_t>(c.expected, c.expected + 4)) << c.name;
    }
}

TEST(LabelFont, EveryTextureNameCanBeWritten) {
    for (const TextureSetting& setting : TEXTURE_SETTINGS) {
        for (const char* c = setting.name; *c; ++c) EXPECT_TRUE(hasGlyph(*c)) << "'" << *c << "' in " << setting.name;
    }
    for (char digit = '0'; digit <= '9'; ++digit) EXPECT_TRUE(hasGlyph(digit));
}

TEST(LabelFont, LabelsAreWrappedAtSpaces) {
    struct Case {
        std::string text;
        size_t width;
        std::vector<std::string> lines;
    };
    // The text of 9 characters fits a width of 9 and breaks at 8. Runs of spaces, also at the
    // ends, yield no empty lines; a word longer than the width stays whole on its own line; empty
    // text has no lines.
    const Case cases[] = {
        {"ABCD EFGH", 9, {"ABCD EFGH"}},
        {"ABCD EFGH", 8, {"ABCD", "EFGH"}},
        {"  ABCD   EFGH ", 4, {"ABCD", "EFGH"}},
        {"MIPMAPPED A", 4, {"MIPMAPPED", "A"}},
        {"", 4, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(wrapLabel(c.text, c.width), c.lines) << "'" << c.text << "' in " << c.width;
}

TEST(LabelFont, LabelsAreClippedToThePicture) {
    const uint8_t black[3] = {0, 0, 0};
    const uint8_t white[3] = {255, 255, 255};
    Picture picture = makePicture(8, 8, 3, black);
    // Off every edge; an overrun would write past the pixels or wrap onto the next row.
    for (int x : {-9, -3, 5, 7}) {
        for (int y : {-9, -3, 5, 7}) drawLabel(picture, x, y, 2, "HM", white);
    }
    EXPECT_EQ(picture.pixels.size(), 8u * 8u * 3u);
    Picture single = makePicture(8, 8, 3, black);
    drawLabel(single, 7, 0, 1, "H", white);  // only its left column lies inside
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // The left column of H is inked over its full height. Had the other columns wrapped
            // instead of being clipped, they would show from x = 0 on the next row.
            const bool inked = x == 7 && y < GLYPH_HEIGHT;
            EXPECT_EQ(pixelAt(single, x, y)[0], inked ? 255 : 0) << x << ", " << y;
        }
    }
}
