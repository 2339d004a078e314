// The glyphs are drawn as the rows they are, '#' for a lit pixel, top row first.
#include "pictures/label_font.h"

#include <cctype>

namespace {

// Fixed-size rows: a row longer than the glyph does not compile, a shorter one reads as blank.
struct Glyph {
    char character;
    // The extra char holds the terminating zero of each string literal; without it a row of full
    // width would not compile.
    char rows[GLYPH_HEIGHT][GLYPH_WIDTH + 1];
};

// clang-format off
const Glyph GLYPHS[] = {
    {' ', {"     ", "     ", "     ", "     ", "     ", "     ", "     "}},
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {',', {"     ", "     ", "     ", "     ", " ##  ", "  #  ", " #   "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {':', {"     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {'/', {"     ", "    #", "   # ", "  #  ", " #   ", "#    ", "     "}},
    {'(', {"   # ", "  #  ", " #   ", " #   ", " #   ", "  #  ", "   # "}},
    {')', {" #   ", "  #  ", "   # ", "   # ", "   # ", "  #  ", " #   "}},
};
// clang-format on

const Glyph* findGlyph(char c) {
    // The table has capitals only, so 'a' finds the glyph of 'A'. The inner cast matters because
    // toupper is undefined for negative values other than EOF, which a plain char can hold.
    const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const Glyph& glyph : GLYPHS) {
        // Points into the constant table, so the result stays valid and is not to be freed.
        if (glyph.character == wanted) return &glyph;
    }
    // A character without a glyph, such as '!', gives null, which callers must check for.
    return nullptr;
}

// Paints one glyph pixel, enlarged to size by size, with its top left corner at x, y. A size of
// zero or less paints nothing.
void fillSquare(Picture& picture, int x, int y, int size, const uint8_t colour[3]) {
    for (int dy = 0; dy < size; ++dy) {
        for (int dx = 0; dx < size; ++dx) {
            // Clips pixel by pixel, so pixelAt is only asked for positions inside the picture and
            // a label may hang over an edge. With x = -1 and size 3, columns 0 and 1 are still
            // painted.
            if (x + dx < 0 || x + dx >= picture.width || y + dy < 0 || y + dy >= picture.height) continue;
            uint8_t* p = pixelAt(picture, x + dx, y + dy);
            for (int c = 0; c < 3; ++c) p[c] = colour[c];
        }
    }
}

}  // namespace

bool hasGlyph(char c) { return findGlyph(c) != nullptr; }

// x, y is the top left corner of the first character. Only lit pixels are written, so the picture
// shows through the rest. Text runs on in one row; lines from wrapLabel need a call each.
void drawLabel(Picture& picture, int x, int y, int scale, const std::string& text, const uint8_t colour[3]) {
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph* glyph = findGlyph(text[i]);
        // The position comes from the index, so a skipped character still leaves a gap: in "A!B"
        // the B is drawn in the third cell.
        if (!glyph) continue;
        const int left = x + static_cast<int>(i) * GLYPH_ADVANCE * scale;
        for (int row = 0; row < GLYPH_HEIGHT; ++row) {
            for (int column = 0; column < GLYPH_WIDTH; ++column) {
                if (glyph->rows[row][column] == '#') {
                    fillSquare(picture, left + column * scale, y + row * scale, scale, colour);
                }
            }
        }
    }
}

// Fills each line with as many words as fit. The width counts characters, not pixels. "RED GREEN
// BLUE" at width 9 gives "RED GREEN" (3 + 1 + 5 = 9 still fits) and "BLUE".
std::vector<std::string> wrapLabel(const std::string& text, size_t width) {
    std::vector<std::string> lines;
    std::string line;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        // Steps over the space. After the last word this lands past the end of the text, which
        // ends the loop.
        start = end + 1;
        // Leading, trailing and repeated spaces yield empty words; dropping them leaves single
        // spaces between words.
        if (word.empty()) continue;
        // A word longer than the width is not split but gets an overlong line to itself. The empty
        // check keeps a blank line from being added before it.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    // The loop stores a line only when the next word overflows it, so the last one is still
    // pending here. Empty or all-space text returns no lines.
    if (!line.empty()) lines.push_back(line);
    return lines;
}
