/*
 * Gives the tests one scratch directory per process, made at first use and deleted at normal exit,
 * and counts open descriptors.
 */
#include "testing/fixtures.h"

#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <stdexcept>

namespace {

struct ScratchDirectory {
    std::string path;
    ScratchDirectory() {
        // mkdtemp overwrites the six X's in place, so they must stay last.
        std::string pattern = (std::filesystem::temp_directory_path() / "corvalune-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~ScratchDirectory() {
        // With an error code, a failed removal doesn't throw out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

std::string scratchDirectory() {
    static ScratchDirectory directory;
    return directory.path;
}

std::string writeScratchFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = scratchDirectory() + "/" + name;
    if (!writeFile(path, bytes)) throw std::runtime_error("cannot write " + path);
    return path;
}

int openFileCount() {
    int count = 0;
    // The listing's own descriptor is counted too, equally in every call, so compare two counts.
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
    return count;
}
