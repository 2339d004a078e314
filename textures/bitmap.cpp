// Reading a bitmap from its source: the headers, one allocation for the image, and its pixels,
// read in place where they need only their red and blue exchanged, and converted otherwise; and
// the red/blue exchange.
#include "textures/bitmap_layout.h"

#include "textures/numbers.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {

BitmapResult failed(BitmapResult result, std::string& why, const std::string& reason) {
    why = reason;
    return result;
}

std::unique_ptr<uint8_t[]> allocate(size_t size, std::string& why) {
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]);
    if (!buffer) why = "cannot allocate " + groupedNumber(size) + " bytes";
    return buffer;
}

// Rows that already have the converted layout go straight into `rows`, where their red and blue are
// exchanged.
BitmapResult readInPlace(const BitmapSource& source, const BitmapLayout& layout, uint8_t* rows, std::string& why) {
    if (!source.read(source.file, layout.dataOffset, rows, layout.imageSize)) {
        return failed(BitmapResult::Malformed, why, CANNOT_READ_PIXELS);
    }
    swapRedBlue(rows, layout.width, layout.height, layout.rowStride);
    return BitmapResult::Ok;
}

// Every other layout: RLE data a slice at a time; the rest as the file holds it, then converted
// into `rgb`.
BitmapResult readAndConvert(const BitmapSource& source, const BitmapLayout& layout, uint8_t* rgb, std::string& why) {
    if (isRle(layout.encoding)) return decodeRle(source, layout, rgb, why) ? BitmapResult::Ok : BitmapResult::Malformed;
    std::unique_ptr<uint8_t[]> data = allocate(static_cast<size_t>(layout.dataSize), why);
    if (!data) return BitmapResult::OutOfMemory;
    if (!source.read(source.file, layout.dataOffset, data.get(), layout.dataSize)) {
        return failed(BitmapResult::Malformed, why, CANNOT_READ_PIXELS);
    }
    return convertPixels(layout, data.get(), rgb, why) ? BitmapResult::Ok : BitmapResult::Malformed;
}

// A whole file in memory.
struct Memory {
    const uint8_t* bytes;
    size_t size;
};

bool readMemory(const void* file, uint64_t offset, uint8_t* out, uint64_t count) {
    const Memory& memory = *static_cast<const Memory*>(file);
    if (offset > memory.size || count > memory.size - offset) return false;
    if (count > 0) std::memcpy(out, memory.bytes + offset, count);
    return true;
}

}  // namespace

const char* const CANNOT_READ_PIXELS = "the pixel data cannot be read";

BitmapResult readBitmap(const BitmapSource& source, uint32_t largestSide, RgbImage& image, std::string& why) {
    uint8_t head[BITMAP_HEAD_LIMIT];
    const size_t headSize = static_cast<size_t>(std::min<uint64_t>(source.fileSize, sizeof head));
    if (!source.read(source.file, 0, head, headSize))
        return failed(BitmapResult::Malformed, why, "cannot read its headers");
    BitmapLayout layout;
    if (!parseBitmapHeader(head, headSize, source.fileSize, layout, why, largestSide)) return BitmapResult::Malformed;

    std::unique_ptr<uint8_t[]> pixels = allocate(static_cast<size_t>(layout.imageSize), why);
    if (!pixels) return BitmapResult::OutOfMemory;
    const BitmapResult result = layout.inPlace ? readInPlace(source, layout, pixels.get(), why)
                                               : readAndConvert(source, layout, pixels.get(), why);
    if (result != BitmapResult::Ok) return result;
    image.width = layout.width;
    image.height = layout.height;
    image.rowStride = layout.rowStride;
    image.pixels = std::move(pixels);
    return BitmapResult::Ok;
}

BitmapResult decodeBitmap(const uint8_t* bytes, size_t size, RgbImage& image, std::string& why, uint32_t largestSide) {
    const Memory memory = {bytes, size};
    return readBitmap(BitmapSource{size, readMemory, &memory}, largestSide, image, why);
}

void swapRedBlue(uint8_t* rows, uint32_t width, uint32_t height, uint64_t rowStride) {
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* p = rows + y * rowStride;
        for (uint32_t x = 0; x < width; ++x, p += 3) std::swap(p[0], p[2]);
    }
}
