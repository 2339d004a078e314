// Start-up: the time from exec to the first frame presented, for the program against the least
// GLUT program that presents a frame (empty_window), each with a private Mesa shader cache that
// is emptied before a cold run and kept for a warm one. Runs alternate, and each round starts
// with a different kind. The frame_probe library takes the time at the first swap and ends the
// process there.
//
//   startup_bench ROUNDS PROGRAM EMPTY_WINDOW PROBE_LIBRARY
#include "bench/stats.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const int TIMEOUT_MS = 30000;

struct Run {
    const char* program;
    std::string cacheDir;
    bool cold;
};

uint64_t nowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

// Milliseconds from exec to the first frame, or exits the benchmark when the run fails.
double timeRun(const Run& run, const std::string& probe, const std::string& answerFile) {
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
    for (int waited = 0; waitpid(child, &status, WNOHANG) == 0; ++waited) {
        if (waited == TIMEOUT_MS) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            std::fprintf(stderr, "%s showed no frame in %d ms\n", run.program, TIMEOUT_MS);
            std::exit(1);
        }
        usleep(1000);
    }
    double ms = 0;
    std::ifstream answer(answerFile);
    if (!(answer >> ms) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended without a frame (status %d)\n", run.program, status);
        std::exit(1);
    }
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: startup_bench ROUNDS PROGRAM EMPTY_WINDOW PROBE_LIBRARY\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    const std::string probe = std::filesystem::absolute(argv[4]).string();
    std::string scratch = (std::filesystem::temp_directory_path() / "corvalune-startup-XXXXXX").string();
    if (!mkdtemp(scratch.data())) return 1;
    const std::string answerFile = scratch + "/answer";

    // Program, empty window; cold, warm.
    const Run runs[4] = {
        {argv[2], scratch + "/program-cold", true},
        {argv[3], scratch + "/empty-cold", true},
        {argv[2], scratch + "/program-warm", false},
        {argv[3], scratch + "/empty-warm", false},
    };
    // Fills the warm caches, and the page cache with both programs and their libraries.
    for (const Run& run : runs) timeRun(run, probe, answerFile);

    std::vector<double> ms[4], coldRatios, warmRatios;
    for (int round = 0; round < rounds; ++round) {
        double t[4];
        for (int k = 0; k < 4; ++k) {
            int r = (k + round) % 4;
            t[r] = timeRun(runs[r], probe, answerFile);
        }
        for (int r = 0; r < 4; ++r) ms[r].push_back(t[r]);
        coldRatios.push_back(t[0] / t[1]);
        warmRatios.push_back(t[2] / t[3]);
    }
    std::filesystem::remove_all(scratch);

    std::printf("%-13s %12.1f %12.1f %9.2fx\n", "cold cache", bench::median(ms[0]), bench::median(ms[1]),
                bench::median(coldRatios));
    std::printf("%-13s %12.1f %12.1f %9.2fx\n", "warm cache", bench::median(ms[2]), bench::median(ms[3]),
                bench::median(warmRatios));
    return 0;
}
