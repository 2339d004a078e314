// The contact sheet drawn in the browser by the program's own scene and texture code, through the
// web build's GL, for the web cases to compare with the desktop's picture and with the page's
// frames: sheet.html?x=20&y=55 turns every cube by those angles (default: the sheet's own).
#include "scene/scene.h"
#include "pictures/offscreen_pictures.h"

#include <GL/freeglut.h>

#include <cstdlib>

// From sheet.html: hands the sheet's RGB rows, top first, to the page.
extern "C" void sheet_drawn(const uint8_t* pixels, int width, int height);

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DEPTH);
    glutCreateWindow("Corvalune contact sheet");
    if (!initScene()) return 1;
    CubeAngles angles = SHEET_ANGLES;
    if (argc == 3) angles = {std::strtof(argv[1], nullptr), std::strtof(argv[2], nullptr)};
    const Picture sheet = renderContactSheet(angles);
    sheet_drawn(sheet.pixels.data(), sheet.width, sheet.height);
    return 0;
}
