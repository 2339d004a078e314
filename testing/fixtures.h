// Bitmap files built by the tests, and scratch files to put them in.
#pragma once

#include "testing/bitmap_writer.h"

#include <cstdint>
#include <string>
#include <vector>

// A 24-bit file whose pixel (x, y), y counted from the bottom, is `colour(x, y)` packed as 0xRRGGBB.
template <typename Colour>
std::vector<uint8_t> makeBitmap24(uint32_t width, uint32_t height, Colour colour) {
    return writeBitmap(pictureFromBottom(width, height, colour), variantNamed("24-bit"));
}

// A fresh directory under the system's temporary directory; removed with everything in it when
// the test program ends.
std::string scratchDirectory();
std::string writeScratchFile(const std::string& name, const std::vector<uint8_t>& bytes);

// How many files this process has open, to show that a reader closed its file.
int openFileCount();
