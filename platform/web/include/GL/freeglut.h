// The toolkit's header as the program includes it, for the web build: Emscripten's GLUT has no
// freeglut.h of its own. Its menus come from the page (menu.js).
#pragma once

#include <GL/freeglut_std.h>
