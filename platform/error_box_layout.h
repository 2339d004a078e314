// The error box's layout: how its text and detail wrap, where a detail too long for the screen is
// shortened, and the box's size and place, worked out from the screen's size and a way of wrapping
// text alone, so that the box always fits on the screen. No display: Pango lays the text out.
#pragma once

#include <functional>
#include <pango/pango.h>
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

// The box's font, as Pango describes it.
inline constexpr const char* BOX_FONT = "Sans 10";

// Stands for the characters cut out of a detail too long for the screen.
inline constexpr const char* ELLIPSIS = "\u2026";

// A text as it wraps: its lines, in the order they are stored, and its size in pixels.
struct WrappedText {
    std::vector<std::string> lines;
    int width = 0;
    int height = 0;
};

// Wraps UTF-8 `text` into lines of at most `width` pixels where it can.
using WrapText = std::function<WrappedText(const std::string& text, int width)>;

struct BoxLayout {
    std::string text;    // as shown, in valid UTF-8
    std::string detail;  // likewise, shortened where it had to be
    WrappedText wrappedText, wrappedDetail;
    int wrapWidth = 0;  // the width both wrap at
    int width = 0;      // inside the border
    int height = 0;
    int x = 0;  // the box's place on the screen, border included
    int y = 0;
    int detailY = 0;  // the top of the detail inside the box
    int buttonX = 0;  // the OK button's corner inside the box
    int buttonY = 0;
};

// Lays out `text` and beneath it `detail`, each wrapped by `wrap` to fit the screen's width, with
// the OK button beneath them, centred on a screen of the given size. Bytes that are not UTF-8 show
// as U+FFFD. A detail taller than the room left on the screen loses characters from its middle, for
// which an ellipsis stands: it keeps its start and what follows its last slash (the file's name and
// what went wrong), or else as much of each end. With too little room even for that, the detail is
// left out.
BoxLayout layOutBox(const std::string& text, const std::string& detail, const WrapText& wrap, int screenWidth,
                    int screenHeight);

// Wrapping as Pango does it in `layout`, which it leaves holding the text: after spaces, slashes
// and wherever the script allows, within a word where nothing else fits, with the lines BOX_LINE_GAP
// apart. The layout's font and context are the caller's.
WrappedText wrapWithPango(PangoLayout* layout, const std::string& text, int width);

// Wrapping where Pango would break the text, measured by `advance` (how far a character moves the
// pen) in a font of one height: for a font that Pango cannot use.
WrappedText wrapWithAdvances(const std::string& text, int width, const std::function<int(gunichar)>& advance,
                             int lineHeight);

// Whether (x, y) inside the box lies on its OK button.
bool insideOkButton(const BoxLayout& box, int x, int y);
