// Descriptors 0, 1 and 2 as a parent may hand them over: closed, or a pipe that no one reads.
#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool openStandardStreams() {
    // A write to a pipe whose reader has gone (`corvalune 2>&1 | head -1`) fails with EPIPE
    // instead of ending the program, which still has its boxes to show.
    std::signal(SIGPIPE, SIG_IGN);
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // Every descriptor below `fd` is open by now, so open() gives `fd` itself.
        if (open("/dev/null", O_RDWR) != fd) {
            // Standard error reaches no one if it is the closed one, and nothing else is open yet.
            std::fprintf(stderr, "corvalune: descriptor %d is closed and /dev/null cannot take its place: %s\n", fd,
                         std::strerror(errno));
            return false;
        }
    }
    return true;
}
