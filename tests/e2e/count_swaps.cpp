// Preloaded into the program (LD_PRELOAD) to record what its frame pacing decides, pass by pass of
// the toolkit's loop, so that a test checks the decisions themselves rather than how fast a loaded
// machine happens to run. It appends to the file named by COUNT_SWAPS_FILE a record of two 64-bit
// numbers in the machine's byte order, a kind and a time on the monotonic clock in nanoseconds, for
//   PASS: the idle handler is called, which starts with the wait for the frame's time (time 0);
//   READ: the first reading of the clock in that handler, when the pass's frame ends;
//   WAIT: each wait (ppoll) that follows, by the time it waits until: the clock's latest reading
//         plus the timeout;
//   SWAP: a frame presented (glXSwapBuffers), when its swap begins.
// Only the main thread counts (the GL driver's threads read the clock too). Each record is a
// single write to a file opened for appending: a reader sees whole records but maybe the last.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace {

enum Kind : uint64_t { PASS = 1, READ, WAIT, SWAP };

int record = -1;
pthread_t mainThread;
bool passStarted = false;   // a pass has begun and not yet read the clock
uint64_t latestReadNs = 0;  // the main thread's latest reading of the clock
void (*idleHandler)() = nullptr;

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int realClockGettime(clockid_t clock, timespec* time) {
    static auto real = next<int (*)(clockid_t, timespec*)>("clock_gettime");
    return real(clock, time);
}

bool recording() { return record >= 0 && pthread_equal(pthread_self(), mainThread); }

void note(Kind kind, uint64_t ns) {
    const uint64_t fields[2] = {kind, ns};
    if (::write(record, fields, sizeof fields) != sizeof fields) std::abort();
}

uint64_t toNs(const timespec& t) { return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec); }

void recordedIdle() {
    if (recording()) {
        note(PASS, 0);
        passStarted = true;
    }
    idleHandler();
}

__attribute__((constructor)) void openRecord() {
    mainThread = pthread_self();
    if (const char* path = std::getenv("COUNT_SWAPS_FILE"))
        record = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
}

}  // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* time) {
    const int result = realClockGettime(clock, time);
    if (result == 0 && clock == CLOCK_MONOTONIC && recording()) {
        latestReadNs = toNs(*time);
        if (passStarted) note(READ, latestReadNs);
        passStarted = false;
    }
    return result;
}

extern "C" int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
    static auto realPpoll = next<int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*)>("ppoll");
    if (recording()) note(WAIT, timeout ? latestReadNs + toNs(*timeout) : UINT64_MAX);
    return realPpoll(fds, count, timeout, mask);
}

extern "C" void glutIdleFunc(void (*handler)()) {
    static auto realIdleFunc = next<void (*)(void (*)())>("glutIdleFunc");
    idleHandler = handler;
    realIdleFunc(handler ? recordedIdle : nullptr);
}

extern "C" void glXSwapBuffers(void* display, unsigned long drawable) {
    static auto realSwap = next<void (*)(void*, unsigned long)>("glXSwapBuffers");
    if (recording()) {
        timespec now;
        realClockGettime(CLOCK_MONOTONIC, &now);
        note(SWAP, toNs(now));
    }
    realSwap(display, drawable);
}
