// Preloaded into a GLUT program (LD_PRELOAD) to measure it from outside without changing it. It
// wraps glXSwapBuffers, which every presented frame passes through, glTexImage2D, glutCreateMenu
// and the heap's allocation functions, and answers one of three questions, chosen by the environment:
//
//   CORVALUNE_PROBE_START_NS=T   how long from T (CLOCK_MONOTONIC, taken just before exec) until
//                                the first frame has reached the X server, how much of that was
//                                spent inside glTexImage2D and inside glutCreateMenu, and how many
//                                shared objects are loaded by then; the process then ends.
//   CORVALUNE_PROBE_FRAMES=N     how long N frames take after the first K (default 10), the
//   CORVALUNE_PROBE_WARMUP=K     processor time that the process (all its threads) spends on
//                                them, and how many allocations they make, by the object that
//                                called the allocator: the program's executable or each library;
//                                the process then ends.
//   CORVALUNE_PROBE_SIZE=1       the size of the window that the first frame is drawn in, its
//                                width and height in pixels (0 0 if X says none); the process
//                                then ends.
//
// The answer goes to the file CORVALUNE_PROBE_OUT (standard error without it) as one line: the
// three times in milliseconds and the objects; or the frames, the seconds, the processor seconds, the allocations from
// the executable, those from libraries, and then each library that allocated with its count.
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <link.h>
#include <new>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

// The loaded objects' code, as found when counting starts; the first is the executable.
struct CodeRange {
    uintptr_t start = 0;
    uintptr_t end = 0;
    const char* name = "";
    std::atomic<uint64_t> allocations{0};
};
const int MAX_OBJECTS = 128;
CodeRange objects[MAX_OBJECTS];
int objectCount = 0;
std::atomic<uint64_t> unplacedAllocations{0};  // callers in no object's code, such as JIT code

std::atomic<bool> counting{false};

bool sizeOnly = false;
uint64_t startNs = 0;
uint64_t framesToCount = 0;
uint64_t warmupFrames = 10;
uint64_t swaps = 0;
uint64_t uploadNs = 0;     // inside glTexImage2D
uint64_t menuNs = 0;       // inside glutCreateMenu
uint64_t countFromNs = 0;  // when the counted frames began
double countFromCpu = 0;

using SwapBuffers = void (*)(void*, unsigned long);
using Sync = int (*)(void*, int);
using TexImage2D = void (*)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*);
using CreateMenu = int (*)(void (*)(int));
using GetGeometry = int (*)(void*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*, unsigned*,
                            unsigned*);

void count(void* caller) {
    if (!counting.load(std::memory_order_relaxed)) return;
    const uintptr_t at = reinterpret_cast<uintptr_t>(caller);
    for (int i = 0; i < objectCount; ++i) {
        if (at >= objects[i].start && at < objects[i].end) {
            objects[i].allocations.fetch_add(1, std::memory_order_relaxed);
            return;
        }
    }
    unplacedAllocations.fetch_add(1, std::memory_order_relaxed);
}

int addObject(dl_phdr_info* info, size_t, void*) {
    if (objectCount == MAX_OBJECTS) return 1;
    CodeRange& range = objects[objectCount];
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
        const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        if (range.start == 0 || start < range.start) range.start = start;
        if (start + segment.p_memsz > range.end) range.end = start + segment.p_memsz;
    }
    if (range.end == 0) return 0;
    const char* slash = std::strrchr(info->dlpi_name, '/');
    range.name = slash ? slash + 1 : info->dlpi_name;
    ++objectCount;
    return 0;
}

uint64_t envNumber(const char* name, uint64_t otherwise) {
    const char* value = std::getenv(name);
    return value && *value ? std::strtoull(value, nullptr, 10) : otherwise;
}

__attribute__((constructor)) void startProbe() {
    sizeOnly = envNumber("CORVALUNE_PROBE_SIZE", 0) != 0;
    startNs = envNumber("CORVALUNE_PROBE_START_NS", 0);
    framesToCount = envNumber("CORVALUNE_PROBE_FRAMES", 0);
    warmupFrames = envNumber("CORVALUNE_PROBE_WARMUP", warmupFrames);
}

uint64_t nowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

// Seconds of processor time used by all the process's threads so far.
double cpuSeconds() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const timeval& u = usage.ru_utime;
    const timeval& k = usage.ru_stime;
    return double(u.tv_sec + k.tv_sec) + double(u.tv_usec + k.tv_usec) / 1e6;
}

[[noreturn]] void answer(const std::string& line) {
    const char* path = std::getenv("CORVALUNE_PROBE_OUT");
    FILE* out = path ? std::fopen(path, "a") : nullptr;
    std::fprintf(out ? out : stderr, "%s\n", line.c_str());
    if (out) std::fclose(out);
    _exit(0);
}

std::string allocationCounts() {
    uint64_t libraries = unplacedAllocations;
    std::string each;
    for (int i = 1; i < objectCount; ++i) {
        const uint64_t n = objects[i].allocations;
        libraries += n;
        if (n > 0) each += std::string(" ") + objects[i].name + "=" + std::to_string(n);
    }
    if (unplacedAllocations > 0) each += " (outside any object)=" + std::to_string(unplacedAllocations);
    char times[64];
    std::snprintf(times, sizeof times, " %.3f %.3f ", double(nowNs() - countFromNs) / 1e9, cpuSeconds() - countFromCpu);
    return std::to_string(framesToCount) + times + std::to_string(objects[0].allocations) + " " +
           std::to_string(libraries) + each;
}

}  // namespace

extern "C" void glXSwapBuffers(void* display, unsigned long drawable) {
    static SwapBuffers realSwap = reinterpret_cast<SwapBuffers>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    static Sync sync = reinterpret_cast<Sync>(dlsym(RTLD_DEFAULT, "XSync"));
    realSwap(display, drawable);
    ++swaps;
    if (sizeOnly) {
        static GetGeometry geometry = reinterpret_cast<GetGeometry>(dlsym(RTLD_DEFAULT, "XGetGeometry"));
        unsigned long root = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        if (geometry) geometry(display, drawable, &root, &x, &y, &width, &height, &border, &depth);
        answer(std::to_string(width) + " " + std::to_string(height));
    }
    if (startNs != 0) {
        // The frame counts as presented once the server has taken the image.
        if (sync) sync(display, 0);
        const double ms = double(nowNs() - startNs) / 1e6;
        int loaded = 0;  // the executable, the libraries, the vDSO and the probe
        dl_iterate_phdr([](dl_phdr_info*, size_t, void* n) { return ++*static_cast<int*>(n), 0; }, &loaded);
        char line[128];
        std::snprintf(line, sizeof line, "%.3f %.3f %.3f %d", ms, double(uploadNs) / 1e6, double(menuNs) / 1e6, loaded);
        answer(line);
    }
    if (framesToCount == 0) return;
    if (swaps == warmupFrames) {
        // Libraries loaded by now are all those that the frames use.
        dl_iterate_phdr(addObject, nullptr);
        counting = true;
        countFromNs = nowNs();
        countFromCpu = cpuSeconds();
    }
    if (swaps == warmupFrames + framesToCount) {
        counting = false;
        answer(allocationCounts());
    }
}

extern "C" void glTexImage2D(unsigned target, int level, int internalFormat, int width, int height, int border,
                             unsigned format, unsigned type, const void* pixels) {
    static TexImage2D realTexImage = reinterpret_cast<TexImage2D>(dlsym(RTLD_NEXT, "glTexImage2D"));
    const uint64_t start = nowNs();
    realTexImage(target, level, internalFormat, width, height, border, format, type, pixels);
    uploadNs += nowNs() - start;
}

extern "C" int glutCreateMenu(void (*onChoice)(int)) {
    static CreateMenu realCreateMenu = reinterpret_cast<CreateMenu>(dlsym(RTLD_NEXT, "glutCreateMenu"));
    const uint64_t start = nowNs();
    const int menu = realCreateMenu(onChoice);
    menuNs += nowNs() - start;
    return menu;
}

// Every way in to the heap; each counts its caller once and hands over to the C library.
extern "C" {

void* malloc(size_t size) {
    count(__builtin_return_address(0));
    return __libc_malloc(size);
}

void* calloc(size_t n, size_t size) {
    count(__builtin_return_address(0));
    return __libc_calloc(n, size);
}

void* realloc(void* p, size_t size) {
    count(__builtin_return_address(0));
    return __libc_realloc(p, size);
}

void* memalign(size_t alignment, size_t size) {
    count(__builtin_return_address(0));
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    count(__builtin_return_address(0));
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    count(__builtin_return_address(0));
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}

void* valloc(size_t size) {
    count(__builtin_return_address(0));
    return __libc_memalign(sysconf(_SC_PAGESIZE), size);
}

}  // extern "C"

namespace {

void* newBlock(size_t size, void* caller) {
    count(caller);
    void* p = __libc_malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void* newAlignedBlock(size_t size, std::align_val_t alignment, void* caller) {
    count(caller);
    void* p = __libc_memalign(static_cast<size_t>(alignment), size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

void* operator new(size_t size) { return newBlock(size, __builtin_return_address(0)); }
void* operator new[](size_t size) { return newBlock(size, __builtin_return_address(0)); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    count(__builtin_return_address(0));
    return __libc_malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    count(__builtin_return_address(0));
    return __libc_malloc(size ? size : 1);
}
void* operator new(size_t size, std::align_val_t alignment) {
    return newAlignedBlock(size, alignment, __builtin_return_address(0));
}
void* operator new[](size_t size, std::align_val_t alignment) {
    return newAlignedBlock(size, alignment, __builtin_return_address(0));
}
