// Turning the bytes of a BMP file into the pixels that the texture upload takes: bottom-up rows of
// red, green, blue bytes, each row padded to a multiple of 4 bytes (OpenGL ES's default unpack
// alignment). Pure work on memory: no files, no GL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The information header as it stands in the file, 40 bytes, little-endian.
struct BitmapInfo {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(BitmapInfo) == 40, "BitmapInfo has the layout of the file's information header");

const size_t BITMAP_FILE_HEADER_SIZE = 14;
const size_t BITMAP_INFO_HEADER_SIZE = 40;
// The most leading bytes of a file that parseBitmapHeader looks at: the two headers, bit-field
// masks and a colour table of 256 entries all lie within them.
const size_t BITMAP_HEAD_LIMIT = BITMAP_FILE_HEADER_SIZE + 124 + 12 + 256 * 4;

// What the headers say about where the pixels are and what they become.
struct BitmapLayout {
    BitmapInfo info;
    uint32_t width;       // pixels per row
    uint32_t height;      // rows
    uint64_t dataOffset;  // where the pixel data starts in the file
    uint64_t dataSize;    // bytes of pixel data to read from there
    uint64_t rowStride;   // bytes per converted row: width x 3 rounded up to a multiple of 4
    uint64_t imageSize;   // rowStride x height: what the upload reads
    bool inPlace;         // the data already has the converted layout but for the red/blue order
};

enum class BitmapResult { Ok, NotFound, Malformed, OutOfMemory };

// Converted pixels, owned by whoever holds this.
struct RgbImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t rowStride = 0;
    std::unique_ptr<uint8_t[]> pixels;
};

// Reads the headers from the first `headSize` bytes of a file of `fileSize` bytes (at least
// min(fileSize, BITMAP_HEAD_LIMIT) of them should be given). On success every size in `layout`
// has been checked against the file, so that dataSize bytes from dataOffset lie inside it and
// imageSize is no larger than the data can fill. On failure says why in `why`.
bool parseBitmapHeader(const uint8_t* head, size_t headSize, uint64_t fileSize, BitmapLayout& layout, std::string& why);

// Turns `layout.dataSize` bytes of pixel data into `layout.imageSize` bytes of converted rows.
// `data` and `rgb` may be the same buffer when `layout.inPlace` holds.
bool convertPixels(const BitmapLayout& layout, const uint8_t* data, uint8_t* rgb, std::string& why);

// Exchanges the first and third byte of each pixel of each row, leaving the row padding alone.
void swapRedBlue(uint8_t* rows, uint32_t width, uint32_t height, uint64_t rowStride);

// The whole of a file already in memory, for tests and the fuzzer: parse, allocate, convert.
BitmapResult decodeBitmap(const uint8_t* bytes, size_t size, RgbImage& image, std::string& why);
