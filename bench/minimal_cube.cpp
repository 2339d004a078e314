// The least a GLUT program does to show what the program shows: the same window, the same four
// texture objects made from "zeus.bmp" beside it (mipmaps built by the GL at upload), the same lit
// cube, spinning. Start-up is measured against it, so that what is left over is the program's own.
// Written apart from the program's code, plainly, as a first attempt would be: it reads only a
// 24-bit bottom-up uncompressed bitmap, checks nothing it can do without, and has no menu.
#include <GL/freeglut.h>
#include <GLES/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// Four corners a face, each face a triangle strip: front, back, left, right, top, bottom.
// clang-format off
const GLfloat corners[] = {
    -0.5f, -0.5f,  0.5f,    0.5f, -0.5f,  0.5f,   -0.5f,  0.5f,  0.5f,    0.5f,  0.5f,  0.5f,
    -0.5f, -0.5f, -0.5f,   -0.5f,  0.5f, -0.5f,    0.5f, -0.5f, -0.5f,    0.5f,  0.5f, -0.5f,
    -0.5f, -0.5f,  0.5f,   -0.5f,  0.5f,  0.5f,   -0.5f, -0.5f, -0.5f,   -0.5f,  0.5f, -0.5f,
     0.5f, -0.5f, -0.5f,    0.5f,  0.5f, -0.5f,    0.5f, -0.5f,  0.5f,    0.5f,  0.5f,  0.5f,
    -0.5f,  0.5f,  0.5f,    0.5f,  0.5f,  0.5f,   -0.5f,  0.5f, -0.5f,    0.5f,  0.5f, -0.5f,
    -0.5f, -0.5f,  0.5f,   -0.5f, -0.5f, -0.5f,    0.5f, -0.5f,  0.5f,    0.5f, -0.5f, -0.5f,
};
const GLfloat texCoords[] = {
    0, 0,  1, 0,  0, 1,  1, 1,
    1, 0,  1, 1,  0, 0,  0, 1,
    2, 0,  2, 2,  0, 0,  0, 2,
    2, 0,  2, 2,  0, 0,  0, 2,
    0, 0,  1, 0,  0, 1,  1, 1,
    1, 0,  1, 1,  0, 0,  0, 1,
};
const GLfloat normals[] = {
     0,  0,  1,
     0,  0, -1,
    -1,  0,  0,
     1,  0,  0,
     0,  1,  0,
     0, -1,  0,
};
// clang-format on

GLuint textures[4];
float xAngle = 0, yAngle = 0;

unsigned field(const std::vector<unsigned char>& bytes, size_t at, int size) {
    unsigned value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[at + i];
    return value;
}

// The whole file, with its rows (padded to 4 bytes, as the GL's unpacking expects) turned from
// blue, green, red into red, green, blue in place.
std::vector<unsigned char> readBitmap(const std::string& path, int& width, int& height) {
    std::vector<unsigned char> bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        unsigned char block[65536];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + n);
        std::fclose(file);
    }
    if (bytes.size() < 54 || field(bytes, 28, 2) != 24 || field(bytes, 30, 4) != 0) {
        std::fprintf(stderr, "%s: not a 24-bit uncompressed bitmap\n", path.c_str());
        std::exit(1);
    }
    width = static_cast<int>(field(bytes, 18, 4));
    height = static_cast<int>(field(bytes, 22, 4));
    const size_t offset = field(bytes, 10, 4), rowBytes = (size_t(width) * 3 + 3) / 4 * 4;
    if (width <= 0 || height <= 0 || offset + rowBytes * size_t(height) > bytes.size()) {
        std::fprintf(stderr, "%s: pixels missing\n", path.c_str());
        std::exit(1);
    }
    bytes.erase(bytes.begin(), bytes.begin() + long(offset));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) std::swap(bytes[y * rowBytes + x * 3], bytes[y * rowBytes + x * 3 + 2]);
    }
    return bytes;
}

void makeTextures(const std::string& path) {
    int width = 0, height = 0;
    const std::vector<unsigned char> pixels = readBitmap(path, width, height);
    const GLfloat minFilters[4] = {GL_NEAREST, GL_LINEAR, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST};
    glGenTextures(4, textures);
    for (int i = 0; i < 4; ++i) {
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilters[i]);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, i == 0 ? GL_NEAREST : GL_LINEAR);
        if (i == 2) glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (i == 3) glTexParameterf(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    }
    glBindTexture(GL_TEXTURE_2D, textures[0]);
}

void setUp() {
    const GLfloat ambient[4] = {0.8f, 0.8f, 0.8f, 1};
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glVertexPointer(3, GL_FLOAT, 0, corners);
    glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

void reshape(int width, int height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const float top = std::tan(22.5f / 180 * 3.14159265f), aspect = float(width) / float(height > 0 ? height : 1);
    glFrustumf(-top * aspect, top * aspect, -top, top, 1, 100);
    glMatrixMode(GL_MODELVIEW);
}

void draw() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glTranslatef(0, 0, -3);
    glRotatef(xAngle, 1, 0, 0);
    glRotatef(yAngle, 0, 1, 0);
    for (int face = 0; face < 6; ++face) {
        glNormal3f(normals[face * 3], normals[face * 3 + 1], normals[face * 3 + 2]);
        glDrawArrays(GL_TRIANGLE_STRIP, face * 4, 4);
    }
    glutSwapBuffers();
}

void spin() {
    xAngle = std::fmod(xAngle + 2, 360.0f);
    yAngle = std::fmod(yAngle + 3, 360.0f);
    glutPostRedisplay();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string self = argv[0];
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutCreateWindow("Corvalune");
    makeTextures(self.substr(0, self.rfind('/') + 1) + "zeus.bmp");
    setUp();
    glutDisplayFunc(draw);
    glutReshapeFunc(reshape);
    glutIdleFunc(spin);
    glutMainLoop();
    return 0;
}
