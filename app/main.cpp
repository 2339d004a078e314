// Corvalune: a lit, textured cube spinning about two axes, with a popup menu on the left button
// that steps through four texture filter and wrap settings, switches lighting, or quits.
#include "app/commands.h"
#include "platform/frame_pacing.h"
#include "platform/menu_button_events.h"
#include "platform/platform.h"
#include "scene/scene.h"

#include <GL/freeglut.h>

namespace {

struct MenuEntry {
    const char* label;
    MenuChoice value;
};

// Top to bottom, as the menu shows them.
// clang-format off
const MenuEntry MENU_ENTRIES[] = {
    {"Change Filter",   MENU_CHANGE_FILTER},
    {"Toggle Lighting", MENU_TOGGLE_LIGHTING},
    {"Quit",            MENU_QUIT},
};
// clang-format on

}  // namespace

int main(int argc, char** argv) {
    if (!openStandardStreams()) return 1;
    noteToolkitArguments(argc, argv);
    glutInitErrorFunc(endOnToolkitError);
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutCreateWindow("Corvalune");
    // Black while the picture loads and any box says why it failed, not what lay where the window
    // opened.
    glClear(GL_COLOR_BUFFER_BIT);
    glutSwapBuffers();
    mendMenuButtonEvents();
    if (!initScene()) return 1;
    startFramePacing();

    glutDisplayFunc(drawScene);
    glutReshapeFunc(reshapeScene);
    glutSpecialFunc(onSpecialKey);
    glutIdleFunc(animateScene);

    glutCreateMenu(onMenuChoice);
    for (const MenuEntry& entry : MENU_ENTRIES) glutAddMenuEntry(entry.label, entry.value);
    glutAttachMenu(GLUT_LEFT_BUTTON);

    glutMainLoop();
    return 0;
}
