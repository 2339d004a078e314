// The toolkit's header as the program includes it, for the web build: Emscripten's GLUT has no
// freeglut.h of its own. Its menus come from the page (menu.js).
#pragma once

#include <GL/freeglut_std.h>

#include <cstdarg>

// freeglut's hook for its fatal errors. On the web the page's glutCreateWindow says itself why no
// window can be had, and ends the program (platform/web/library_corvalune.js).
void glutInitErrorFunc(void (*callback)(const char* format, va_list arguments));
