// The OpenGL ES 1.1 layer on a genuine OpenGL ES 2.0 context (EGL, no display), linked instead of
// libGLESv1_CM: the program's own scene and texture code draws the committed pictures through it.
#include "platform/web/gles1_on_gles2.h"
#include "scene/scene.h"
#include "pictures/offscreen_gl.h"
#include "testing/recorded_errors.h"
#include "testing/reference_pictures.h"
#include "textures/texture_set.h"
#include "pictures/offscreen_pictures.h"

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void* eglProcAddress(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

// The context as a browser's WebGL 1 describes itself; the rest is the real ES 2.0.
const GLubyte* webGl1String(GLenum name) {
    return reinterpret_cast<const GLubyte*>(name == GL_VERSION ? "OpenGL ES 2.0 (WebGL 1.0)" : "");
}
void* webGl1ProcAddress(const char* name) {
    if (std::strcmp(name, "glGetString") == 0) return reinterpret_cast<void*>(webGl1String);
    return eglProcAddress(name);
}

// One ES 2.0 context, the layer started on it, and one successful initScene per test program.
void ensureScene() {
    static bool ready = false;
    if (ready) return;
    std::string why;
    ASSERT_TRUE(makeOffscreenContext(RENDER_SURFACE_SIZE, RENDER_SURFACE_SIZE, why, OFFSCREEN_ES2)) << why;
    ASSERT_TRUE(startGles1OnGles2(eglProcAddress, why)) << why;
    recordedErrors().clear();
    ASSERT_TRUE(initScene()) << "zeus.bmp beside the tests";
    ASSERT_TRUE(recordedErrors().empty());
    ready = true;
}

}  // namespace

TEST(Gles1OnGles2, DrawsTheCommittedPictures) {
    ensureScene();
    checkAgainstReferences();
}

TEST(Gles1OnGles2, CapabilitiesAreKeptAndReported) {
    ensureScene();
    for (GLenum cap : {GL_LIGHTING, GL_LIGHT0, GL_TEXTURE_2D, GL_DEPTH_TEST, GL_CULL_FACE}) {
        const GLboolean was = glIsEnabled(cap);
        glDisable(cap);
        EXPECT_EQ(glIsEnabled(cap), GL_FALSE) << cap;
        glEnable(cap);
        EXPECT_EQ(glIsEnabled(cap), GL_TRUE) << cap;
        if (!was) glDisable(cap);
    }
    toggleLighting();
    EXPECT_EQ(glIsEnabled(GL_LIGHTING), GL_FALSE);
    toggleLighting();
    EXPECT_EQ(glIsEnabled(GL_LIGHTING), GL_TRUE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// What the layer does not do is an error that glGetError reports once, as ES 1.1 would report a
// bad argument, rather than a silent wrong picture.
TEST(Gles1OnGles2, WhatItLacksIsReportedOnce) {
    ensureScene();
    const GLfloat grey[4] = {0.5f, 0.5f, 0.5f, 1};
    struct Case {
        const char* call;
        void (*make)(const GLfloat*);
        GLenum error;
    };
    const Case cases[] = {
        {"glEnable(GL_FOG)", [](const GLfloat*) { glEnable(GL_FOG); }, GL_INVALID_ENUM},
        {"glLightfv(GL_LIGHT1)", [](const GLfloat* c) { glLightfv(GL_LIGHT1, GL_AMBIENT, c); }, GL_INVALID_ENUM},
        {"glLightfv(GL_POSITION)", [](const GLfloat* c) { glLightfv(GL_LIGHT0, GL_POSITION, c); }, GL_INVALID_ENUM},
        {"glMaterialfv(GL_FRONT)", [](const GLfloat* c) { glMaterialfv(GL_FRONT, GL_AMBIENT, c); }, GL_INVALID_ENUM},
        {"glMaterialfv(GL_SHININESS, 500)",
         [](const GLfloat*) {
             const GLfloat shininess = 500;
             glMaterialfv(GL_FRONT_AND_BACK, GL_SHININESS, &shininess);
         },
         GL_INVALID_VALUE},
        {"glMatrixMode(GL_TEXTURE)", [](const GLfloat*) { glMatrixMode(GL_TEXTURE); }, GL_INVALID_ENUM},
        {"glVertexPointer(GL_SHORT)", [](const GLfloat* c) { glVertexPointer(3, GL_SHORT, 0, c); }, GL_INVALID_ENUM},
        {"glEnableClientState(GL_COLOR_ARRAY)", [](const GLfloat*) { glEnableClientState(GL_COLOR_ARRAY); },
         GL_INVALID_ENUM},
    };
    for (const Case& c : cases) {
        c.make(grey);
        glEnable(GL_FOG);  // a second error while the first is pending is not reported
        EXPECT_EQ(glGetError(), c.error) << c.call;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.call;
    }
}

TEST(Gles1OnGles2, TexturesOfAnySizeOnlyWhereTheContextTakesThem) {
    struct Case {
        const char* version;
        const char* extensions;
        bool anySize;
    };
    const Case cases[] = {
        {"OpenGL ES 3.0 (WebGL 2.0 (OpenGL ES 3.0 Chromium))", "", true},
        {"OpenGL ES 3.2 Mesa 22.3.6", nullptr, true},
        {"OpenGL ES 2.0 (WebGL 1.0 (OpenGL ES 2.0 Chromium))", "GL_OES_texture_float GL_OES_element_index_uint", false},
        {"OpenGL ES 2.0 Mesa", "GL_OES_depth24 GL_OES_texture_npot GL_OES_rgb8_rgba8", true},
        {"OpenGL ES 2.0 Mesa", "GL_OES_texture_npot", true},
        {"OpenGL ES 2.0 Mesa", "GL_OES_texture_npot_partial", false},
        {nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(takesAnyTextureSize(c.version, c.extensions), c.anySize)
            << (c.version ? c.version : "no version") << " with " << (c.extensions ? c.extensions : "none");
    }
    EXPECT_EQ(nextPowerOfTwo(1), 1u);
    EXPECT_EQ(nextPowerOfTwo(3), 4u);
    EXPECT_EQ(nextPowerOfTwo(256), 256u);
    EXPECT_EQ(nextPowerOfTwo(257), 512u);
}

TEST(Gles1OnGles2, PicturesAreScaledByTheirNearestPixels) {
    // 3 x 2 RGB, rows padded to 12 bytes (the padding 0xEE), scaled to 4 x 4: rows of 12 bytes.
    // clang-format off
    const std::vector<uint8_t> rows = {
        1, 1, 1,  2, 2, 2,  3, 3, 3,  0xEE, 0xEE, 0xEE,
        4, 4, 4,  5, 5, 5,  6, 6, 6,  0xEE, 0xEE, 0xEE,
    };
    const uint8_t expected[4][4] = {{1, 1, 2, 3}, {1, 1, 2, 3}, {4, 4, 5, 6}, {4, 4, 5, 6}};
    // clang-format on
    const std::vector<uint8_t> scaled = scaleRows(rows.data(), 3, 2, 3, 4, 4);
    ASSERT_EQ(scaled.size(), 4u * 12u);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            for (int c = 0; c < 3; ++c) EXPECT_EQ(scaled[y * 12 + x * 3 + c], expected[y][x]) << x << ", " << y;
        }
    }
    // A row of 2 RGB pixels is padded from 6 bytes to 8.
    EXPECT_EQ(scaleRows(rows.data(), 3, 2, 3, 2, 1).size(), 8u);
}

// WebGL 1 would sample black from a texture 3 texels wide that repeats or has mipmaps: the layer
// makes it 4 wide, the first column twice, so half the front face shows it.
TEST(Gles1OnGles2, OnWebGl1APictureThatIsNotAPowerOfTwoIsScaledUp) {
    ensureScene();
    renderFrame();  // a start anew forgets what the layer gave the shader program before it
    std::string why;
    ASSERT_TRUE(startGles1OnGles2(webGl1ProcAddress, why)) << why;
    ASSERT_TRUE(initScene());
    RgbImage columns;
    columns.width = 3;
    columns.height = 1;
    columns.rowStride = 12;
    columns.pixels.reset(new uint8_t[12]{255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0});
    ASSERT_TRUE(createTextures(columns));
    while (currentFilter() != 0) selectNextFilter();  // nearest: whole texels
    const int size = 64;
    reshapeScene(size, size);
    setRotation(0, 0);
    renderFrame();
    std::vector<uint8_t> row(size * 4);
    glReadPixels(0, size / 2, size, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    int counts[3] = {0, 0, 0};  // red, green, blue pixels across the front face
    for (int x = 0; x < size; ++x) {
        for (int c = 0; c < 3; ++c) counts[c] += row[x * 4 + c] > 200 && row[x * 4 + (c + 1) % 3] < 50;
    }
    EXPECT_LE(std::abs(counts[0] - 2 * counts[1]), 2) << counts[0] << " red, " << counts[1] << " green";
    EXPECT_LE(std::abs(counts[1] - counts[2]), 1) << counts[1] << " green, " << counts[2] << " blue";
    EXPECT_GT(counts[2], 4);

    ASSERT_TRUE(startGles1OnGles2(eglProcAddress, why)) << why;
    ASSERT_TRUE(initScene());
}

// The layer keeps the client arrays in buffers between draws: a draw reads them again all the same,
// so that one whose bytes or layout changed at the same place draws what they now say. Each case
// changes the array as the case before left it, draws a white strip of four vertices in clip space
// and looks at the left and right halves.
TEST(Gles1OnGles2, ClientArraysAreReadAgainAtEachDraw) {
    ensureScene();
    for (GLenum cap : {GL_LIGHTING, GL_TEXTURE_2D, GL_DEPTH_TEST, GL_CULL_FACE}) glDisable(cap);
    for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
        glMatrixMode(mode);
        glLoadIdentity();
    }
    const int size = 64;
    glViewport(0, 0, size, size);
    // Read with no stride, the first eight floats are the left half; with a stride of four floats,
    // the first two of every four are the whole square.
    // clang-format off
    GLfloat strip[16] = {-1, -1, 0, -1, -1, 1, 0, 1,  1, -1, 0, 0,  1, 1, 0, 0};
    const GLfloat rightHalf[8] = {0, -1, 1, -1, 0, 1, 1, 1};
    // clang-format on
    struct Case {
        const char* what;
        void (*change)(GLfloat* strip, const GLfloat* rightHalf);
        bool left, right;
    };
    const Case cases[] = {
        {"the left half", [](GLfloat*, const GLfloat*) {}, true, false},
        {"the same place and bytes with a stride of four floats",
         [](GLfloat* s, const GLfloat*) { glVertexPointer(2, GL_FLOAT, 4 * sizeof(GLfloat), s); }, true, true},
        {"the same place and stride, its first bytes now the right half",
         [](GLfloat* s, const GLfloat* r) { std::memcpy(s, r, 8 * sizeof(GLfloat)); }, false, true},
    };
    glVertexPointer(2, GL_FLOAT, 0, strip);
    std::vector<uint8_t> row(size * 4);
    for (const Case& c : cases) {
        c.change(strip, rightHalf);
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glReadPixels(0, size / 2, size, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
        EXPECT_EQ(row[size / 4 * 4] > 128, c.left) << c.what << ": the left half";
        EXPECT_EQ(row[3 * size / 4 * 4] > 128, c.right) << c.what << ": the right half";
    }
    ASSERT_TRUE(initScene());
}

// Triangle strips wait to be drawn together: each draws all the same as when it was called, in its
// own colour, before any call that changes what it would draw. Each case draws a red strip of four
// vertices over the left half of the clip space, unlit, then calls what it names, and looks at both
// halves.
TEST(Gles1OnGles2, StripsThatWaitDrawAsTheyWereCalled) {
    ensureScene();
    const int size = 64;
    // clang-format off
    static const GLfloat left[8] = {-1, -1, 0, -1, -1, 1, 0, 1};
    // Three floats an entry: entries 4 to 7 make the right half.
    static const GLfloat rightFrom4[24] = {0, 0, 0,  0, 0, 0,  0, 0, 0,  0, 0, 0,
                                           0, -1, 0,  1, -1, 0,  0, 1, 0,  1, 1, 0};
    // The left half, then the right half from the left one's last two vertices on.
    static const GLfloat halves[12] = {-1, -1, -1, 1, 0, -1, 0, 1, 1, -1, 1, 1};
    // clang-format on
    struct Case {
        const char* what;
        const GLfloat* red;
        void (*then)();
        GLubyte leftRed, rightRed, rightGreen;
    };
    const Case cases[] = {
        {"nothing", left, [] {}, 255, 0, 0},
        {"glClear", left, [] { glClear(GL_COLOR_BUFFER_BIT); }, 0, 0, 0},
        {"glTranslatef to the right", left, [] { glTranslatef(1, 0, 0); }, 255, 0, 0},
        {"glViewport on the right half", left, [] { glViewport(size / 2, 0, size / 2, size); }, 255, 0, 0},
        {"glEnable(GL_LIGHTING)", left, [] { glEnable(GL_LIGHTING); }, 255, 0, 0},
        {"glVertexPointer with three floats an entry, and a green strip of other vertices on the right", left,
         [] {
             glVertexPointer(3, GL_FLOAT, 0, rightFrom4);
             glColor4f(0, 1, 0, 1);
             glDrawArrays(GL_TRIANGLE_STRIP, 4, 4);
         },
         255, 0, 255},
        {"a green strip sharing two of its vertices, on the right", halves,
         [] {
             glColor4f(0, 1, 0, 1);
             glDrawArrays(GL_TRIANGLE_STRIP, 2, 4);
         },
         255, 0, 255},
    };
    std::vector<uint8_t> row(size * 4);
    for (const Case& c : cases) {
        for (GLenum cap : {GL_LIGHTING, GL_TEXTURE_2D, GL_DEPTH_TEST, GL_CULL_FACE}) glDisable(cap);
        for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
            glMatrixMode(mode);
            glLoadIdentity();
        }
        glViewport(0, 0, size, size);
        glClear(GL_COLOR_BUFFER_BIT);
        glVertexPointer(2, GL_FLOAT, 0, c.red);
        glColor4f(1, 0, 0, 1);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        c.then();
        glReadPixels(0, size / 2, size, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
        // Every pixel of the row but the two beside the middle.
        for (int x = 0; x < size; ++x) {
            const uint8_t* pixel = &row[x * 4];
            if (x < size / 2 - 1) {
                EXPECT_EQ(pixel[0], c.leftRed) << c.what << ": the red at " << x;
                EXPECT_EQ(pixel[1], 0) << c.what << ": the green at " << x;
            } else if (x > size / 2) {
                EXPECT_EQ(pixel[0], c.rightRed) << c.what << ": the red at " << x;
                EXPECT_EQ(pixel[1], c.rightGreen) << c.what << ": the green at " << x;
            }
        }
    }
    ASSERT_TRUE(initScene());
}
