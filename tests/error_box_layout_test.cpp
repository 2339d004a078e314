// The error box's layout on screens of several sizes, with a font of fixed advances, and the UTF-8
// decoding of the text it shows.
#include "platform/error_box_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Six pixels a character, twelve for CJK ideographs and the like, 13 pixels high: as X's "fixed".
const BoxFont FIXED = {[](char32_t c) { return c >= 0x2E80 ? 12 : 6; }, 11, 2};

std::u32string repeated(const std::u32string& part, int times) {
    std::u32string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

const std::u32string NOT_FOUND = U"/zeus.bmp: No such file or directory";
// 3,036 characters: 150 directories of 19 letters each, then the file and what went wrong.
const std::u32string LONG_PATH = U"/" + repeated(U"abcdefghijklmnopqrs/", 150).substr(0, 2999) + NOT_FOUND;

std::u32string joined(const BoxLayout& box, size_t from) {
    std::u32string out;
    for (size_t i = from; i < box.lines.size(); ++i) out += box.lines[i];
    return out;
}

struct LayoutCase {
    const char* name;
    std::u32string detail;
    int screenWidth, screenHeight;
    size_t lines;  // with the text's
    int width, height;
    bool whole;             // the detail is shown whole, else with an ellipsis for its middle
    std::u32string ending;  // what the last line ends with
};

void expectLayout(const LayoutCase& c) {
    const BoxLayout box = layOutBox(U"Can't Find Bitmap", c.detail, FIXED, c.screenWidth, c.screenHeight);
    EXPECT_EQ(box.lines.size(), c.lines);
    EXPECT_EQ(box.width, c.width);
    EXPECT_EQ(box.height, c.height);
    EXPECT_EQ(box.lineHeight, 17);

    // The whole box, border and button included, on the screen.
    EXPECT_GE(box.x, 0);
    EXPECT_GE(box.y, 0);
    EXPECT_LE(box.x + box.width + 2 * BOX_BORDER, c.screenWidth);
    EXPECT_LE(box.y + box.height + 2 * BOX_BORDER, c.screenHeight);
    EXPECT_EQ(box.buttonY + OK_BUTTON_HEIGHT + BOX_MARGIN, box.height);
    for (const std::u32string& line : box.lines) EXPECT_LE(textWidth(line, FIXED), box.width - 2 * BOX_MARGIN);

    ASSERT_FALSE(box.lines.empty());
    EXPECT_EQ(box.lines[0], U"Can't Find Bitmap");
    const std::u32string shown = joined(box, 1);
    if (c.whole) {
        EXPECT_EQ(shown, c.detail);
    } else if (!shown.empty()) {
        // The start and the end of the detail, with an ellipsis between them.
        const size_t cut = shown.find(ELLIPSIS);
        ASSERT_NE(cut, std::u32string::npos);
        ASSERT_LE(shown.size(), c.detail.size());
        EXPECT_EQ(shown.substr(0, cut), c.detail.substr(0, cut));
        EXPECT_EQ(shown.substr(cut + 1), c.detail.substr(c.detail.size() - (shown.size() - cut - 1)));
    }
    const std::u32string& last = box.lines.back();
    ASSERT_GE(last.size(), c.ending.size());
    EXPECT_EQ(last.substr(last.size() - c.ending.size()), c.ending);
}

}  // namespace

TEST(ErrorBoxLayout, FitsTheScreenAndKeepsTheFileName) {
    // clang-format off
    const LayoutCase cases[] = {
        // A box 632 x 703 on the screen of 480 before: 22 of the 31 lines of the path are left.
        {"long path, small screen",  LONG_PATH,                         640, 480,   23, 632, 465, false, NOT_FOUND},
        {"long path, large screen",  LONG_PATH,                         1024, 768,  32, 632, 618, true,  NOT_FOUND},
        {"no detail",                U"",                               1024, 768,  1,  260, 91,  true,  U"Can't Find Bitmap"},
        // 12 pixels a character: "/home/" on a line of its own, then 50 to a line of 600.
        {"CJK path",                 U"/home/" + repeated(U"日本語", 100) + NOT_FOUND,
                                                                        1024, 768,  9,  632, 227, true,  NOT_FOUND},
        // 286 pixels of text: 47 characters to a line; 9 lines.
        {"long name, narrow screen", U"/home/" + repeated(U"x", 400) + NOT_FOUND,
                                                                        320, 240,   9,  314, 227, false, NOT_FOUND},
        {"no slash, narrow screen",  repeated(U"why ", 300),            320, 240,   9,  314, 227, false, U"why "},
        {"room for the text only",   LONG_PATH,                         300, 100,   1,  260, 91,  false, U"Can't Find Bitmap"},
    };
    // clang-format on
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectLayout(c);
    }
}

TEST(ErrorBoxLayout, WrapsAfterSpacesAndSlashes) {
    const std::u32string detail = U"/home/user/" + repeated(U"photos/", 24) + U"zeus.bmp: is a directory";
    const BoxLayout box = layOutBox(U"Can't Find Bitmap", detail, FIXED, 1024, 768);
    // 100 characters to a line: the first breaks after the slash before its 100th character.
    const std::vector<std::u32string> expected = {
        U"Can't Find Bitmap",
        U"/home/user/" + repeated(U"photos/", 12),
        repeated(U"photos/", 12) + U"zeus.bmp: is a ",
        U"directory",
    };
    EXPECT_EQ(box.lines, expected);
}

TEST(ErrorBoxLayout, DecodesUtf8AndReplacesWhatIsNot) {
    struct Case {
        const char* bytes;
        std::u32string characters;
    };
    // clang-format off
    const Case cases[] = {
        {"zeus.bmp",                 U"zeus.bmp"},
        {"/home/j\xC3\xBCrgen/caf\xC3\xA9",  U"/home/jürgen/café"},
        {"/\xE6\x97\xA5\xE6\x9C\xAC/",       U"/日本/"},
        {"\xF0\x9F\x90\xBB",                 U"\U0001F43B"},
        {"a\xFF" "b",                        U"a\uFFFDb"},           // never in UTF-8
        {"\xC0\xAF",                         U"\uFFFD\uFFFD"},       // '/' written in two bytes
        {"\xED\xA0\x80",                     U"\uFFFD\uFFFD\uFFFD"}, // a surrogate
        {"\xF4\x90\x80\x80",                 U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"\xE6\x97",                         U"\uFFFD\uFFFD"},       // cut short
        {"\xBC" "ab",                        U"\uFFFDab"},           // a continuation alone
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(decodeUtf8(c.bytes), c.characters) << c.bytes;
}

TEST(ErrorBoxLayout, OkButtonIsCentredBeneathTheText) {
    const BoxLayout box = layOutBox(U"Error loading textures", U"", FIXED, 1024, 768);
    EXPECT_EQ(box.buttonX, (260 - OK_BUTTON_WIDTH) / 2);
    EXPECT_EQ(box.buttonY, 16 + 17 + 16);
    EXPECT_TRUE(insideOkButton(box, box.buttonX, box.buttonY));
    EXPECT_TRUE(insideOkButton(box, box.buttonX + OK_BUTTON_WIDTH, box.buttonY + OK_BUTTON_HEIGHT));
    EXPECT_FALSE(insideOkButton(box, box.buttonX - 1, box.buttonY));
    EXPECT_FALSE(insideOkButton(box, box.buttonX, box.buttonY + OK_BUTTON_HEIGHT + 1));
}
