// Files on Linux: descriptors, *at calls relative to an open directory, and pread.
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

OpenFile::~OpenFile() {
    if (descriptor >= 0) close(descriptor);
}

namespace {

OpenFile noFileBecause(std::string& why, const char* reason) {
    why = reason;
    return OpenFile();
}

int descriptorOf(const OpenFile* directory) { return directory ? directory->descriptor : AT_FDCWD; }

// Why a file of `mode` is not read, or null when it is a regular file.
const char* notRegular(mode_t mode) {
    if (S_ISREG(mode)) return nullptr;
    return S_ISDIR(mode) ? "is a directory" : "not a regular file";
}

}  // namespace

OpenFile openRegularFile(const OpenFile* directory, const std::string& name, std::string& why) {
    // Looked at before it is opened: opening a FIFO waits for a writer, a socket cannot be opened,
    // and opening a device can set it going.
    struct stat status;
    if (fstatat(descriptorOf(directory), name.c_str(), &status, 0) != 0)
        return noFileBecause(why, std::strerror(errno));
    if (const char* reason = notRegular(status.st_mode)) return noFileBecause(why, reason);
    return openFileLookedAt(directory, name, why);
}

OpenFile openFileLookedAt(const OpenFile* directory, const std::string& name, std::string& why) {
    // Without waiting, should something else have been put under the name meanwhile.
    OpenFile file(openat(descriptorOf(directory), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC), 0);
    struct stat status;
    if (!file || fstat(file.descriptor, &status) != 0) return noFileBecause(why, std::strerror(errno));
    if (const char* reason = notRegular(status.st_mode)) return noFileBecause(why, reason);
    file.size = static_cast<uint64_t>(status.st_size);
    return file;
}

bool readFileAt(const OpenFile& file, uint64_t offset, uint8_t* out, uint64_t count) {
    while (count > 0) {
        if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
        // No more than one call can return, which on a 32-bit system is less than a count may be.
        const size_t most = static_cast<size_t>(std::min<uint64_t>(count, SSIZE_MAX));
        const ssize_t got = pread(file.descriptor, out, most, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        offset += static_cast<uint64_t>(got);
        count -= static_cast<uint64_t>(got);
    }
    return true;
}
