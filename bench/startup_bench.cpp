// Start-up: the time from exec to the first frame presented, the peak of the memory resident by
// then (RSS) and the shared objects loaded, for the program against two others:
// minimal_cube, the least GLUT program that makes the same texture objects and draws the same lit
// cube, and empty_window, the least GLUT program that presents a frame; with a 4096 x 4096
// "zeus.bmp" and with a 256 x 256 one. Every program is copied into a directory of its own for each
// size, beside a picture of that size, and has a private Mesa shader cache that is emptied before a
// cold run and kept for a warm one. Runs alternate, in a new order each round, so that none always
// follows the same one. The frame_probe library takes the time at the first swap, and the times
// spent inside glTexImage2D and glutCreateMenu before it, and ends the process there.
//
//   startup_bench ROUNDS PROBE_LIBRARY PROGRAM...      (ratios are to the first PROGRAM)
#include "bench/stats.h"
#include "testing/bitmap_writer.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const int TIMEOUT_MS = 30000;
const uint32_t SIDES[] = {4096, 256};
const bool CACHES[] = {true, false};  // cold, warm

struct Run {
    std::string program;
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
        execl(run.program.c_str(), run.program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    for (int waited = 0; wait4(child, &status, WNOHANG, &usage) == 0; ++waited) {
        if (waited == TIMEOUT_MS) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            std::fprintf(stderr, "%s showed no frame in %d ms\n", run.program.c_str(), TIMEOUT_MS);
            std::exit(1);
        }
        usleep(1000);
    }
    Times times;
    std::ifstream answer(answerFile);
    times.peakMb = double(usage.ru_maxrss) / 1024;
    if (!(answer >> times.ms >> times.uploadMs >> times.menuMs >> times.objects) || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended without a frame (status %d)\n", run.program.c_str(), status);
        std::exit(1);
    }
    return times;
}

std::vector<double> field(const std::vector<Times>& times, double Times::*member) {
    std::vector<double> values;
    for (const Times& t : times) values.push_back(t.*member);
    return values;
}

// The median of the per-round ratios of two programs' times.
double medianRatio(const std::vector<Times>& a, const std::vector<Times>& b) {
    std::vector<double> ratios;
    for (size_t round = 0; round < a.size(); ++round) ratios.push_back(a[round].ms / b[round].ms);
    return bench::median(ratios);
}

uint32_t colourOf(uint32_t x, uint32_t y) { return (x * 0x10101u) ^ (y * 0x30507u); }

// A directory for each program and size: a copy of the program (which looks for "zeus.bmp" beside
// the file it runs from, links resolved) and the picture.
std::string placeProgram(const std::string& dir, const std::string& program, const std::vector<uint8_t>& picture) {
    std::filesystem::create_directories(dir);
    const std::string copy = dir + "/" + std::filesystem::path(program).filename().string();
    std::filesystem::copy_file(program, copy);
    if (!writeFile(dir + "/zeus.bmp", picture)) {
        std::fprintf(stderr, "cannot write %s/zeus.bmp\n", dir.c_str());
        std::exit(1);
    }
    return copy;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: startup_bench ROUNDS PROBE_LIBRARY PROGRAM...\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    const std::string probe = std::filesystem::absolute(argv[2]).string();
    const std::vector<std::string> programs(argv + 3, argv + argc);
    std::string scratch = (std::filesystem::temp_directory_path() / "corvalune-startup-XXXXXX").string();
    if (!mkdtemp(scratch.data())) return 1;
    const std::string answerFile = scratch + "/answer";

    // For each size, each program, cold then warm.
    std::vector<Run> runs;
    for (uint32_t side : SIDES) {
        const std::vector<uint8_t> picture =
            writeBitmap(pictureFromBottom(side, side, colourOf), variantNamed("24-bit"));
        for (size_t p = 0; p < programs.size(); ++p) {
            const std::string dir = scratch + "/" + std::to_string(side) + "-" + std::to_string(p);
            const std::string copy = placeProgram(dir, programs[p], picture);
            for (bool cold : CACHES) runs.push_back({copy, dir + (cold ? "/cache-cold" : "/cache-warm"), cold});
        }
    }
    // Fills the warm caches, and the page cache with the programs, their libraries and the pictures.
    for (const Run& run : runs) timeRun(run, probe, answerFile);

    std::vector<std::vector<Times>> times(runs.size());
    std::vector<size_t> order(runs.size());
    std::iota(order.begin(), order.end(), 0);
    std::mt19937 shuffler(1);
    for (int round = 0; round < rounds; ++round) {
        std::shuffle(order.begin(), order.end(), shuffler);
        for (size_t r : order) times[r].push_back(timeRun(runs[r], probe, answerFile));
    }
    std::filesystem::remove_all(scratch);

    // A table for each size: a line for each program and cache, with its ratio to the first program
    // with the same cache, the parts of its time spent inside glTexImage2D and glutCreateMenu, its
    // peak RSS and the shared objects it had loaded by the first frame.
    const std::string first = std::filesystem::path(programs[0]).filename().string();
    const size_t perSide = programs.size() * std::size(CACHES);
    for (size_t s = 0; s < std::size(SIDES); ++s) {
        std::printf("\n%u x %u picture\n", SIDES[s], SIDES[s]);
        std::printf("%-34s %-5s %8s %17s %12s %11s %11s %8s %8s\n", "", "cache", "median", "range",
                    ("to " + first).c_str(), "in uploads", "in menu", "RSS, MB", "objects");
        for (size_t p = 0; p < programs.size(); ++p) {
            for (size_t c = 0; c < std::size(CACHES); ++c) {
                const std::vector<Times>& t = times[s * perSide + p * std::size(CACHES) + c];
                const std::vector<double> ms = field(t, &Times::ms);
                char range[32];
                std::snprintf(range, sizeof range, "%.1f-%.1f", *std::min_element(ms.begin(), ms.end()),
                              *std::max_element(ms.begin(), ms.end()));
                std::printf("%-34s %-5s %8.1f %17s %11.3fx %11.1f %11.1f %8.1f %8.0f\n",
                            std::filesystem::path(programs[p]).filename().c_str(), CACHES[c] ? "cold" : "warm",
                            bench::median(ms), range, medianRatio(t, times[s * perSide + c]),
                            bench::median(field(t, &Times::uploadMs)), bench::median(field(t, &Times::menuMs)),
                            bench::median(field(t, &Times::peakMb)), bench::median(field(t, &Times::objects)));
            }
        }
    }
    return 0;
}
