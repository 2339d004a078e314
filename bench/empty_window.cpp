// The least a GLUT program can do to show a frame: the same display mode and window as the
// program, and a display handler that clears and swaps. Start-up is measured against it.
#include <GL/freeglut.h>
#include <GLES/gl.h>

namespace {

void clearAndSwap() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glutSwapBuffers();
}

}  // namespace

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutCreateWindow("Corvalune");
    glutDisplayFunc(clearAndSwap);
    glutMainLoop();
    return 0;
}
