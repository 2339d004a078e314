// Preloaded into the program (LD_PRELOAD) to count the frames it presents. It wraps glXSwapBuffers,
// which every presented frame passes through, and after each swap stores three 64-bit numbers in
// the machine's byte order at the start of the file named by COUNT_SWAPS_FILE: the time of the
// latest swap (CLOCK_MONOTONIC, in nanoseconds), the number of swaps so far, and the longest time
// between two swaps in nanoseconds, which a test sets to 0 where it starts to look. A test reads
// the file while the program runs; a read that falls between the stores is one frame out.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

struct Counts {
    std::atomic<uint64_t> lastSwapNs;
    std::atomic<uint64_t> swaps;
    std::atomic<uint64_t> longestGapNs;
};
Counts* counts = nullptr;

__attribute__((constructor)) void mapCounts() {
    const char* path = std::getenv("COUNT_SWAPS_FILE");
    if (!path) return;
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    if (ftruncate(fd, sizeof(Counts)) == 0) {
        void* shared = mmap(nullptr, sizeof(Counts), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (shared != MAP_FAILED) counts = static_cast<Counts*>(shared);
    }
    close(fd);
}

}  // namespace

extern "C" void glXSwapBuffers(void* display, unsigned long drawable) {
    using SwapBuffers = void (*)(void*, unsigned long);
    static SwapBuffers realSwap = reinterpret_cast<SwapBuffers>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    realSwap(display, drawable);
    if (!counts) return;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t nowNs = uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
    const uint64_t gapNs = nowNs - counts->lastSwapNs.exchange(nowNs);
    if (counts->swaps.fetch_add(1) > 0 && gapNs > counts->longestGapNs.load()) counts->longestGapNs.store(gapNs);
}
