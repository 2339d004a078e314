// Files on the web: the program's directory is the page's own URL directory, and the one file in
// it that the program reads was fetched by the page before the program started (page.js), so
// that the reader takes its bytes synchronously, as it does from a file.
#include "platform/files.h"

#include <cstdlib>

// From the page's library (library_corvalune.js).
extern "C" {
char* corvalune_page_directory();                             // with its trailing '/', malloc'ed
double corvalune_fetched_size(const char* name, char** why);  // -1, with why (malloc'ed), when missing
void corvalune_copy_fetched(double offset, uint8_t* out, double count);
}

namespace {

const int DIRECTORY = 0;
const int FETCHED_FILE = 1;

std::string takeString(char* text) {
    std::string copy = text;
    std::free(text);
    return copy;
}

}  // namespace

OpenFile::~OpenFile() {}

OpenFile openExecutableDirectory(std::string& path, std::string&) {
    path = takeString(corvalune_page_directory());
    return OpenFile(DIRECTORY, 0);
}

OpenFile openRegularFile(const OpenFile*, const std::string& name, std::string& why) {
    char* reason = nullptr;
    const double size = corvalune_fetched_size(name.c_str(), &reason);
    if (size < 0) {
        why = takeString(reason);
        return OpenFile();
    }
    return OpenFile(FETCHED_FILE, static_cast<uint64_t>(size));
}

bool readFileAt(const OpenFile& file, uint64_t offset, uint8_t* out, uint64_t count) {
    if (file.descriptor != FETCHED_FILE || offset > file.size || count > file.size - offset) return false;
    corvalune_copy_fetched(static_cast<double>(offset), out, static_cast<double>(count));
    return true;
}
