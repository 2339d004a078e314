// The error box's layout: which lines it shows and where it shortens a detail, on screens of several
// sizes, laid out by Pango in the box's font and by a core font of fixed advances.
#include "platform/error_box_layout.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <cstring>
#include <string>

namespace {

std::string repeated(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

const std::string MESSAGE = "Can't Find Bitmap";
const std::string NOT_FOUND = "/zeus.bmp: No such file or directory";
// 3,036 characters: 150 directories of 19 letters each, then the file and what went wrong.
const std::string LONG_PATH = "/" + repeated("abcdefghijklmnopqrs/", 150).substr(0, 2999) + NOT_FOUND;

// Six pixels a character, twelve for CJK ideographs and the like, 13 pixels high: as X's "fixed".
const WrapText FIXED = [](const std::string& text, int width) {
    return wrapWithAdvances(
        text, width, [](gunichar c) { return c >= 0x2E80 ? 12 : 6; }, 13);
};

// The box's font as Pango lays it out, with no display.
struct BoxFont {
    PangoFontMap* fonts = pango_cairo_font_map_new();
    PangoContext* context = pango_font_map_create_context(fonts);
    PangoLayout* layout = pango_layout_new(context);
    BoxFont() {
        PangoFontDescription* font = pango_font_description_from_string(BOX_FONT);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
    }
    ~BoxFont() {
        g_object_unref(layout);
        g_object_unref(context);
        g_object_unref(fonts);
    }
    WrapText wrap() {
        return [this](const std::string& text, int width) { return wrapWithPango(layout, text, width); };
    }
};

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line;
    return out;
}

// What holds of every box: it lies on the screen, its lines are the texts it shows, and the detail
// is whole or keeps its start and its end around an ellipsis.
void expectOnScreenAndWhole(const BoxLayout& box, const std::string& detail, int screenWidth, int screenHeight) {
    EXPECT_GE(box.x, 0);
    EXPECT_GE(box.y, 0);
    EXPECT_LE(box.x + box.width + 2 * BOX_BORDER, screenWidth);
    EXPECT_LE(box.y + box.height + 2 * BOX_BORDER, screenHeight);
    EXPECT_LE(std::max(box.wrappedText.width, box.wrappedDetail.width), box.width - 2 * BOX_MARGIN);
    EXPECT_EQ(box.buttonY + OK_BUTTON_HEIGHT + BOX_MARGIN, box.height);
    EXPECT_EQ(joined(box.wrappedText.lines), box.text);
    EXPECT_EQ(joined(box.wrappedDetail.lines), box.detail);
    if (box.detail == detail || box.detail.empty()) return;
    const size_t cut = box.detail.find(ELLIPSIS);
    ASSERT_NE(cut, std::string::npos) << box.detail;
    const std::string head = box.detail.substr(0, cut), tail = box.detail.substr(cut + std::strlen(ELLIPSIS));
    EXPECT_EQ(detail.compare(0, head.size(), head), 0) << box.detail;
    ASSERT_LT(head.size() + tail.size(), detail.size());
    EXPECT_EQ(detail.compare(detail.size() - tail.size(), tail.size(), tail), 0) << box.detail;
}

}  // namespace

TEST(ErrorBoxLayout, FitsTheScreenAndKeepsTheFileName) {
    struct Case {
        const char* name;
        std::string detail;
        int screenWidth, screenHeight;
        size_t detailLines;
        int width, height;
        bool whole;  // the detail is shown whole, else with an ellipsis for its middle
        std::string ending;
    };
    // clang-format off
    const Case cases[] = {
        // 31 lines of 100 characters would make a box 632 x 614; 23 fit on the screen.
        {"long path, small screen",  LONG_PATH,                         640, 480,   23, 632, 478, false, NOT_FOUND},
        {"long path, large screen",  LONG_PATH,                         1024, 768,  31, 632, 614, true,  NOT_FOUND},
        {"no detail",                "",                                1024, 768,  0,  260, 87,  true,  ""},
        // 12 pixels an ideograph, and a line may end after any of them: 3,852 pixels in 7 lines.
        {"CJK path",                 "/home/" + repeated("日本語", 100) + NOT_FOUND,
                                                                        1024, 768,  7,  632, 206, true,  NOT_FOUND},
        // 286 pixels of text: 47 characters to a line; 8 lines.
        {"long name, narrow screen", "/home/" + repeated("x", 400) + NOT_FOUND,
                                                                        320, 240,   8,  314, 223, false, NOT_FOUND},
        {"no slash, narrow screen",  repeated("why ", 300),             320, 240,   8,  314, 223, false, "why "},
        {"room for the text only",   LONG_PATH,                         300, 100,   0,  260, 87,  false, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BoxLayout box = layOutBox(MESSAGE, c.detail, FIXED, c.screenWidth, c.screenHeight);
        EXPECT_EQ(box.wrappedText.lines, std::vector<std::string>{MESSAGE});
        EXPECT_EQ(box.wrappedDetail.lines.size(), c.detailLines);
        EXPECT_EQ(box.width, c.width);
        EXPECT_EQ(box.height, c.height);
        EXPECT_EQ(box.detail == c.detail, c.whole);
        expectOnScreenAndWhole(box, c.detail, c.screenWidth, c.screenHeight);
        ASSERT_GE(box.detail.size(), c.ending.size());
        EXPECT_EQ(box.detail.substr(box.detail.size() - c.ending.size()), c.ending);
    }
}

TEST(ErrorBoxLayout, WrapsAfterSpacesAndSlashes) {
    const std::string detail = "/home/user/" + repeated("photos/", 24) + "zeus.bmp: is a directory";
    const BoxLayout box = layOutBox(MESSAGE, detail, FIXED, 1024, 768);
    // 100 characters to a line: the first breaks after the slash before its 100th character.
    const std::vector<std::string> expected = {
        "/home/user/" + repeated("photos/", 12),
        repeated("photos/", 12) + "zeus.bmp: is a ",
        "directory",
    };
    EXPECT_EQ(box.wrappedDetail.lines, expected);
}

TEST(ErrorBoxLayout, PangoWrapsAtSlashesAndShortensInTheMiddle) {
    BoxFont font;
    struct Case {
        const char* name;
        std::string detail;
        int screenWidth, screenHeight;
        bool whole;
        bool breaksAtSlashes;  // else also within names, as the script allows
    };
    // clang-format off
    const Case cases[] = {
        {"short path",              "/home/user/zeus.bmp: No such file or directory", 1024, 768, true,  true},
        {"long path, small screen", LONG_PATH,                                        640, 480,  false, true},
        {"CJK path, small screen",  "/home/" + repeated("日本語", 300) + NOT_FOUND,    640, 480,  false, false},
        // Nor is a Hebrew letter parted from the slash before it.
        {"Hebrew names",            "/home/" + repeated("שלום/", 20) + NOT_FOUND,      320, 480,  true,  false},
        {"no slash, small screen",  repeated("why ", 1000),                          640, 480,  false, true},
        {"room for the text only",  LONG_PATH,                                        300, 100,  false, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BoxLayout box = layOutBox(MESSAGE, c.detail, font.wrap(), c.screenWidth, c.screenHeight);
        EXPECT_EQ(box.detail == c.detail, c.whole) << box.detail;
        expectOnScreenAndWhole(box, c.detail, c.screenWidth, c.screenHeight);
        // Every line but the last ends where a path or a sentence may break.
        for (size_t i = 0; c.breaksAtSlashes && i + 1 < box.wrappedDetail.lines.size(); ++i) {
            const std::string& line = box.wrappedDetail.lines[i];
            EXPECT_TRUE(line.back() == '/' || line.back() == ' ') << line;
        }
    }
    // Where the file's name fits, the shortened path keeps it and what went wrong.
    const BoxLayout small = layOutBox(MESSAGE, LONG_PATH, font.wrap(), 640, 480);
    EXPECT_EQ(small.detail.substr(small.detail.size() - NOT_FOUND.size() - std::strlen(ELLIPSIS)),
              ELLIPSIS + NOT_FOUND);
    // With no room for the detail, only the message shows.
    EXPECT_EQ(layOutBox(MESSAGE, LONG_PATH, font.wrap(), 300, 100).detail, "");
}

TEST(ErrorBoxLayout, PangoStartsEveryLineAtTheLeftMarginWhateverTheScript) {
    // A detail that begins in Hebrew is still the program's English sentence: drawn from the box's
    // left margin, not set against the far end of the width it wraps at, past the box's right edge.
    BoxFont font;
    for (const std::string& detail : {"/home/user" + NOT_FOUND, "שלום" + NOT_FOUND, "שלום/" + repeated("שלום ", 40)}) {
        SCOPED_TRACE(detail);
        const BoxLayout box = layOutBox(MESSAGE, detail, font.wrap(), 1024, 768);
        wrapWithPango(font.layout, box.detail, box.wrapWidth);
        PangoLayoutIter* line = pango_layout_get_iter(font.layout);
        do {
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(line, nullptr, &logical);
            EXPECT_EQ(logical.x, 0) << "line " << pango_layout_iter_get_index(line);
        } while (pango_layout_iter_next_line(line));
        pango_layout_iter_free(line);
    }
}

TEST(ErrorBoxLayout, ShowsBytesThatAreNotUtf8AsReplacementCharacters) {
    struct Case {
        const char* bytes;
        const char* shown;
    };
    // clang-format off
    const Case cases[] = {
        {"/home/j\xC3\xBCrgen/\xE6\x97\xA5", "/home/jürgen/日"},
        {"a\xFF" "b",                        "a\uFFFDb"},          // never in UTF-8
        {"\xC0\xAF",                         "\uFFFD\uFFFD"},      // '/' written in two bytes
        {"\xE6\x97",                         "\uFFFD\uFFFD"},      // cut short
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(layOutBox(c.bytes, c.bytes, FIXED, 1024, 768).detail, c.shown) << c.bytes;
}

TEST(ErrorBoxLayout, OkButtonIsCentredBeneathTheText) {
    const BoxLayout box = layOutBox("Error loading textures", "", FIXED, 1024, 768);
    EXPECT_EQ(box.buttonX, (260 - OK_BUTTON_WIDTH) / 2);
    EXPECT_EQ(box.buttonY, 16 + 13 + 16);
    EXPECT_TRUE(insideOkButton(box, box.buttonX, box.buttonY));
    EXPECT_TRUE(insideOkButton(box, box.buttonX + OK_BUTTON_WIDTH, box.buttonY + OK_BUTTON_HEIGHT));
    EXPECT_FALSE(insideOkButton(box, box.buttonX - 1, box.buttonY));
    EXPECT_FALSE(insideOkButton(box, box.buttonX, box.buttonY + OK_BUTTON_HEIGHT + 1));
}
