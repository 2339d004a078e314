// The scene's toolkit handlers: the only places where the scene meets GLUT.
#include "scene/scene.h"

#include "platform/frame_pacing.h"

#include <GL/freeglut.h>

void drawScene() {
    renderFrame();
    glutSwapBuffers();
}

// Called once a pass of the toolkit's loop, right after the frame's swap: waiting here holds the
// passes to the display's refresh also while the window is hidden and nothing is drawn.
void animateScene() {
    waitForFrameTime();
    advanceRotation();
    glutPostRedisplay();
}
