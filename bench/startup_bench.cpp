// Start-up: the time from exec to the first frame presented, the peak of the memory resident by
// then (RSS) and the shared objects loaded, for the program against two others:
// minimal_cube, the least GLUT program that makes the same texture objects and draws the same lit
// cube, and empty_window, the least GLUT program that presents a frame. Each has a private Mesa
// shader cache that is emptied before a cold run and kept for a warm one. Runs alternate, and
// each round starts with a different one. The frame_probe library takes the time at the first swap,
// and the times spent inside glTexImage2D and glutCreateMenu before it, and ends the process there.
//
//   startup_bench ROUNDS PROGRAM MINIMAL_CUBE EMPTY_WINDOW PROBE_LIBRARY
#include "bench/stats.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const int TIMEOUT_MS = 30000;

struct Run {
    const char* program;
    std::string cacheDir;
    bool cold;
};

struct Times {
    double ms = 0;        // exec to the first frame
    double uploadMs = 0;  // of which inside glTexImage2D
    double menuMs = 0;    // and inside glutCreateMenu
    double peakMb = 0;    // resident at most, in MB of 2^20 bytes
    double objects = 0;   // shared objects loaded
};

uint64_t nowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

// The times of one start, or exits the benchmark when the run fails.
Times timeRun(const Run& run, const std::string& probe, const std::string& answerFile) {
    std::error_code ignored;
    if (run.cold) std::filesystem::remove_all(run.cacheDir, ignored);
    std::filesystem::create_directories(run.cacheDir);
    std::filesystem::remove(answerFile, ignored);

    pid_t child = fork();
    if (child == 0) {
        setenv("LD_PRELOAD", probe.c_str(), 1);
        setenv("MESA_SHADER_CACHE_DIR", run.cacheDir.c_str(), 1);
        setenv("CORVALUNE_PROBE_OUT", answerFile.c_str(), 1);
        setenv("CORVALUNE_PROBE_START_NS", std::to_string(nowNs()).c_str(), 1);
        execl(run.program, run.program, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    for (int waited = 0; wait4(child, &status, WNOHANG, &usage) == 0; ++waited) {
        if (waited == TIMEOUT_MS) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            std::fprintf(stderr, "%s showed no frame in %d ms\n", run.program, TIMEOUT_MS);
            std::exit(1);
        }
        usleep(1000);
    }
    Times times;
    std::ifstream answer(answerFile);
    times.peakMb = double(usage.ru_maxrss) / 1024;
    if (!(answer >> times.ms >> times.uploadMs >> times.menuMs >> times.objects) || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended without a frame (status %d)\n", run.program, status);
        std::exit(1);
    }
    return times;
}

double medianOf(const std::vector<Times>& times, double Times::*field) {
    std::vector<double> values;
    for (const Times& t : times) values.push_back(t.*field);
    return bench::median(values);
}

// The median of the per-round ratios of two programs' times, or of another measure.
double medianRatio(const std::vector<Times>& a, const std::vector<Times>& b, double Times::*field = &Times::ms) {
    std::vector<double> ratios;
    for (size_t round = 0; round < a.size(); ++round) ratios.push_back(a[round].*field / b[round].*field);
    return bench::median(ratios);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: startup_bench ROUNDS PROGRAM MINIMAL_CUBE EMPTY_WINDOW PROBE_LIBRARY\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    const std::string probe = std::filesystem::absolute(argv[5]).string();
    std::string scratch = (std::filesystem::temp_directory_path() / "corvalune-startup-XXXXXX").string();
    if (!mkdtemp(scratch.data())) return 1;
    const std::string answerFile = scratch + "/answer";

    // Program, minimal cube, empty window: cold, then warm.
    const int PROGRAMS = 3, RUNS = 2 * PROGRAMS;
    const char* const names[PROGRAMS] = {"program", "minimal", "empty"};
    std::vector<Run> runs;
    for (bool cold : {true, false}) {
        for (int p = 0; p < PROGRAMS; ++p) {
            runs.push_back({argv[2 + p], scratch + "/" + names[p] + (cold ? "-cold" : "-warm"), cold});
        }
    }
    // Fills the warm caches, and the page cache with the programs and their libraries.
    for (const Run& run : runs) timeRun(run, probe, answerFile);

    std::vector<Times> times[RUNS];
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < RUNS; ++k) {
            const int r = (k + round) % RUNS;
            times[r].push_back(timeRun(runs[r], probe, answerFile));
        }
    }
    std::filesystem::remove_all(scratch);

    // A line for each cache, the programs' times and their ratios, and under it the parts of the
    // times spent inside glTexImage2D and glutCreateMenu.
    for (int cache = 0; cache < 2; ++cache) {
        const std::vector<Times>* t = times + cache * PROGRAMS;
        std::printf("%-12s %9.1f %13.1f %11.1f %12.2fx %10.2fx %15.2fx\n", cache == 0 ? "cold cache" : "warm cache",
                    medianOf(t[0], &Times::ms), medianOf(t[1], &Times::ms), medianOf(t[2], &Times::ms),
                    medianRatio(t[0], t[1]), medianRatio(t[0], t[2]), medianRatio(t[1], t[2]));
        std::printf("%-12s %9.1f %13.1f\n", "  in uploads", medianOf(t[0], &Times::uploadMs),
                    medianOf(t[1], &Times::uploadMs));
        std::printf("%-12s %9.1f\n", "  in the menu", medianOf(t[0], &Times::menuMs));
    }
    // Peak RSS and the objects loaded, over the cold and warm runs alike.
    std::vector<Times> all[PROGRAMS];
    for (int r = 0; r < RUNS; ++r) all[r % PROGRAMS].insert(all[r % PROGRAMS].end(), times[r].begin(), times[r].end());
    std::printf("%-12s %9.1f %13.1f %11.1f %12.2fx %10.2fx %15.2fx\n", "peak RSS, MB", medianOf(all[0], &Times::peakMb),
                medianOf(all[1], &Times::peakMb), medianOf(all[2], &Times::peakMb),
                medianRatio(all[0], all[1], &Times::peakMb), medianRatio(all[0], all[2], &Times::peakMb),
                medianRatio(all[1], all[2], &Times::peakMb));
    std::printf("%-12s %9.0f %13.0f %11.0f\n", "objects", medianOf(all[0], &Times::objects),
                medianOf(all[1], &Times::objects), medianOf(all[2], &Times::objects));
    return 0;
}
