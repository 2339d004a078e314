// Writes the sample picture in every layout that the reader accepts into a directory, as seeds for
// the fuzzer: write_bitmap_seeds DIRECTORY.
#include "testing/bitmap_writer.h"

#include <cctype>
#include <cstdio>

namespace {

// "32-bit, 124-byte header" becomes "32-bit-124-byte-header".
std::string fileName(const char* variantName) {
    std::string name;
    for (const char* p = variantName; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) {
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        } else if (!name.empty() && name.back() != '-') {
            name += '-';
        }
    }
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    for (const BitmapVariant& variant : ACCEPTED_VARIANTS) {
        const std::string path = std::string(argv[1]) + "/seed-" + fileName(variant.name) + ".bmp";
        if (!writeFile(path, writeBitmap(samplePicture(variant), variant))) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
