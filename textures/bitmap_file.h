// Reading the program's bitmap from the directory of its executable.
#pragma once

#include "textures/bitmap.h"

#include <string>

// Reads the bitmap `fileName` (a bare name) from the executable's directory, however long the path
// to it. Returns the converted image, or an image without pixels after telling the user why through
// showError: "Can't Find Bitmap", "Incorrect texture type" or "Out of Memory". A side of more than
// `largestSide` pixels is refused before any pixel is read.
RgbImage loadBitmap(const char* fileName, uint32_t largestSide = BITMAP_ANY_SIDE);

// The same for a path.
RgbImage loadBitmapFile(const std::string& path, uint32_t largestSide = BITMAP_ANY_SIDE);
