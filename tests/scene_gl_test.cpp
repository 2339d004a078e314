// The texture set and the scene on a genuine OpenGL ES 1.1 context (EGL, no display), read back
// through GL itself.
#include "app/commands.h"
#include "scene/matrix.h"
#include "scene/scene.h"
#include "textures/numbers.h"
#include "textures/texture_set.h"
#include "pictures/offscreen_gl.h"

#include "testing/fixtures.h"
#include "testing/recorded_errors.h"

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace {

const int SURFACE_SIZE = 96;

// One context and one successful initScene per test program.
void ensureScene() {
    // Stays true even after destroyOffscreenContext. The tests that make and destroy contexts of
    // their own therefore stand before the first one that calls this helper.
    static bool ready = false;
    if (ready) return;
    std::string why;
    ASSERT_TRUE(makeOffscreenContext(SURFACE_SIZE, SURFACE_SIZE, why, OFFSCREEN_ES1)) << why;
    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Matching at position 0 only makes this a prefix test: the driver's own text may follow the
    // version, but a context of another OpenGL ES version stops here.
    ASSERT_EQ(version.rfind("OpenGL ES-CM 1.1", 0), 0u) << version;
    recordedErrors().clear();
    ASSERT_TRUE(initScene()) << "zeus.bmp beside the tests";
    ASSERT_TRUE(recordedErrors().empty());
    // The tests share this viewport and projection, so one that reshapes the scene has to put
    // SURFACE_SIZE back before it ends.
    reshapeScene(SURFACE_SIZE, SURFACE_SIZE);
    ready = true;
}

GLint integer(GLenum name) {
    // GL leaves the value alone when it rejects a name, so the result is then 0 and the error
    // stays pending for the next glGetError.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// 0 means that no named object is bound. The result is signed, hence the GLint casts around
// textureName in the comparisons.
GLint boundTexture() { return integer(GL_TEXTURE_BINDING_2D); }

std::set<GLuint> existingTextures() {
    std::set<GLuint> names;
    // GL has no call that lists its textures, so the names 1 to 63 are tried one by one. A name
    // counts once it has been bound for the first time; one that was only generated does not.
    // Objects with higher names would go unnoticed.
    for (GLuint name = 1; name < 64; ++name) {
        if (glIsTexture(name)) names.insert(name);
    }
    return names;
}

std::vector<uint8_t> readPixels() {
    std::vector<uint8_t> rgba(SURFACE_SIZE * SURFACE_SIZE * 4);
    // Rows come bottom first. One row is 96 * 4 = 384 bytes, a multiple of the default pack
    // alignment of 4, so GL adds no padding and the buffer fits exactly.
    glReadPixels(0, 0, SURFACE_SIZE, SURFACE_SIZE, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

// A frame seen head on, lighting off, so that every face shows its tint.
std::vector<uint8_t> drawUnlitHeadOn() {
    // Neither the angles nor the lighting are put back as they were: afterwards the rotation is 0,
    // 0 and lighting is on, whatever the caller had before.
    setRotation(0, 0);
    glDisable(GL_LIGHTING);
    renderFrame();
    std::vector<uint8_t> pixels = readPixels();
    glEnable(GL_LIGHTING);
    return pixels;
}

// One black row of `width` pixels, handed to the uploads directly.
RgbImage blackRow(uint32_t width) {
    RgbImage image;
    image.width = width;
    image.height = 1;
    // Rounded up to a multiple of 4 as in a bitmap file: 1 pixel takes 3 bytes and gets a stride
    // of 4, 4 pixels take 12 and stay at 12.
    image.rowStride = (width * 3 + 3) / 4 * 4;
    // The empty parentheses zero the bytes, which is what makes the row black.
    image.pixels.reset(new uint8_t[image.rowStride]());
    return image;
}

}  // namespace

TEST(TextureSet, MissingBitmapMakesNoTextureObject) {
    std::string why;
    ASSERT_TRUE(makeOffscreenContext(16, 16, why, OFFSCREEN_ES1)) << why;
    // Compared with the set after the failure, this shows an object left behind as well as one
    // wrongly deleted.
    std::set<GLuint> before = existingTextures();
    recordedErrors().clear();
    EXPECT_FALSE(loadTextures("/nonexistent/zeus.bmp"));
    EXPECT_EQ(recordedTexts(), std::vector<std::string>{"Can't Find Bitmap"});
    EXPECT_EQ(existingTextures(), before);
    destroyOffscreenContext();
}

TEST(TextureSet, ASideLongerThanTheDriverTakesIsRefusedBeforeThePixelsAreLookedFor) {
    std::string why;
    ASSERT_TRUE(makeOffscreenContext(16, 16, why, OFFSCREEN_ES1)) << why;
    const uint32_t largest = static_cast<uint32_t>(integer(GL_MAX_TEXTURE_SIZE));
    ASSERT_GT(largest, 0u);
    const std::set<GLuint> before = existingTextures();
    const auto grey = [](uint32_t, uint32_t) { return 0x808080u; };
    // Each side is taken past the limit by itself, so a check on only one of them would let the
    // other case through.
    for (auto [width, height] : {std::pair(largest + 1, 1u), std::pair(1u, largest + 1)}) {
        // The headers alone: a file that held its pixels would be refused all the same.
        std::vector<uint8_t> file = makeBitmap24(1, 1, grey);
        // In a BMP file the width stands at byte 18 and the height at byte 22. The 14-byte file
        // header and the 40-byte info header end at byte 54, so the resize below cuts off all the
        // pixels.
        setU32(file, 18, width);
        setU32(file, 22, height);
        file.resize(54);
        recordedErrors().clear();
        EXPECT_FALSE(loadTextures(writeScratchFile("too-large.bmp", file).c_str()));
        // An ASSERT, because the detail of the first record is read below and there has to be one.
        ASSERT_EQ(recordedTexts(), std::vector<std::string>{"Incorrect texture type"});
        const std::string limit = groupedNumber(width) + " x " + groupedNumber(height) + " pixels is more than the " +
                                  groupedNumber(largest) + " x " + groupedNumber(largest) +
                                  " that this graphics driver takes";
        const std::string& detail = recordedErrors()[0].detail;
        // Compares only the end of the detail, whatever stands before it. Taking the smaller of
        // the two lengths keeps the start position from going below zero: a detail shorter than
        // the limit text is compared whole and fails the test instead of throwing.
        EXPECT_EQ(detail.substr(detail.size() - std::min(detail.size(), limit.size())), limit);
        EXPECT_EQ(existingTextures(), before);
    }
    // At the limit itself the four objects are made.
    recordedErrors().clear();
    // The longest row the driver takes, one pixel high, shows that the limit is inclusive and
    // keeps the file small.
    EXPECT_TRUE(loadTextures(writeScratchFile("largest.bmp", makeBitmap24(largest, 1, grey)).c_str()));
    EXPECT_TRUE(recordedErrors().empty());
    EXPECT_EQ(existingTextures().size(), before.size() + TEXTURE_COUNT);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    destroyOffscreenContext();
}

TEST(TextureSet, UploadsThatTheDriverRefusesFailAndLeaveNoTextureObject) {
    std::string why;
    ASSERT_TRUE(makeOffscreenContext(16, 16, why, OFFSCREEN_ES1)) << why;
    // Past the check on the bitmap's sides.
    const RgbImage image = blackRow(static_cast<uint32_t>(integer(GL_MAX_TEXTURE_SIZE)) + 1);
    const std::set<GLuint> before = existingTextures();
    recordedErrors().clear();
    // Called directly, since loadTextures would turn the size down before any upload reached the
    // driver.
    EXPECT_FALSE(createTextures(image));
    ASSERT_EQ(recordedTexts(), std::vector<std::string>{"Incorrect texture type"});
    EXPECT_EQ(recordedErrors()[0].detail,
              "the graphics driver refused the " + groupedNumber(image.width) + " x 1 texture (GL_INVALID_VALUE)");
    EXPECT_EQ(existingTextures(), before);
    // Deleting the bound texture sets the binding back to 0, so nothing refers to an object that
    // is gone.
    EXPECT_EQ(boundTexture(), 0);
    // The upload's GL_INVALID_VALUE must have been read by createTextures itself, or it would
    // still be pending here.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    destroyOffscreenContext();
}

TEST(TextureSet, AnErrorLeftPendingBeforeTheUploadsIsNotTheirs) {
    std::string why;
    ASSERT_TRUE(makeOffscreenContext(16, 16, why, OFFSCREEN_ES1)) << why;
    const std::set<GLuint> before = existingTextures();
    glEnable(GL_TEXTURE_ENV);  // no capability: GL_INVALID_ENUM, left pending
    recordedErrors().clear();
    // GL holds an error until glGetError reads it. Unless createTextures discards what was pending
    // before it starts, it would take the GL_INVALID_ENUM above for a failed upload and give up
    // four good textures.
    EXPECT_TRUE(createTextures(blackRow(1)));
    EXPECT_TRUE(recordedErrors().empty());
    EXPECT_EQ(existingTextures().size(), before.size() + TEXTURE_COUNT);
    destroyOffscreenContext();
}

TEST(TextureSet, MipmappedObjectSamplesSmallerLevelsAndTheFullSizeLevelStaysWhole) {
    const int size = 32;
    std::string why;
    ASSERT_TRUE(makeOffscreenContext(size, size, why, OFFSCREEN_ES1)) << why;
    // Single black and white texels: every level below the full-size one is grey.
    auto checker = [](uint32_t x, uint32_t y) { return (x + y) % 2 ? 0xFFFFFFu : 0u; };
    recordedErrors().clear();
    // Only the textures are loaded, not the scene, so GL's defaults hold: identity matrices, no
    // lighting, and white as the current colour, which leaves the texels' colours unchanged.
    ASSERT_TRUE(loadTextures(writeScratchFile("checker.bmp", makeBitmap24(64, 64, checker)).c_str()));
    glEnable(GL_TEXTURE_2D);
    // With identity matrices these corners are the edges of the view, so the square covers all 32
    // x 32 pixels. The order is that of a triangle strip.
    const GLfloat square[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glVertexPointer(2, GL_FLOAT, 0, square);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    auto drawWith = [&](size_t object, GLfloat repeats) {
        // The square spans 64 * repeats texels over 32 pixels. With 8 repeats that is 512 / 32 =
        // 16 texels to a pixel, which selects level 4, 64 / 16 = 4 texels a side. With 0.25 it is
        // 16 texels over 32 pixels, so each texel covers 2 x 2.
        const GLfloat texCoords[] = {0, 0, repeats, 0, 0, repeats, repeats, repeats};
        // GL keeps the address and reads the array only at glDrawArrays, so the draw has to happen
        // before this local array goes out of scope.
        glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
        glBindTexture(GL_TEXTURE_2D, textureName(object));
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        std::vector<uint8_t> rgba(size * size * 4);
        glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    };

    // 16 texels to a pixel: the mipmapped object samples its 4 x 4 level, grey all over. Without
    // its smaller levels it would be incomplete, and the square white.
    std::vector<uint8_t> minified = drawWith(3, 8);
    for (size_t i = 0; i < minified.size(); i += 4) {
        // The mean of 0 and 255 is 127.5, which a driver may round either way; the tolerance of 1
        // accepts both.
        for (int c = 0; c < 3; ++c) ASSERT_NEAR(minified[i + c], 128, 1) << "pixel " << i / 4 << " channel " << c;
    }
    // Two pixels to a texel, nearest: the full-size level is still the checkerboard.
    std::vector<uint8_t> magnified = drawWith(0, 0.25f);
    int black = 0, white = 0;
    for (size_t i = 0; i < magnified.size(); i += 4) {
        // Only pure black and pure white are counted. Since the two totals below add up to the
        // whole surface, a single blended pixel fails the test.
        black += magnified[i] == 0 && magnified[i + 1] == 0 && magnified[i + 2] == 0;
        white += magnified[i] == 255 && magnified[i + 1] == 255 && magnified[i + 2] == 255;
    }
    // The 16 x 16 visible texels hold 128 black ones of 4 pixels each, 512 in all, which is half
    // of 1024.
    EXPECT_EQ(black, size * size / 2);
    EXPECT_EQ(white, size * size / 2);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    destroyOffscreenContext();
}

TEST(TextureSet, EachObjectHasItsFilterWrapAndMipmapSettings) {
    ensureScene();
    struct Expected {
        GLint minFilter, magFilter, wrapS, wrapT, generateMipmap;
    };
    // clang-format off
    const Expected expected[] = {
        {GL_NEAREST,                GL_NEAREST, GL_REPEAT, GL_REPEAT,        GL_FALSE},
        {GL_LINEAR,                 GL_LINEAR,  GL_REPEAT, GL_REPEAT,        GL_FALSE},
        {GL_LINEAR,                 GL_LINEAR,  GL_REPEAT, GL_CLAMP_TO_EDGE, GL_FALSE},
        {GL_LINEAR_MIPMAP_NEAREST,  GL_LINEAR,  GL_REPEAT, GL_REPEAT,        GL_TRUE},
    };
    // clang-format on
    ASSERT_EQ(TEXTURE_COUNT, std::size(expected));
    // Remembered and bound again at the end, because the loop changes the binding and later tests
    // expect it to agree with currentFilter.
    GLint inUse = boundTexture();
    // A set drops duplicates, so its size reaches TEXTURE_COUNT only if no two entries share an
    // object.
    std::set<GLuint> names;
    for (size_t i = 0; i < TEXTURE_COUNT; ++i) {
        names.insert(textureName(i));
        glBindTexture(GL_TEXTURE_2D, textureName(i));
        GLint value[5];
        // These queries answer for whichever object is bound, hence the bind just before them.
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value[0]);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value[1]);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value[2]);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value[3]);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, &value[4]);
        EXPECT_EQ(value[0], expected[i].minFilter) << "object " << i;
        EXPECT_EQ(value[1], expected[i].magFilter) << "object " << i;
        EXPECT_EQ(value[2], expected[i].wrapS) << "object " << i;
        EXPECT_EQ(value[3], expected[i].wrapT) << "object " << i;
        EXPECT_EQ(value[4], expected[i].generateMipmap) << "object " << i;
    }
    EXPECT_EQ(names.size(), TEXTURE_COUNT) << "four distinct objects";
    glBindTexture(GL_TEXTURE_2D, inUse);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(TextureSet, FilterStepsBindTheObjectsInTurn) {
    ensureScene();
    // Read rather than taken to be 0, since tests that ran earlier in the same program may have
    // stepped the filter.
    const int start = currentFilter();
    EXPECT_EQ(boundTexture(), GLint(textureName(start)));
    for (int step = 1; step <= 4; ++step) {
        selectNextFilter();
        // From a start of 2 the steps give 3, 0, 1, 2. The fourth ends where the test began, so
        // the filter is left as it was found.
        int expected = (start + step) % 4;
        EXPECT_EQ(currentFilter(), expected) << "after " << step << " steps";
        EXPECT_EQ(boundTexture(), GLint(textureName(expected))) << "after " << step << " steps";
    }
}

TEST(TextureSet, FirstObjectIsBoundAtStart) {
    ensureScene();
    // Holds when this test runs in a program of its own, as ctest runs it.
    if (currentFilter() != 0) GTEST_SKIP() << "filter already stepped in this program";
    // The filter's index and GL's binding are separate state; this checks that initScene leaves
    // them in agreement.
    EXPECT_EQ(boundTexture(), GLint(textureName(0)));
}

TEST(Commands, MenuChoicesStepTheFilterAndSwitchLighting) {
    ensureScene();
    // The table counts from a lit scene, so lighting is switched on whatever an earlier test left.
    glEnable(GL_LIGHTING);
    const int start = currentFilter();
    struct Row {
        int value;
        int filterSteps;  // since the start of the table
        bool lit;
    };
    // One after the other, each from the state the row before left.
    // clang-format off
    const Row rows[] = {
        // value                 filter steps  lit
        {MENU_CHANGE_FILTER,     1,            true},
        {MENU_CHANGE_FILTER,     2,            true},
        {MENU_CHANGE_FILTER,     3,            true},
        {MENU_CHANGE_FILTER,     4,            true},   // back to the first
        {MENU_TOGGLE_LIGHTING,   4,            false},
        {0,                      4,            false},  // values no entry carries change nothing
        {4,                      4,            false},
        {MENU_TOGGLE_LIGHTING,   4,            true},
        {-1,                     4,            true},
        {MENU_CHANGE_FILTER,     5,            true},
    };
    // clang-format on
    for (const Row& row : rows) {
        onMenuChoice(row.value);
        // Steps are counted from the filter found at the start: from 3, two steps give 5 % 4 = 1.
        // The table ends five steps on, so later tests find the next filter selected.
        const size_t expected = (start + row.filterSteps) % TEXTURE_COUNT;
        EXPECT_EQ(boundTexture(), GLint(textureName(expected)))
            << "value " << row.value << ", " << row.filterSteps << " steps";
        EXPECT_EQ(bool(glIsEnabled(GL_LIGHTING)), row.lit)
            << "value " << row.value << ", " << row.filterSteps << " steps";
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(Scene, InitLeavesTheFixedFunctionState) {
    ensureScene();
    for (GLenum capability : {GL_TEXTURE_2D, GL_LIGHTING, GL_LIGHT0, GL_DEPTH_TEST, GL_CULL_FACE}) {
        EXPECT_TRUE(glIsEnabled(capability)) << std::hex << capability;
    }
    // With GL_COLOR_MATERIAL off, a lit face takes its colour from the material and ignores the
    // current colour; the tints show only while lighting is off.
    for (GLenum capability : {GL_COLOR_MATERIAL, GL_BLEND, GL_NORMAL_ARRAY, GL_COLOR_ARRAY}) {
        EXPECT_FALSE(glIsEnabled(capability)) << std::hex << capability;
    }
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    // GL starts with GL_LESS, so this value has to come from initScene. The three settings after
    // it equal GL's defaults and would show a stray change.
    EXPECT_EQ(integer(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_EQ(integer(GL_SHADE_MODEL), GL_SMOOTH);
    EXPECT_EQ(integer(GL_CULL_FACE_MODE), GL_BACK);
    EXPECT_EQ(integer(GL_FRONT_FACE), GL_CCW);

    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(std::vector<GLfloat>(clear, clear + 4), (std::vector<GLfloat>{0, 0, 0, 0}));
    GLfloat depth = 0;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
    EXPECT_EQ(depth, 1.0f);

    const std::vector<GLfloat> ambient = {0.8f, 0.8f, 0.8f, 1.0f};
    GLfloat light[4], front[4], back[4];
    glGetLightfv(GL_LIGHT0, GL_AMBIENT, light);
    // OpenGL ES 1.1 sets both faces' material together but reads them one at a time, hence the two
    // queries.
    glGetMaterialfv(GL_FRONT, GL_AMBIENT, front);
    glGetMaterialfv(GL_BACK, GL_AMBIENT, back);
    // Exact equality is fair, since the values are stored and returned without arithmetic. None of
    // them is GL's default: a light's ambient starts at 0 and a material's at 0.2.
    EXPECT_EQ(std::vector<GLfloat>(light, light + 4), ambient);
    EXPECT_EQ(std::vector<GLfloat>(front, front + 4), ambient);
    EXPECT_EQ(std::vector<GLfloat>(back, back + 4), ambient);

    EXPECT_EQ(integer(GL_VERTEX_ARRAY_SIZE), 3);
    EXPECT_EQ(integer(GL_VERTEX_ARRAY_TYPE), GL_FLOAT);
    EXPECT_EQ(integer(GL_TEXTURE_COORD_ARRAY_SIZE), 2);
    void* vertices = nullptr;
    void* texCoords = nullptr;
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &vertices);
    glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &texCoords);
    // GL stores these addresses without copying the data, so the arrays behind them have to
    // outlive every frame drawn.
    EXPECT_NE(vertices, nullptr);
    EXPECT_NE(texCoords, nullptr);
}

TEST(Scene, ReshapeSetsViewportAndProjection) {
    ensureScene();
    reshapeScene(240, 320);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 240, 320}));
    // Left on the projection matrix, the next frame's camera and rotations would overwrite the
    // perspective.
    EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW);

    Mat4 expected;
    ASSERT_TRUE(perspectiveMatrix(45.0f, 0.75f, 1.0f, 100.0f, expected));
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // Both sides come from the same function with the same arguments, 240 / 320 being exactly
    // 0.75, so the bits have to agree.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(projection[i], expected.m[i]) << "element " << i;

    // A window with no height yet: the aspect ratio of a 1-pixel-high one, nothing infinite.
    reshapeScene(300, 0);
    // The height counts as 1 here, so the aspect ratio is 300 / 1.
    ASSERT_TRUE(perspectiveMatrix(45.0f, 300.0f, 1.0f, 100.0f, expected));
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(projection[i], expected.m[i]) << "element " << i;
    reshapeScene(SURFACE_SIZE, SURFACE_SIZE);
}

// A window of no size at all: the aspect ratio of a 1-pixel-high one is 0, which leaves the
// projection as reshapeScene loaded it, the identity, rather than one of 0 / 0.
TEST(Scene, ReshapeToNoSizeLeavesTheIdentityProjection) {
    ensureScene();
    reshapeScene(0, 0);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The viewport keeps the height of 0 as given; the 1 stands in only for the division.
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 0, 0}));
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    Mat4 identity;
    makeIdentity(identity);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(projection[i], identity.m[i]) << "element " << i;
    reshapeScene(SURFACE_SIZE, SURFACE_SIZE);
}

TEST(Scene, ModelViewIsTheCameraThenTheTwoRotations) {
    ensureScene();
    setRotation(0, 0);
    renderFrame();
    GLfloat modelView[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    // Column by column, so elements 12 to 14 are the translation: the scene lies 3 units in front
    // of the eye. At angles of 0 the two rotations are identities and only the camera remains.
    const GLfloat expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -3, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(modelView[i], expected[i]) << "element " << i;
}

TEST(Scene, AnimationStepsTwoAndThreeDegreesAFrame) {
    // No ensureScene here: the angles are set, stepped and read without a context.
    setRotation(0, 0);
    for (int i = 0; i < 180; ++i) advanceRotation();
    // 180 steps of 2 and 3 degrees. Whole numbers this small are exact in a float, so equality
    // holds, and the angles are not brought back below 360.
    EXPECT_EQ(xRotation(), 360.0f);
    EXPECT_EQ(yRotation(), 540.0f);
    // One step past the full turn shows that the angle goes on to 362 and does not start again at
    // 2.
    advanceRotation();
    EXPECT_EQ(xRotation(), 362.0f);
    EXPECT_EQ(yRotation(), 543.0f);
}

TEST(Scene, HundredFramesThroughEveryFilterRaiseNoError) {
    ensureScene();
    // Makes sure nothing is pending from before, which the last check would otherwise put down to
    // these frames.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    for (int frame = 0; frame < 100; ++frame) {
        // Steps at frames 0, 25, 50 and 75, so each filter is drawn for 25 frames and the fourth
        // step returns to the first. Lighting flips every 10 frames, so each filter is seen both
        // lit and unlit.
        if (frame % 25 == 0) selectNextFilter();
        if (frame % 10 == 0) glIsEnabled(GL_LIGHTING) ? glDisable(GL_LIGHTING) : glEnable(GL_LIGHTING);
        advanceRotation();
        renderFrame();
    }
    glEnable(GL_LIGHTING);
    // One look at the end covers all 100 frames, because an error stays recorded until it is read.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(Scene, HeadOnUnlitShowsOnlyTheRedFrontFace) {
    ensureScene();
    std::vector<uint8_t> pixels = drawUnlitHeadOn();
    // Row 48, column 48: (48 * 96 + 48) * 4 = byte 18624.
    const uint8_t* centre = &pixels[((SURFACE_SIZE / 2) * SURFACE_SIZE + SURFACE_SIZE / 2) * 4];
    // The texture scales the face's tint, so the red can have any strength above 0, while green
    // and blue stay at exactly 0.
    EXPECT_GT(centre[0], 0);
    EXPECT_EQ(centre[1], 0);
    EXPECT_EQ(centre[2], 0);

    // Without depth testing any face that culling let through would paint over the front one;
    // the side faces, drawn last, would leave green or blue.
    glDisable(GL_DEPTH_TEST);
    pixels = drawUnlitHeadOn();
    glEnable(GL_DEPTH_TEST);
    int red = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // The bitwise or is 0 only if green and blue both are; the black background passes as
        // well.
        EXPECT_EQ(pixels[i + 1] | pixels[i + 2], 0) << "a green or blue face at pixel " << i / 4;
        red += pixels[i] > 0;
    }
    // More than 921 of the 9216 pixels must be red. Without this, a frame with nothing drawn would
    // pass the loop above.
    EXPECT_GT(red, SURFACE_SIZE * SURFACE_SIZE / 10) << "the front face covers the middle";
}
