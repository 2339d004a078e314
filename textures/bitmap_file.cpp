// The file side of the bitmap reader: opens the file, hands its leading bytes to the header
// parser, and reads the pixel data straight into the buffer that is uploaded.
#include "textures/bitmap_file.h"

#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const MESSAGE_NOT_FOUND = "Can't Find Bitmap";
const char* const MESSAGE_BAD_FILE = "Incorrect texture type";
const char* const MESSAGE_NO_MEMORY = "Out of Memory";

// Small enough that a slice just read is still in a core's cache (L2 holds 512 KB or more on
// current processors) when it is exchanged, large enough that the reads cost few system calls.
const uint64_t IN_PLACE_SLICE_BYTES = 512 * 1024;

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

// Reads exactly `count` bytes at `offset` of the file open as `fd`, straight into `out` without
// the stream's buffer; false on an error or the end of the file.
bool readFully(int fd, uint64_t offset, uint8_t* out, uint64_t count) {
    while (count > 0) {
        if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
        const ssize_t got = pread(fd, out, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        offset += static_cast<uint64_t>(got);
        count -= static_cast<uint64_t>(got);
    }
    return true;
}

// A buffer of many megabytes comes fresh from the system, and faulting it in page by page costs
// more than reading the file into it; asking for huge pages before the first write cuts the faults
// several hundredfold. Only whole huge pages inside the buffer are asked for, and the advice is a
// hint: where it is refused nothing changes.
void adviseHugePages(uint8_t* buffer, uint64_t size) {
#ifdef MADV_HUGEPAGE
    const uintptr_t HUGE_PAGE = uintptr_t(2) << 20;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(buffer) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(buffer) + size) & ~(HUGE_PAGE - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)buffer, (void)size;
#endif
}

// Reads rows that already have the converted layout into `rows`, a slice at a time, and exchanges
// red and blue in each slice while it is still in the cache: a second pass over a whole image
// larger than the cache would fetch it all from memory again.
bool readRowsInPlace(FILE* file, const BitmapLayout& layout, uint8_t* rows) {
    adviseHugePages(rows, layout.imageSize);
    const uint64_t sliceRows = std::max<uint64_t>(1, IN_PLACE_SLICE_BYTES / layout.rowStride);
    for (uint32_t y = 0; y < layout.height;) {
        const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(sliceRows, layout.height - y));
        uint8_t* slice = rows + y * layout.rowStride;
        if (!readFully(fileno(file), layout.dataOffset + y * layout.rowStride, slice, count * layout.rowStride)) {
            return false;
        }
        swapRedBlue(slice, layout.width, count, layout.rowStride);
        y += count;
    }
    return true;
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
    if (layout.inPlace) {
        if (!readRowsInPlace(file.get(), layout, image.pixels.get())) {
            return fail(MESSAGE_BAD_FILE, path + ": the pixel data cannot be read");
        }
    } else {
        std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[layout.dataSize]);
        if (!raw) {
            return fail(MESSAGE_NO_MEMORY, path + ": cannot allocate " + groupedNumber(layout.dataSize) + " bytes");
        }
        if (!readAt(file.get(), layout.dataOffset, raw.get(), layout.dataSize)) {
            return fail(MESSAGE_BAD_FILE, path + ": the pixel data cannot be read");
        }
        if (!convertPixels(layout, raw.get(), image.pixels.get(), why)) {
            return fail(MESSAGE_BAD_FILE, path + ": " + why);
        }
    }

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
