// BMP headers and pixel conversion. Every field is read through a bounds check, and every size is
// worked out in 64-bit arithmetic and held against the file before anything is allocated.
#include "textures/bitmap.h"

#include <cstring>
#include <new>

namespace {

const uint16_t BITMAP_MAGIC = 0x4D42;  // "BM"

uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

int32_t readS32(const uint8_t* p) { return static_cast<int32_t>(readU32(p)); }

BitmapInfo readInfo(const uint8_t* p) {
    BitmapInfo info;
    info.biSize = readU32(p + 0);
    info.biWidth = readS32(p + 4);
    info.biHeight = readS32(p + 8);
    info.biPlanes = readU16(p + 12);
    info.biBitCount = readU16(p + 14);
    info.biCompression = readU32(p + 16);
    info.biSizeImage = readU32(p + 20);
    info.biXPelsPerMeter = readS32(p + 24);
    info.biYPelsPerMeter = readS32(p + 28);
    info.biClrUsed = readU32(p + 32);
    info.biClrImportant = readU32(p + 36);
    return info;
}

uint64_t paddedRow(uint64_t bytes) { return (bytes + 3) & ~uint64_t(3); }

std::string fileEndsMessage(uint64_t fileSize, uint64_t needed) {
    return "the file ends after " + std::to_string(fileSize) + " of " + std::to_string(needed) + " bytes";
}

}  // namespace

bool parseBitmapHeader(const uint8_t* head, size_t headSize, uint64_t fileSize, BitmapLayout& layout,
                       std::string& why) {
    if (headSize < 2 || readU16(head) != BITMAP_MAGIC) {
        why = "not a BMP file: it does not begin with \"BM\"";
        return false;
    }
    const uint64_t headersEnd = BITMAP_FILE_HEADER_SIZE + BITMAP_INFO_HEADER_SIZE;
    if (headSize < headersEnd) {
        why = fileEndsMessage(fileSize, headersEnd) + " of its headers";
        return false;
    }
    layout.info = readInfo(head + BITMAP_FILE_HEADER_SIZE);
    const BitmapInfo& info = layout.info;
    if (info.biWidth <= 0) {
        why = "a width of " + std::to_string(info.biWidth) + " pixels";
        return false;
    }
    if (info.biHeight == 0) {
        why = "a height of 0 pixels";
        return false;
    }
    if (info.biHeight < 0) {
        why = "top-down bitmaps are not supported";
        return false;
    }
    layout.width = static_cast<uint32_t>(info.biWidth);
    layout.height = static_cast<uint32_t>(info.biHeight);
    layout.dataOffset = readU32(head + 10);
    // Widths and heights below 2^31 keep these products below 2^64.
    layout.rowStride = paddedRow(uint64_t(layout.width) * 3);
    layout.imageSize = layout.rowStride * layout.height;
    layout.dataSize = layout.imageSize;
    layout.inPlace = true;

    if (layout.dataOffset < headersEnd) {
        why = "the pixel data would start at byte " + std::to_string(layout.dataOffset) + ", inside the headers";
        return false;
    }
    if (layout.dataOffset > fileSize || layout.dataSize > fileSize - layout.dataOffset) {
        why = fileEndsMessage(fileSize, layout.dataOffset + layout.dataSize);
        return false;
    }
    return true;
}

bool convertPixels(const BitmapLayout& layout, const uint8_t* data, uint8_t* rgb, std::string& why) {
    if (!layout.inPlace) {
        why = "this kind of bitmap is not supported";
        return false;
    }
    if (data != rgb) std::memcpy(rgb, data, layout.imageSize);
    swapRedBlue(rgb, layout.width, layout.height, layout.rowStride);
    return true;
}

BitmapResult decodeBitmap(const uint8_t* bytes, size_t size, RgbImage& image, std::string& why) {
    BitmapLayout layout;
    if (!parseBitmapHeader(bytes, size, size, layout, why)) return BitmapResult::Malformed;
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[layout.imageSize]);
    if (!pixels) {
        why = "cannot allocate " + std::to_string(layout.imageSize) + " bytes";
        return BitmapResult::OutOfMemory;
    }
    if (!convertPixels(layout, bytes + layout.dataOffset, pixels.get(), why)) return BitmapResult::Malformed;
    image.width = layout.width;
    image.height = layout.height;
    image.rowStride = layout.rowStride;
    image.pixels = std::move(pixels);
    return BitmapResult::Ok;
}
