// The error box's layout: its lines, its size and its place on the screen, worked out from the
// font's measures and the screen's size alone, so that the box always fits on the screen.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The box's fixed measures, in pixels.
inline constexpr int BOX_BORDER = 1;
inline constexpr int BOX_MARGIN = 16;  // around the text and below the button
inline constexpr int BOX_LINE_GAP = 4;
inline constexpr int BOX_MIN_WIDTH = 260;
inline constexpr int BOX_MAX_TEXT_WIDTH = 600;  // wider text is wrapped
inline constexpr int OK_BUTTON_WIDTH = 80;
inline constexpr int OK_BUTTON_HEIGHT = 26;

// Stands for the characters cut out of a detail too long for the screen.
inline constexpr char32_t ELLIPSIS = U'\u2026';

// What the layout needs to know of the font.
struct BoxFont {
    std::function<int(char32_t)> advance;  // how far the character moves the pen
    int ascent;
    int descent;
};

struct BoxLayout {
    std::vector<std::u32string> lines;  // the text, then the detail
    int lineHeight = 0;
    int width = 0;  // inside the border
    int height = 0;
    int x = 0;  // the box's place on the screen, border included
    int y = 0;
    int buttonX = 0;  // the OK button's corner inside the box
    int buttonY = 0;
};

// The characters that UTF-8 `text` stands for. A byte that begins no well-formed sequence
// (overlong, a surrogate, past U+10FFFF, cut short) stands for U+FFFD.
std::u32string decodeUtf8(const std::string& text);

// The width of `text` in `font`.
int textWidth(const std::u32string& text, const BoxFont& font);

// Lays out `text` and beneath it `detail`, each wrapped after spaces and slashes to fit the
// screen's width, with the OK button beneath them, centred on a screen of the given size. A detail
// that needs more lines than the screen's height holds loses characters from its middle, for
// which an ellipsis stands: it keeps its start and what follows its last slash (the file's name
// and what went wrong), or else as much of each end. With too little room even for that, the
// detail is left out.
BoxLayout layOutBox(const std::u32string& text, const std::u32string& detail, const BoxFont& font, int screenWidth,
                    int screenHeight);

// Whether (x, y) inside the box lies on its OK button.
bool insideOkButton(const BoxLayout& box, int x, int y);
