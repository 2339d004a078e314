// Reading the program's own files: finding the directory of the executable whatever the length of
// its path, opening a regular file there without ever waiting on something else under its name,
// and reading from it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

// An open file or directory, closed when it goes; false when none could be opened. Moved, never
// copied, so that each descriptor is closed once.
struct OpenFile {
    int descriptor = -1;
    uint64_t size = 0;  // of a regular file, when it was opened

    OpenFile() = default;
    OpenFile(int descriptor, uint64_t size) : descriptor(descriptor), size(size) {}
    OpenFile(OpenFile&& other) noexcept { *this = std::move(other); }
    OpenFile& operator=(OpenFile&& other) noexcept {
        std::swap(descriptor, other.descriptor);
        std::swap(size, other.size);
        return *this;
    }
    ~OpenFile();
    explicit operator bool() const { return descriptor >= 0; }
};

// Opens the directory that holds the running executable, links resolved, however long the path to
// it: no system call is handed the whole path. `path` receives the directory with a trailing '/',
// for messages, absolute wherever the system can name it; where /proc/self/exe cannot be read (no
// /proc, or a full path longer than the system can name) or names the dynamic loader that started
// the program, it is the directory as the program was started, after the directory it was started
// from. Returns no file, saying why in `why`, when the system cannot tell.
OpenFile openExecutableDirectory(std::string& path, std::string& why);

// The same with its two sources given: the link that names the executable (/proc/self/exe; null
// where it names something else), and the name it was started by (null where the system does not
// tell), which is followed where the link cannot be read.
OpenFile openExecutableDirectoryFrom(const char* link, const char* started, std::string& path, std::string& why);

// Opens `name` for reading, relative to `directory` or, when that is null, to the working
// directory. Returns no file, saying why ("No such file or directory", "is a directory", "not a
// regular file"), when it is not a regular file that can be read; a FIFO, socket or device is
// refused without being opened, and one put under the name meanwhile is never waited on.
OpenFile openRegularFile(const OpenFile* directory, const std::string& name, std::string& why);

// Its second half, the open that follows the look at `name`: it never waits, and what it opened is
// refused unless it is a regular file, should another kind of file have taken the name since.
OpenFile openFileLookedAt(const OpenFile* directory, const std::string& name, std::string& why);

// Reads exactly `count` bytes at `offset` into `out`; false on an error or at the end of the file.
bool readFileAt(const OpenFile& file, uint64_t offset, uint8_t* out, uint64_t count);
