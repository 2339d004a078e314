// Finds the running executable's directory through /proc/self/exe, or, where that fails (no /proc
// in a sandbox or chroot, or a path longer than the kernel will name) or names the dynamic loader
// that started the program, from the name the program was started by, resolved one short lookup at
// a time.
#include "platform/files.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/auxv.h>
#include <unistd.h>

namespace {

// The kernel's own limit on the links that one lookup follows.
const int MOST_LINKS = 40;

// The target of the link `name` in `at`; false with errno set (EINVAL: not a link) when there is none.
bool readLinkAt(int at, const char* name, std::string& target) {
    // Neither a link nor /proc/self/exe can hold a path as long as PATH_MAX.
    char buffer[PATH_MAX];
    const ssize_t length = readlinkat(at, name, buffer, sizeof buffer);
    if (length < 0) return false;
    if (static_cast<size_t>(length) == sizeof buffer) {
        errno = ENAMETOOLONG;
        return false;
    }
    target.assign(buffer, static_cast<size_t>(length));
    return true;
}

OpenFile openDirectory(int at, const std::string& path, std::string& why) {
    OpenFile directory(openat(at, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC), 0);
    if (!directory) why = path + ": " + std::strerror(errno);
    return directory;
}

// The directory the program was started from, with a trailing '/', or empty where the system
// cannot name it in one call (a path longer than PATH_MAX, a directory removed since).
std::string workingDirectory() {
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer) || buffer[0] != '/') return std::string();
    const std::string directory = buffer;
    return directory.back() == '/' ? directory : directory + '/';
}

// The directory `part` (with its trailing '/') for messages, without the steps that stay where they
// are ("." and empty ones).
std::string withoutDotSteps(const std::string& part) {
    std::string kept = part[0] == '/' ? "/" : "";
    for (size_t start = 0, end; start < part.size(); start = end + 1) {
        end = part.find('/', start);
        const std::string step = part.substr(start, end - start);
        if (!step.empty() && step != ".") kept += step + '/';
    }
    return kept;
}

// execve takes no name longer than PATH_MAX, so the name the program was started by is short,
// relative to the directory it was started from, which the program has not left. Each step opens
// the directory of a short name relative to the one before, and reads the executable's name there
// as a link, until it is none. `path` is made absolute where the working directory can be named.
OpenFile openStartedDirectory(const char* started, std::string& path, std::string& why) {
    std::string name = started;
    OpenFile directory;  // none: the working directory
    path = name[0] == '/' ? std::string() : workingDirectory();
    for (int links = 0;; ++links) {
        const size_t slash = name.rfind('/');
        const std::string part = slash == std::string::npos ? "./" : name.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
        OpenFile next = openDirectory(directory ? directory.descriptor : AT_FDCWD, part, why);
        if (!next) return OpenFile();
        directory = std::move(next);
        path = name[0] == '/' ? withoutDotSteps(part) : path + withoutDotSteps(part);
        std::string target;
        if (!readLinkAt(directory.descriptor, base.c_str(), target)) {
            if (errno == EINVAL) return directory;
            why = std::string(started) + ": " + std::strerror(errno);
            return OpenFile();
        }
        if (links == MOST_LINKS) {
            why = std::string(started) + ": " + std::strerror(ELOOP);
            return OpenFile();
        }
        name = target;
    }
}

}  // namespace

OpenFile openExecutableDirectoryFrom(const char* link, const char* started, std::string& path, std::string& why) {
    std::string executable;
    if (!link || !readLinkAt(AT_FDCWD, link, executable)) {
        const std::string linkWhy = link ? std::string(link) + ": " + std::strerror(errno) + "; " : std::string();
        if (!started) {
            why = linkWhy + "the system does not say how the program was started";
            return OpenFile();
        }
        OpenFile directory = openStartedDirectory(started, path, why);
        if (!directory) why = linkWhy + why;
        return directory;
    }
    const size_t slash = executable.rfind('/');
    if (slash == std::string::npos) {
        why = std::string(link) + ": not an absolute path: " + executable;
        return OpenFile();
    }
    path = executable.substr(0, slash + 1);
    return openDirectory(AT_FDCWD, path, why);
}

OpenFile openExecutableDirectory(std::string& path, std::string& why) {
    // Started through the dynamic loader (`/lib64/ld-linux-x86-64.so.2 corvalune`), the kernel ran
    // the loader itself as the program, which then has no interpreter (AT_BASE is 0), and
    // /proc/self/exe names the loader; the loader gives AT_EXECFN the name it loaded the program by.
    // Unlike a comparison of /proc/self/exe with the program's interpreter, this needs no /proc and
    // holds whichever name or copy of the loader ran it.
    const bool throughLoader = getauxval(AT_BASE) == 0;
    return openExecutableDirectoryFrom(throughLoader ? nullptr : "/proc/self/exe",
                                       reinterpret_cast<const char*>(getauxval(AT_EXECFN)), path, why);
}
