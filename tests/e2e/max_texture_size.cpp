// Prints GL_MAX_TEXTURE_SIZE as a window like the program's sees it: the same display mode through
// freeglut, on the X display in $DISPLAY. The window's GL is not the tests' offscreen one, and its
// limit may differ.
#include <GL/freeglut.h>

#include <cstdio>

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutCreateWindow("max_texture_size");
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    std::printf("%d\n", side);
    return side > 0 ? 0 : 1;
}
