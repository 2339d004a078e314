// The scene's toolkit handlers: the only places where the scene meets GLUT.
#include "scene/scene.h"

#include <GL/freeglut.h>

void drawScene() {
    renderFrame();
    glutSwapBuffers();
}

void animateScene() {
    advanceRotation();
    glutPostRedisplay();
}
