// Reading the program's bitmap from the directory of its executable.
#pragma once

#include "textures/bitmap.h"

#include <string>

// Reads the bitmap `fileName` (a bare name) from the executable's directory. Returns the
// converted image, or an image without pixels after telling the user why through showError:
// "Can't Find Bitmap", "Incorrect texture type" or "Out of Memory".
RgbImage loadBitmap(const char* fileName);

// The same for a full path.
RgbImage loadBitmapFile(const std::string& path);
