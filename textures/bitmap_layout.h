// The reader's own: the fields of a BMP file's headers, the layout of its pixels that they describe,
// and the parser that checks them, with what the reader's parts share (header parsing in
// bitmap_header.cpp, pixel conversion in bitmap_pixels.cpp, RLE in bitmap_rle.cpp, and reading
// in bitmap.cpp). For those parts, the tests and the fuzzer; callers take textures/bitmap.h.
#pragma once

#include "textures/bitmap.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The first 40 bytes of the information header as they stand in the file, little-endian. Shorter
// OS/2 headers leave the fields they lack at 0.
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
const size_t BITMAP_OS2_CORE_HEADER_SIZE = 12;  // OS/2 1.x: 16-bit sides, no compression
const size_t BITMAP_LARGEST_INFO_HEADER_SIZE = 124;
const size_t BITMAP_MAX_COLOURS = 256;
// The most leading bytes of a file that parseBitmapHeader looks at: the largest headers and a full
// colour table (masks after a 40-byte header end well before that).
const size_t BITMAP_HEAD_LIMIT = BITMAP_FILE_HEADER_SIZE + BITMAP_LARGEST_INFO_HEADER_SIZE + BITMAP_MAX_COLOURS * 4;

// The largest image an RLE file may expand to: the bound at which Pillow takes an image for a
// decompression bomb. Uncompressed pixels are bounded by the file's size already.
const uint64_t BITMAP_RLE_MAX_PIXELS = 89478485;

// The values of biCompression in a Windows header that mean something here.
enum BitmapCompression : uint32_t {
    BITMAP_RGB = 0,
    BITMAP_RLE8 = 1,
    BITMAP_RLE4 = 2,
    BITMAP_BITFIELDS = 3,
    BITMAP_JPEG = 4,
    BITMAP_PNG = 5,
    BITMAP_ALPHABITFIELDS = 6,
};

// OS/2 2.x headers share 0 to 2 with Windows and give 3 and 4 meanings of their own.
enum BitmapOs2Compression : uint32_t {
    BITMAP_OS2_HUFFMAN_1D = 3,
    BITMAP_OS2_RLE24 = 4,
};

// How the pixel data is laid out, as far as the conversion cares.
enum class BitmapEncoding {
    Bgr24,      // blue, green, red bytes
    BitFields,  // 16- or 32-bit little-endian words, channels picked out by `masks`
    Indexed,    // 1, 2, 4 or 8 bits of colour table index, most significant first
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
    bool inPlace;                            // the data has the converted layout but for the red/blue order
    uint32_t masks[3];                       // red, green, blue, for BitFields
    uint32_t colourCount;                    // entries of `colours`, for Indexed, Rle8 and Rle4
    uint8_t colours[BITMAP_MAX_COLOURS][3];  // the colour table as red, green, blue
};

// Reads the headers from the first `headSize` bytes of a file of `fileSize` bytes (at least
// min(fileSize, BITMAP_HEAD_LIMIT) of them should be given). On success every size in `layout`
// has been checked against the file and against memory: dataSize bytes from dataOffset lie inside
// the file, and imageSize can be allocated as one block. A width or height above `largestSide` is
// refused, whatever the file holds after its headers. On failure says why in `why`.
bool parseBitmapHeader(const uint8_t* head, size_t headSize, uint64_t fileSize, BitmapLayout& layout, std::string& why,
                       uint32_t largestSide = BITMAP_ANY_SIDE);

bool isRle(BitmapEncoding encoding);

// Little-endian fields.
inline uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Sets `why` to `reason` and returns false: `return refused(why, ...)` ends a check that fails.
inline bool refused(std::string& why, const std::string& reason) {
    why = reason;
    return false;
}

// "5 x 3", for messages.
std::string dimensions(const BitmapLayout& layout);

// Converts uncompressed pixel data as the file holds it into `rgb` (`layout.imageSize` bytes);
// false, saying why, for a colour index outside the table.
bool convertPixels(const BitmapLayout& layout, const uint8_t* data, uint8_t* rgb, std::string& why);

// Refuses colour index `index`, outside the table.
bool indexOutsideTable(const BitmapLayout& layout, uint32_t index, std::string& why);

// Decodes the RLE data of `layout` from `source` into `rgb`, reading it a slice at a time as far
// as its end-of-bitmap mark; false, saying why, for data that cannot be read or contradicts the
// image.
bool decodeRle(const BitmapSource& source, const BitmapLayout& layout, uint8_t* rgb, std::string& why);

// Why pixel data that the source cannot supply is refused.
extern const char* const CANNOT_READ_PIXELS;

// Exchanges the first and third byte of each pixel of each row, leaving the row padding alone.
void swapRedBlue(uint8_t* rows, uint32_t width, uint32_t height, uint64_t rowStride);
