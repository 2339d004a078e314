// The cube scene on the current OpenGL ES 1.1 context. The per-frame path is renderFrame: six
// strips from client arrays that initScene set up once; nothing is allocated.
#include "scene/scene.h"

#include "scene/camera.h"
#include "textures/texture_set.h"
#include "platform/platform.h"

#include <GLES/gl.h>

#include <iterator>

namespace {

// Positions and texture coordinates, four entries a face, each face one triangle strip wound
// counter-clockwise seen from outside. The left and right faces run from 0 to 2 in s and t, so
// that repeating and clamping look different on them.
// clang-format off
const GLfloat cubeVertices[][3] = {
    // front, z = +0.5
    {-0.5f, -0.5f,  0.5f}, { 0.5f, -0.5f,  0.5f}, {-0.5f,  0.5f,  0.5f}, { 0.5f,  0.5f,  0.5f},
    // back, z = -0.5
    {-0.5f, -0.5f, -0.5f}, {-0.5f,  0.5f, -0.5f}, { 0.5f, -0.5f, -0.5f}, { 0.5f,  0.5f, -0.5f},
    // left, x = -0.5
    {-0.5f, -0.5f,  0.5f}, {-0.5f,  0.5f,  0.5f}, {-0.5f, -0.5f, -0.5f}, {-0.5f,  0.5f, -0.5f},
    // right, x = +0.5
    { 0.5f, -0.5f, -0.5f}, { 0.5f,  0.5f, -0.5f}, { 0.5f, -0.5f,  0.5f}, { 0.5f,  0.5f,  0.5f},
    // top, y = +0.5
    {-0.5f,  0.5f,  0.5f}, { 0.5f,  0.5f,  0.5f}, {-0.5f,  0.5f, -0.5f}, { 0.5f,  0.5f, -0.5f},
    // bottom, y = -0.5
    {-0.5f, -0.5f,  0.5f}, {-0.5f, -0.5f, -0.5f}, { 0.5f, -0.5f,  0.5f}, { 0.5f, -0.5f, -0.5f},
};
// clang-format on

// clang-format off
const GLfloat cubeTexCoords[][2] = {
    {0, 0}, {1, 0}, {0, 1}, {1, 1},  // front
    {1, 0}, {1, 1}, {0, 0}, {0, 1},  // back
    {2, 0}, {2, 2}, {0, 0}, {0, 2},  // left
    {2, 0}, {2, 2}, {0, 0}, {0, 2},  // right
    {0, 0}, {1, 0}, {0, 1}, {1, 1},  // top
    {1, 0}, {1, 1}, {0, 0}, {0, 1},  // bottom
};
// clang-format on
static_assert(std::size(cubeVertices) == std::size(cubeTexCoords), "one texture coordinate per vertex");

const GLfloat RED[4] = {1, 0, 0, 1};
const GLfloat GREEN[4] = {0, 1, 0, 1};
const GLfloat BLUE[4] = {0, 0, 1, 1};

// Drawing order. The colour tints the texture while lighting is off; a face without one keeps the
// colour of the face before it.
struct Face {
    GLint first;
    GLfloat normal[3];
    const GLfloat* colour;
};
const GLsizei VERTICES_PER_FACE = 4;
// clang-format off
const Face FACES[] = {
    // first  normal           colour
    {0,       { 0,  0,  1},    RED},      // front
    {4,       { 0,  0, -1},    nullptr},  // back
    {8,       {-1,  0,  0},    GREEN},    // left
    {12,      { 1,  0,  0},    nullptr},  // right
    {16,      { 0,  1,  0},    BLUE},     // top
    {20,      { 0, -1,  0},    nullptr},  // bottom
};
// clang-format on
static_assert(std::size(FACES) * VERTICES_PER_FACE == std::size(cubeVertices), "every vertex belongs to a face");

const GLfloat lightAmbient[4] = {0.8f, 0.8f, 0.8f, 1.0f};
const GLfloat materialAmbient[4] = {0.8f, 0.8f, 0.8f, 1.0f};

// The camera: eye on the z axis looking at the origin, and the frustum.
const GLfloat EYE_DISTANCE = 3.0f;
const GLfloat FIELD_OF_VIEW = 45.0f;  // vertical, degrees
const GLfloat NEAR_PLANE = 1.0f;
const GLfloat FAR_PLANE = 100.0f;

// Degrees per frame; the spin follows the frame rate, with no clock.
const GLfloat X_STEP = 2.0f;
const GLfloat Y_STEP = 3.0f;

// An angle that reaches two whole turns goes back by one. Left to grow, a float would lose first
// the exactness of the steps and then the steps themselves (at 2^25 degrees, after 2^24 frames, an
// added 2 is lost); kept below 720, every step is exact for ever and glRotatef always gets a small
// angle.
const GLfloat WHOLE_TURN = 360.0f;
const GLfloat ANGLE_LIMIT = 2 * WHOLE_TURN;

float xAngle = 0.0f;  // degrees about X, below ANGLE_LIMIT
float yAngle = 0.0f;  // degrees about Y, below ANGLE_LIMIT

float turned(float angle, float step) {
    const float next = angle + step;
    return next >= ANGLE_LIMIT ? next - WHOLE_TURN : next;
}

// The fixed-function state and the cube's client arrays, once the textures are made.
void setUpScene() {
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, materialAmbient);
    glLightfv(GL_LIGHT0, GL_AMBIENT, lightAmbient);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glClearColor(0, 0, 0, 0);
    glClearDepthf(1.0f);
    glVertexPointer(3, GL_FLOAT, 0, cubeVertices);
    glTexCoordPointer(2, GL_FLOAT, 0, cubeTexCoords);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_CULL_FACE);
    glShadeModel(GL_SMOOTH);
}

}  // namespace

bool initScene(const char* bitmapPath) {
    if (!loadTextures(bitmapPath)) {
        // What failed; the texture set has already said why.
        showError("Error loading textures");
        return false;
    }
    setUpScene();
    return true;
}

void renderFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    setLookAt(0, 0, EYE_DISTANCE, 0, 0, 0, 0, 1, 0);
    glRotatef(xAngle, 1, 0, 0);
    glRotatef(yAngle, 0, 1, 0);
    for (const Face& face : FACES) {
        if (face.colour) glColor4f(face.colour[0], face.colour[1], face.colour[2], face.colour[3]);
        glNormal3f(face.normal[0], face.normal[1], face.normal[2]);
        glDrawArrays(GL_TRIANGLE_STRIP, face.first, VERTICES_PER_FACE);
    }
    glFlush();
}

void advanceRotation() {
    xAngle = turned(xAngle, X_STEP);
    yAngle = turned(yAngle, Y_STEP);
}

void toggleLighting() {
    if (glIsEnabled(GL_LIGHTING)) {
        glDisable(GL_LIGHTING);
    } else {
        glEnable(GL_LIGHTING);
    }
}

void reshapeScene(int width, int height) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glViewport(0, 0, width, height);
    // A window can be 0 pixels high while it is being resized; take it as 1 for the aspect ratio.
    float aspect = static_cast<float>(width) / static_cast<float>(height > 0 ? height : 1);
    setPerspective(FIELD_OF_VIEW, aspect, NEAR_PLANE, FAR_PLANE);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

float xRotation() { return xAngle; }
float yRotation() { return yAngle; }

void setRotation(float x, float y) {
    xAngle = x;
    yAngle = y;
}
