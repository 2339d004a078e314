// Turning the bytes of a BMP file into the pixels that the texture upload takes: bottom-up rows of
// red, green, blue bytes, each row padded to a multiple of 4 bytes (OpenGL ES's default unpack
// alignment). Pure work on memory: no files, no GL.
//
// Reads: information headers of 40, 52, 56, 108 and 124 bytes; rows bottom-up or top-down;
// 24-bit; 32-bit and 16-bit, plain or with bit-field masks (alpha dropped); 8-, 4- and 1-bit with
// a colour table; RLE8 and RLE4. Anything else is refused with a reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The first 40 bytes of the information header as they stand in the file, little-endian.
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
const size_t BITMAP_LARGEST_INFO_HEADER_SIZE = 124;
const size_t BITMAP_MAX_COLOURS = 256;
// The most leading bytes of a file that parseBitmapHeader looks at: the largest headers and a full
// colour table (masks after a 40-byte header end well before that).
const size_t BITMAP_HEAD_LIMIT = BITMAP_FILE_HEADER_SIZE + BITMAP_LARGEST_INFO_HEADER_SIZE + BITMAP_MAX_COLOURS * 4;

// The largest image an RLE file may expand to: the bound at which Pillow takes an image for a
// decompression bomb. Uncompressed pixels are bounded by the file's size already.
const uint64_t BITMAP_RLE_MAX_PIXELS = 89478485;

// The values of biCompression that mean something here.
enum BitmapCompression : uint32_t {
    BITMAP_RGB = 0,
    BITMAP_RLE8 = 1,
    BITMAP_RLE4 = 2,
    BITMAP_BITFIELDS = 3,
    BITMAP_JPEG = 4,
    BITMAP_PNG = 5,
    BITMAP_ALPHABITFIELDS = 6,
};

// How the pixel data is laid out, as far as the conversion cares.
enum class BitmapEncoding {
    Bgr24,      // blue, green, red bytes
    BitFields,  // 16- or 32-bit little-endian words, channels picked out by `masks`
    Indexed,    // 1, 4 or 8 bits of colour table index, most significant first
    Rle8,
    Rle4,
};

// What the headers say about where the pixels are and what they become.
struct BitmapLayout {
    BitmapInfo info;
    BitmapEncoding encoding;
    uint32_t width;                          // pixels per row
    uint32_t height;                         // rows
    bool topDown;                            // the file's first row is the top one
    uint64_t dataOffset;                     // where the pixel data starts in the file
    uint64_t dataSize;                       // bytes of pixel data to read from there
    uint64_t sourceStride;                   // bytes per row in the file, when uncompressed
    uint64_t rowStride;                      // bytes per converted row: width x 3 rounded up to a multiple of 4
    uint64_t imageSize;                      // rowStride x height: what the upload reads
    bool inPlace;                            // the data already has the converted layout but for the red/blue order
    uint32_t masks[3];                       // red, green, blue, for BitFields
    uint32_t colourCount;                    // entries of `colours`, for Indexed, Rle8 and Rle4
    uint8_t colours[BITMAP_MAX_COLOURS][3];  // the colour table as red, green, blue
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
// has been checked against the file and against memory: dataSize bytes from dataOffset lie inside
// the file, and imageSize can be allocated as one block. On failure says why in `why`.
bool parseBitmapHeader(const uint8_t* head, size_t headSize, uint64_t fileSize, BitmapLayout& layout, std::string& why);

// Turns `layout.dataSize` bytes of pixel data into `layout.imageSize` bytes of converted rows.
// `data` and `rgb` may be the same buffer when `layout.inPlace` holds. Fails, saying why, on pixel
// data that contradicts the headers: a colour index outside the table, or RLE data that is cut
// short or would draw outside the image.
bool convertPixels(const BitmapLayout& layout, const uint8_t* data, uint8_t* rgb, std::string& why);

// Exchanges the first and third byte of each pixel of each row, leaving the row padding alone.
void swapRedBlue(uint8_t* rows, uint32_t width, uint32_t height, uint64_t rowStride);

// The whole of a file already in memory, for tests and the fuzzer: parse, allocate, convert.
BitmapResult decodeBitmap(const uint8_t* bytes, size_t size, RgbImage& image, std::string& why);

// A count as the messages write it, with thousands separators: 196,662.
std::string groupedNumber(uint64_t value);
