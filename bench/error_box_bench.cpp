// The error box: the time from the program's exec to its first box shown (mapped, on a display
// without a window manager), for each PROGRAM, a copy of the program beside its own error box and
// no picture. Runs alternate, in a new order each round; each run ends the program and its box.
//
//   error_box_bench ROUNDS PROGRAM...      (ratios: the median of each round's ratio to the first PROGRAM)
#include "bench/stats.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const int TIMEOUT_MS = 30000;

double nowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

bool titled(Display* display, Window window, const char* title) {
    char* name = nullptr;
    const bool same = XFetchName(display, window, &name) && name && std::strcmp(name, title) == 0;
    if (name) XFree(name);
    return same;
}

// Milliseconds from exec to the map of a top-level window titled "Error"; exits when there is none.
double timeRun(Display* display, const std::string& program) {
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);
    const double start = nowMs();
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);  // the program and its box, ended together
        // What the program says of the missing picture is not for the table.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    double shown = -1;
    while (shown < 0) {
        if (nowMs() - start > TIMEOUT_MS) break;
        if (!XPending(display)) {
            // Wait for the server's next event, or a tenth of a second.
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(ConnectionNumber(display), &readable);
            timeval tenth = {0, 100000};
            select(ConnectionNumber(display) + 1, &readable, nullptr, nullptr, &tenth);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && titled(display, event.xmap.window, "Error")) shown = nowMs() - start;
    }
    kill(-child, SIGKILL);
    waitpid(child, nullptr, 0);
    XSelectInput(display, DefaultRootWindow(display), NoEventMask);
    if (shown < 0) {
        std::fprintf(stderr, "error_box_bench: %s showed no box in %d ms\n", program.c_str(), TIMEOUT_MS);
        std::exit(1);
    }
    return shown;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: error_box_bench ROUNDS PROGRAM...\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    const std::vector<std::string> programs(argv + 2, argv + argc);
    Display* display = XOpenDisplay(nullptr);
    if (!display || rounds < 1) {
        std::fprintf(stderr, "error_box_bench: no display, or no rounds\n");
        return 2;
    }
    std::vector<std::vector<double>> times(programs.size());
    std::vector<size_t> order(programs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::mt19937 shuffle(1);
    for (size_t i = 0; i < programs.size(); ++i) timeRun(display, programs[i]);  // caches warmed
    for (int round = 0; round < rounds; ++round) {
        std::shuffle(order.begin(), order.end(), shuffle);
        for (size_t i : order) times[i].push_back(timeRun(display, programs[i]));
    }
    std::printf(
        "From exec to the first error box shown (mapped), warm caches, %d rounds: median (range), and the\n"
        "median of each round's ratio to the first\n",
        rounds);
    for (size_t i = 0; i < programs.size(); ++i) {
        std::vector<double> ratios;
        for (int round = 0; round < rounds; ++round) ratios.push_back(times[i][round] / times[0][round]);
        std::printf("  %8.1f ms (%.1f to %.1f)  %5.2fx  %s\n", bench::median(times[i]),
                    *std::min_element(times[i].begin(), times[i].end()),
                    *std::max_element(times[i].begin(), times[i].end()), bench::median(ratios), programs[i].c_str());
    }
    XCloseDisplay(display);
    return 0;
}
