// Writes a picture as a BMP file in any of the layouts that the reader accepts: the default
// picture, the tests' fixtures, the fuzzer's seeds and the benchmarks' files.
#pragma once

#include "pictures/picture.h"
#include "textures/bitmap_layout.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

// How a picture is stored. Indexed layouts take their colour table from the picture's colours in
// the order they first appear; bit fields scale every channel to its mask with rounding.
struct BitmapVariant {
    const char* name;
    uint32_t headerSize;  // of the information header: Windows 40, 52, 56, 108 or 124; OS/2 12, or 16 to 64
    uint16_t bitCount;
    uint32_t compression;  // BITMAP_RGB, BITMAP_RLE8, ...
    bool topDown;
    uint32_t masks[4];  // red, green, blue, alpha, for BITMAP_BITFIELDS and BITMAP_ALPHABITFIELDS
};

// Every layout the reader takes, each as its writers make it.
// clang-format off
inline constexpr BitmapVariant ACCEPTED_VARIANTS[] = {
    // name                                     header bits compression            top-down  masks: red, green, blue, alpha
    {"24-bit",                                   40, 24, BITMAP_RGB,            false, {}},
    {"24-bit, 52-byte header",                   52, 24, BITMAP_RGB,            false, {}},
    {"24-bit, 56-byte header",                   56, 24, BITMAP_RGB,            false, {}},
    {"24-bit, 108-byte header",                 108, 24, BITMAP_RGB,            false, {}},
    {"24-bit, 124-byte header",                 124, 24, BITMAP_RGB,            false, {}},
    {"24-bit top-down",                          40, 24, BITMAP_RGB,            true,  {}},
    {"24-bit top-down, 124-byte header",        124, 24, BITMAP_RGB,            true,  {}},
    {"32-bit",                                   40, 32, BITMAP_RGB,            false, {}},
    {"32-bit top-down",                          40, 32, BITMAP_RGB,            true,  {}},
    {"32-bit, masks after the header",           40, 32, BITMAP_BITFIELDS,      false, {0xFF0000, 0xFF00, 0xFF, 0}},
    {"32-bit, alpha mask after the header",      40, 32, BITMAP_ALPHABITFIELDS, false, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
    {"32-bit, 52-byte header",                   52, 32, BITMAP_BITFIELDS,      false, {0xFF0000, 0xFF00, 0xFF, 0}},
    {"32-bit, 124-byte header",                 124, 32, BITMAP_BITFIELDS,      false, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
    {"32-bit, 124-byte header, top-down",       124, 32, BITMAP_BITFIELDS,      true,  {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
    {"32-bit, blue in the high byte",           108, 32, BITMAP_BITFIELDS,      false, {0xFF00, 0xFF0000, 0xFF000000, 0xFF}},
    {"32-bit, 10-10-10-2",                       56, 32, BITMAP_BITFIELDS,      false, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}},
    {"16-bit 5-5-5",                             40, 16, BITMAP_RGB,            false, {}},
    {"16-bit 5-5-5 top-down",                    40, 16, BITMAP_RGB,            true,  {}},
    {"16-bit 5-5-5 masks",                       40, 16, BITMAP_BITFIELDS,      false, {0x7C00, 0x3E0, 0x1F, 0}},
    {"16-bit 5-6-5",                             40, 16, BITMAP_BITFIELDS,      false, {0xF800, 0x7E0, 0x1F, 0}},
    {"16-bit 5-6-5, 56-byte header",             56, 16, BITMAP_BITFIELDS,      false, {0xF800, 0x7E0, 0x1F, 0}},
    {"16-bit 5-6-5, 124-byte header",           124, 16, BITMAP_BITFIELDS,      false, {0xF800, 0x7E0, 0x1F, 0}},
    {"8-bit",                                    40,  8, BITMAP_RGB,            false, {}},
    {"8-bit top-down",                           40,  8, BITMAP_RGB,            true,  {}},
    {"8-bit, 124-byte header",                  124,  8, BITMAP_RGB,            false, {}},
    {"4-bit",                                    40,  4, BITMAP_RGB,            false, {}},
    {"4-bit, 108-byte header",                  108,  4, BITMAP_RGB,            false, {}},
    {"1-bit",                                    40,  1, BITMAP_RGB,            false, {}},
    {"1-bit top-down",                           40,  1, BITMAP_RGB,            true,  {}},
    {"2-bit",                                    40,  2, BITMAP_RGB,            false, {}},
    {"2-bit top-down",                           40,  2, BITMAP_RGB,            true,  {}},
    {"RLE8",                                     40,  8, BITMAP_RLE8,           false, {}},
    {"RLE8, 124-byte header",                   124,  8, BITMAP_RLE8,           false, {}},
    {"RLE4",                                     40,  4, BITMAP_RLE4,           false, {}},
    {"OS/2 1.x, 24-bit",                         12, 24, BITMAP_RGB,            false, {}},
    {"OS/2 1.x, 8-bit",                          12,  8, BITMAP_RGB,            false, {}},
    {"OS/2 1.x, 4-bit",                          12,  4, BITMAP_RGB,            false, {}},
    {"OS/2 1.x, 1-bit",                          12,  1, BITMAP_RGB,            false, {}},
    {"OS/2 2.x, 24-bit",                         64, 24, BITMAP_RGB,            false, {}},
    {"OS/2 2.x, 8-bit",                          64,  8, BITMAP_RGB,            false, {}},
    {"OS/2 2.x, RLE8",                           64,  8, BITMAP_RLE8,           false, {}},
    {"OS/2 2.x, RLE4",                           64,  4, BITMAP_RLE4,           false, {}},
    {"OS/2 2.x, 16-byte header, 24-bit",         16, 24, BITMAP_RGB,            false, {}},
    {"OS/2 2.x, 16-byte header, 4-bit",          16,  4, BITMAP_RGB,            false, {}},
    {"OS/2 2.x, 46-byte header, 8-bit",          46,  8, BITMAP_RGB,            false, {}},
};
// clang-format on
inline constexpr size_t ACCEPTED_VARIANT_COUNT = std::size(ACCEPTED_VARIANTS);

// The accepted variant of that name; throws std::invalid_argument for another name.
const BitmapVariant& variantNamed(const std::string& name);

// A picture of `width` x `height` (5 x 3 pads every row) in as many colours as `variant` holds, up
// to 16. The colours' channels (0, 8, 16 and 255) come back unchanged from 5- and 6-bit masks, so
// that the picture reads the same in every layout, and most have red unlike blue. Each row has a
// run across its left half and a new colour at every pixel of its right half (runs and literals
// in RLE), and no two rows are alike: a fault in the order of rows or pixels shows.
Picture samplePicture(const BitmapVariant& variant, uint32_t width = 5, uint32_t height = 3);

// The picture's red, green and blue stored as `variant`; alpha is left out. Throws
// std::invalid_argument when the variant cannot hold it (more colours than its table).
std::vector<uint8_t> writeBitmap(const Picture& picture, const BitmapVariant& variant);

// Writes `bytes` to a new file at `path`, or over the file there. False when that fails, with errno
// saying why.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Where in a written file things lie, for fixtures with one field changed.
const size_t OFFSET_DATA_OFFSET = 10;
const size_t OFFSET_HEADER_SIZE = 14;
const size_t OFFSET_WIDTH = 18;
const size_t OFFSET_HEIGHT = 22;
const size_t OFFSET_PLANES = 26;
const size_t OFFSET_BIT_COUNT = 28;
const size_t OFFSET_COMPRESSION = 30;
const size_t OFFSET_SIZE_IMAGE = 34;
const size_t OFFSET_COLOURS_USED = 46;
const size_t OFFSET_HEADER_END = 54;  // of a 40-byte header: masks or colour table follow

// Little-endian fields of a file's headers.
inline void setU16(std::vector<uint8_t>& file, size_t offset, uint32_t v) {
    file[offset] = uint8_t(v);
    file[offset + 1] = uint8_t(v >> 8);
}
inline void setU32(std::vector<uint8_t>& file, size_t offset, uint32_t v) {
    setU16(file, offset, v & 0xFFFF);
    setU16(file, offset + 2, v >> 16);
}
inline uint32_t getU32(const std::vector<uint8_t>& file, size_t offset) {
    return file[offset] | file[offset + 1] << 8 | file[offset + 2] << 16 | uint32_t(file[offset + 3]) << 24;
}

// Replaces the pixel data of a written file with `data`, setting the sizes in its headers to match.
void replacePixelData(std::vector<uint8_t>& file, const std::vector<uint8_t>& data);
