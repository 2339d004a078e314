// Turning the bytes of a BMP file into the pixels that the texture upload takes: bottom-up rows of
// red, green, blue bytes, each row padded to a multiple of 4 bytes (OpenGL ES's default unpack
// alignment). Pure work: the bytes come from whoever supplies them (the file reader, or memory),
// with no files and no GL here.
//
// Reads: Windows information headers of 40, 52, 56, 108 and 124 bytes, the OS/2 1.x header of 12
// bytes and OS/2 2.x headers of 16 to 64; rows bottom-up or top-down; 24-bit; 32-bit and 16-bit,
// plain or with bit-field masks (alpha dropped); 8-, 4-, 2- and 1-bit with a colour table; RLE8 and
// RLE4. Anything else is refused with a reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// The values of biCompression that mean something here. OS/2 2.x headers give 3 and 4 meanings of
// their own.
enum BitmapCompression : uint32_t {
    BITMAP_RGB = 0,
    BITMAP_RLE8 = 1,
    BITMAP_RLE4 = 2,
    BITMAP_BITFIELDS = 3,
    BITMAP_JPEG = 4,
    BITMAP_PNG = 5,
    BITMAP_ALPHABITFIELDS = 6,
    BITMAP_OS2_HUFFMAN_1D = 3,
    BITMAP_OS2_RLE24 = 4,
};

// A largest side that every image passes.
const uint32_t BITMAP_ANY_SIDE = UINT32_MAX;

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
// the file, and imageSize can be allocated as one block. A width or height above `largestSide` is
// refused, whatever the file holds after its headers. On failure says why in `why`.
bool parseBitmapHeader(const uint8_t* head, size_t headSize, uint64_t fileSize, BitmapLayout& layout, std::string& why,
                       uint32_t largestSide = BITMAP_ANY_SIDE);

// Where the reader takes a file's bytes from: the file itself, or a copy of it in memory.
struct BitmapSource {
    uint64_t fileSize;
    // Copies `count` bytes from `offset` in the file to `out`; false when they cannot be read.
    bool (*read)(const void* file, uint64_t offset, uint8_t* out, uint64_t count);
    const void* file;
};

// The one way from a file's bytes to converted pixels, for files and memory alike: reads the
// leading bytes, parses them (refusing a side above `largestSide` before any pixel is read),
// allocates the image and reads the pixel data. Rows that need only their red and blue exchanged
// are read straight into the image and exchanged there; other layouts are read whole and
// converted. Says why in `why` when it fails: Malformed for a file it cannot read or that
// contradicts itself, OutOfMemory when the image or its data cannot be allocated.
BitmapResult readBitmap(const BitmapSource& source, uint32_t largestSide, RgbImage& image, std::string& why);

// Exchanges the first and third byte of each pixel of each row, leaving the row padding alone.
void swapRedBlue(uint8_t* rows, uint32_t width, uint32_t height, uint64_t rowStride);

// readBitmap on a whole file already in memory, for tests and the fuzzer.
BitmapResult decodeBitmap(const uint8_t* bytes, size_t size, RgbImage& image, std::string& why,
                          uint32_t largestSide = BITMAP_ANY_SIDE);
