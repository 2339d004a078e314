// The two user commands. Quitting ends the process at once with status 0; nothing is torn down.
// GLUT's header only for its key codes: the commands make no toolkit call and no GL call of their
// own; the scene's and the texture set's operations that they call make theirs on the current context.
#include "app/commands.h"

#include "scene/scene.h"
#include "textures/texture_set.h"

#include <GL/freeglut.h>

#include <cstdlib>

void onMenuChoice(int value) {
    switch (value) {
    case MENU_QUIT:
        std::exit(0);
    case MENU_TOGGLE_LIGHTING:
        toggleLighting();
        break;
    case MENU_CHANGE_FILTER:
        selectNextFilter();
        break;
    default:
        break;
    }
}

void onSpecialKey(int key, int, int) {
    if (key == GLUT_KEY_UP) std::exit(0);
}
