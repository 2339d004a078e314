// The file side of the bitmap reader: opens the file, hands its leading bytes to the header
// parser, and reads the pixel data straight into the buffer that is uploaded.
#include "textures/bitmap_file.h"

#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/stat.h>

namespace {

const char* const MESSAGE_NOT_FOUND = "Can't Find Bitmap";
const char* const MESSAGE_BAD_FILE = "Incorrect texture type";
const char* const MESSAGE_NO_MEMORY = "Out of Memory";

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Reads exactly `count` bytes at `offset`; false on a failed seek or a short read.
bool readAt(FILE* file, uint64_t offset, uint8_t* out, uint64_t count) {
    if (offset > static_cast<uint64_t>(INT64_MAX) || fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0)
        return false;
    return std::fread(out, 1, count, file) == count;
}

RgbImage fail(const char* message, const std::string& detail) {
    showError(message, detail);
    return RgbImage();
}

}  // namespace

RgbImage loadBitmapFile(const std::string& path) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return fail(MESSAGE_NOT_FOUND, path + ": " + std::strerror(errno));

    struct stat status;
    if (fstat(fileno(file.get()), &status) != 0) return fail(MESSAGE_NOT_FOUND, path + ": " + std::strerror(errno));
    if (!S_ISREG(status.st_mode)) {
        return fail(MESSAGE_NOT_FOUND, path + (S_ISDIR(status.st_mode) ? ": is a directory" : ": not a regular file"));
    }
    const uint64_t fileSize = static_cast<uint64_t>(status.st_size);

    uint8_t head[BITMAP_HEAD_LIMIT];
    const size_t headSize = fileSize < sizeof head ? static_cast<size_t>(fileSize) : sizeof head;
    if (!readAt(file.get(), 0, head, headSize)) return fail(MESSAGE_BAD_FILE, path + ": cannot read its headers");

    BitmapLayout layout;
    std::string why;
    if (!parseBitmapHeader(head, headSize, fileSize, layout, why)) return fail(MESSAGE_BAD_FILE, path + ": " + why);

    RgbImage image;
    image.pixels.reset(new (std::nothrow) uint8_t[layout.imageSize]);
    if (!image.pixels) {
        return fail(MESSAGE_NO_MEMORY, path + ": cannot allocate " + groupedNumber(layout.imageSize) + " bytes");
    }
    // The common case reads into the upload buffer itself; the others go through a buffer in the
    // file's own layout (other bit counts, top-down rows, RLE), which convertPixels turns into rows.
    std::unique_ptr<uint8_t[]> raw;
    uint8_t* data = image.pixels.get();
    if (!layout.inPlace) {
        raw.reset(new (std::nothrow) uint8_t[layout.dataSize]);
        if (!raw) {
            return fail(MESSAGE_NO_MEMORY, path + ": cannot allocate " + groupedNumber(layout.dataSize) + " bytes");
        }
        data = raw.get();
    }
    if (!readAt(file.get(), layout.dataOffset, data, layout.dataSize)) {
        return fail(MESSAGE_BAD_FILE, path + ": the pixel data cannot be read");
    }
    if (!convertPixels(layout, data, image.pixels.get(), why)) return fail(MESSAGE_BAD_FILE, path + ": " + why);

    image.width = layout.width;
    image.height = layout.height;
    image.rowStride = layout.rowStride;
    return image;
}

RgbImage loadBitmap(const char* fileName) {
    std::string dir;
    std::string why;
    if (!executableDirectory(dir, why)) return fail(MESSAGE_NOT_FOUND, "cannot find the program's directory: " + why);
    return loadBitmapFile(dir + fileName);
}
