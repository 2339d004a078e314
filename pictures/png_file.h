// Pictures as PNG files, through libpng.
#pragma once

#include "pictures/picture.h"

#include <string>

// Writes `picture` (RGB or RGBA) to `path`. Returns false and says why in `why`.
bool writePng(const std::string& path, const Picture& picture, std::string& why);

// Reads the PNG file at `path` as a picture of `channels` (3 or 4), converting whatever the file
// holds. Returns false and says why in `why` when the file is missing, no PNG, damaged or larger
// than MAX_PNG_SIDE either way.
bool readPng(const std::string& path, int channels, Picture& picture, std::string& why);

const int MAX_PNG_SIDE = 8192;
