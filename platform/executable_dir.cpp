// Finds the running executable's directory through /proc/self/exe, whatever its length.
#include "platform/platform.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

bool executableDirectory(std::string& dir, std::string& why) {
    // readlink does not say how long the target is, so grow until the answer fits with room left.
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            why = std::string("/proc/self/exe: ") + std::strerror(errno);
            return false;
        }
        if (static_cast<size_t>(length) < buffer.size()) {
            std::string path(buffer.data(), static_cast<size_t>(length));
            size_t slash = path.rfind('/');
            if (slash == std::string::npos) {
                why = "/proc/self/exe: not an absolute path: " + path;
                return false;
            }
            dir = path.substr(0, slash + 1);
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}
