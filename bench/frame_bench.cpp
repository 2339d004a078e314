// Frames per second of the program's scene in a real GLUT window, against an empty frame (clear
// and swap only) in the same window and the same run, interleaved round by round.
//
//   frame_bench WIDTH HEIGHT [FRAMES [ROUNDS]]
//
// Prints one line: the size, both medians, and the median of the per-round ratios. The window
// must stay uncovered while it runs: a covered window may skip drawing.
#include "bench/stats.h"
#include "scene/scene.h"

#include <GL/freeglut.h>
#include <GLES/gl.h>

#include <cstdlib>

namespace {

int framesDrawn = 0;

void drawSceneFrame() {
    drawScene();
    ++framesDrawn;
}

void drawEmptyFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glutSwapBuffers();
    ++framesDrawn;
}

// Runs the toolkit's loop as glutMainLoop does, a pass at a time, with `idle` after each pass
// (the program's animateScene, or a bare redisplay for the empty frame), for `frames` frames.
// Returns frames per second.
double runFrames(void (*display)(), void (*idle)(), int frames) {
    glutDisplayFunc(display);
    glutPostRedisplay();
    framesDrawn = 0;
    auto start = std::chrono::steady_clock::now();
    while (framesDrawn < frames) {
        glutMainLoopEvent();
        idle();
    }
    return frames / bench::secondsSince(start);
}

void postRedisplay() { glutPostRedisplay(); }

}  // namespace

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: frame_bench WIDTH HEIGHT [FRAMES [ROUNDS]]\n");
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    const int frames = argc > 3 ? std::atoi(argv[3]) : 2000;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 10;

    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(width, height);
    glutCreateWindow("Corvalune frame benchmark");
    if (!initScene()) return 1;
    glutReshapeFunc(reshapeScene);
    std::fprintf(stderr, "%s on %s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                 reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

    // Until the window is mapped and both kinds of frame have run once.
    runFrames(drawSceneFrame, animateScene, 50);
    runFrames(drawEmptyFrame, postRedisplay, 50);

    std::vector<double> scene, empty, ratios;
    for (int round = 0; round < rounds; ++round) {
        const int perRound = frames / rounds;
        double s, e;
        if (round % 2 == 0) {
            s = runFrames(drawSceneFrame, animateScene, perRound);
            e = runFrames(drawEmptyFrame, postRedisplay, perRound);
        } else {
            e = runFrames(drawEmptyFrame, postRedisplay, perRound);
            s = runFrames(drawSceneFrame, animateScene, perRound);
        }
        scene.push_back(s);
        empty.push_back(e);
        ratios.push_back(s / e);
    }
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", width, height);
    std::printf("%-11s %14.0f %14.0f %10.2fx\n", size, bench::median(scene), bench::median(empty),
                bench::median(ratios));
    return 0;
}
