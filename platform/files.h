// Reading the program's own files: finding the directory of the executable whatever the length of
// its path, opening a regular file there without ever waiting on something else under its name,
// and reading it into memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// An open file or directory; closed when its handle goes.
struct OpenFile;
struct CloseFile {
    void operator()(OpenFile* file) const;
};
using FileHandle = std::unique_ptr<OpenFile, CloseFile>;

// Opens the directory that holds the running executable, links resolved, however long the path to
// it: no system call is handed the whole path. `path` receives the directory with a trailing '/',
// for messages; where /proc/self/exe cannot be read (no /proc, or a full path longer than the
// system can name), it is the directory as the program was started, relative to the directory it
// was started from. Returns null, saying why in `why`, when the system cannot tell.
FileHandle openExecutableDirectory(std::string& path, std::string& why);

// The same with its two sources given: the link that names the executable (/proc/self/exe), and
// the name it was started by (null where the system does not tell), which is followed where the
// link cannot be read.
FileHandle openExecutableDirectoryFrom(const char* link, const char* started, std::string& path, std::string& why);

// Opens `name` for reading, relative to `directory` or, when that is null, to the working
// directory. Returns null, saying why ("No such file or directory", "is a directory", "not a
// regular file"), when it is not a regular file that can be read; a FIFO, socket or device is
// refused without being opened, and one put under the name meanwhile is never waited on.
FileHandle openRegularFile(const OpenFile* directory, const std::string& name, std::string& why);

// The size of an open regular file, as it was when opened.
uint64_t fileSize(const OpenFile& file);

// Reads exactly `count` bytes at `offset` into `out`; false on an error or at the end of the file.
bool readFileAt(const OpenFile& file, uint64_t offset, uint8_t* out, uint64_t count);
