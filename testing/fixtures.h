// Bitmap files built by the tests, and scratch files to put them in.
#pragma once

#include "testing/bmp_writer.h"

#include <cstdint>
#include <string>
#include <vector>

// A 24-bit file whose pixel (x, y), y counted from the bottom, is `colour(x, y)` packed as 0xRRGGBB.
template <typename Colour>
std::vector<uint8_t> makeBitmap24(uint32_t width, uint32_t height, Colour colour) {
    std::vector<uint8_t> rgb;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t c = colour(x, y);
            rgb.insert(rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        }
    }
    return bmp_writer::encode24(width, height, rgb);
}

// Little-endian fields of a file's headers, for fixtures with one field changed.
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

// A fresh directory under the system's temporary directory; removed with everything in it when
// the test program ends.
std::string scratchDirectory();
std::string writeScratchFile(const std::string& name, const std::vector<uint8_t>& bytes);

// How many files this process has open, to show that a reader closed its file.
int openFileCount();
