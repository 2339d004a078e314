// A built-in 5 x 7 pixel font of capitals, digits and a little punctuation, for the labels on the
// offscreen pictures. Pure work on a Picture.
#pragma once

#include "pictures/picture.h"

#include <string>
#include <vector>

const int GLYPH_WIDTH = 5;
const int GLYPH_HEIGHT = 7;
const int GLYPH_ADVANCE = GLYPH_WIDTH + 1;  // one blank column between characters

// Whether `c` has a glyph; small letters are drawn as capitals.
bool hasGlyph(char c);

// Draws `text` with its top left at (x, y), each font pixel `scale` x `scale` picture pixels in
// `colour` (red, green, blue), clipped to the picture. A character without a glyph stays blank.
void drawLabel(Picture& picture, int x, int y, int scale, const std::string& text, const uint8_t colour[3]);

// Breaks `text` at spaces into lines of at most `width` characters; a longer word gets a line of
// its own.
std::vector<std::string> wrapLabel(const std::string& text, size_t width);
