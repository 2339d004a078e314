// What the error box shows, worked out with no display: its texts made honest (every character that
// would hide, reorder or break what stands around it shown as its code, the path isolated from the
// sentence), a detail too tall for the screen shortened in the middle, and, for the server's core
// font, the box's size and place worked out from the screen's size and a way of wrapping text.
#pragma once

#include <functional>
#include <glib.h>
#include <string>
#include <vector>

// `bytes` as the box shows them, in valid UTF-8: bytes that begin no UTF-8 sequence as U+FFFD;
// control characters (newline, tab...), line and paragraph separators, bidirectional controls and
// other invisible format characters (zero-width space, soft hyphen...) as their codes, "<U+202E>".
// A zero-width joiner or non-joiner stays between two letters of a script that it shapes (from
// Hebrew on: Arabic, the Indic scripts...).
std::string visibleText(const std::string& bytes);

// A detail as the box shows it: the path it begins with ("PATH: why"), which may be empty, and
// the rest, each already visible text.
struct Detail {
    std::string path;
    std::string rest;
};

// The detail for the bytes of `path` (may be empty) and of `reason`, which the box is given apart,
// as either may hold ": ".
Detail detailFor(const std::string& path, const std::string& reason);

// `path` isolated from the sentence around it, so that no name in it can reorder what lies outside
// it: a left-to-right isolate, as paths run from their root, with each name in it in an isolate of
// its own, so that a right-to-left name still reads right to left between its slashes.
std::string isolatedPath(const std::string& path);

// Shown text as it is copied and read out: without the isolates that keep its names apart on
// screen, which visible text holds only as codes.
std::string withoutIsolates(const std::string& shown);

// Stands for the characters cut out of a detail too long for the screen.
inline constexpr const char* ELLIPSIS = "\u2026";

// Whether the box with this detail fits on the screen.
using DetailFits = std::function<bool(const Detail&)>;

// `detail` whole where it fits; else its path loses characters from its middle, for which an
// ellipsis stands, keeping its start and its last name; else as much of each end of the path; else
// the path is an ellipsis and the rest loses its middle likewise. With too little room even for
// that, an empty detail.
Detail shortenDetail(const Detail& detail, const DetailFits& fits);

// The box in the server's core font, where fontconfig finds no font at all: its fixed measures, in
// pixels.
inline constexpr int BOX_BORDER = 1;
inline constexpr int BOX_MARGIN = 16;  // around the text and below the button
inline constexpr int BOX_LINE_GAP = 4;
inline constexpr int BOX_MIN_WIDTH = 260;
inline constexpr int BOX_MAX_TEXT_WIDTH = 600;  // wider text is wrapped
inline constexpr int OK_BUTTON_WIDTH = 80;
inline constexpr int OK_BUTTON_HEIGHT = 26;

// A text as it wraps: its lines, in the order they are stored, and its size in pixels.
struct WrappedText {
    std::vector<std::string> lines;
    int width = 0;
    int height = 0;
};

// Wraps UTF-8 `text` into lines of at most `width` pixels where it can.
using WrapText = std::function<WrappedText(const std::string& text, int width)>;

struct BoxLayout {
    std::string text;    // as shown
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

// Lays out `text` and beneath it `detail` (both visible text), each wrapped by `wrap` to fit the
// screen's width, with the OK button beneath them, centred on a screen of the given size; a detail
// taller than the room left on the screen is shortened (shortenDetail).
BoxLayout layOutBox(const std::string& text, const Detail& detail, const WrapText& wrap, int screenWidth,
                    int screenHeight);

// Wrapping where Pango would break the text, measured by `advance` (how far a character moves the
// pen) in a font of one height.
WrappedText wrapWithAdvances(const std::string& text, int width, const std::function<int(gunichar)>& advance,
                             int lineHeight);

// Whether (x, y) inside the box lies on its OK button.
bool insideOkButton(const BoxLayout& box, int x, int y);
