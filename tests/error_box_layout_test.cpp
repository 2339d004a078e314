// What the error box shows: names made visible and isolated, a detail shortened in the middle, and
// the lines and measures of the box in a core font of fixed advances on screens of several sizes.
#include "error_box/layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string repeated(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

const std::string MESSAGE = "Can't Find Bitmap";
const std::string NOT_FOUND = "No such file or directory";
// 3,009 characters: 150 directories of 19 letters each, then the file.
const std::string LONG_PATH = "/" + repeated("abcdefghijklmnopqrs/", 150).substr(0, 2999) + "/zeus.bmp";
// A reason with ": " in it.
const std::string HEADER_SIZE =
    "an information header of 8 bytes is not supported (Windows: 40, 52, 56, 108 or 124; "
    "OS/2: 12, or 16 to 64 and a multiple of 4)";

// Six pixels a character, twelve for CJK ideographs and the like, 13 pixels high: as X's "fixed".
const WrapText FIXED = [](const std::string& text, int width) {
    return wrapWithAdvances(
        text, width, [](gunichar c) { return c >= 0x2E80 ? 12 : 6; }, 13);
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
        std::string path, reason;
        int screenWidth, screenHeight;
        size_t detailLines;
        int width, height;
        bool whole;  // the detail is shown whole, else with an ellipsis for its middle
        std::string ending;
    };
    // clang-format off
    const Case cases[] = {
        // 31 lines of 100 characters would make a box 632 x 614; 23 fit on the screen.
        {"long path, small screen",  LONG_PATH, NOT_FOUND,              640, 480,   23, 632, 478, false, "/zeus.bmp: " + NOT_FOUND},
        {"long path, large screen",  LONG_PATH, NOT_FOUND,              1024, 768,  31, 632, 614, true,  "/zeus.bmp: " + NOT_FOUND},
        {"no detail",                "", "",                            1024, 768,  0,  260, 87,  true,  ""},
        // 12 pixels an ideograph, and a line may end after any of them: 3,852 pixels in 7 lines.
        {"CJK path",                 "/home/" + repeated("日本語", 100) + "/zeus.bmp", NOT_FOUND,
                                                                        1024, 768,  7,  632, 206, true,  "/zeus.bmp: " + NOT_FOUND},
        // 286 pixels of text: 47 characters to a line; 8 lines.
        {"long name, narrow screen", "/home/" + repeated("x", 400) + "/zeus.bmp", NOT_FOUND,
                                                                        320, 240,   8,  314, 223, false, "/zeus.bmp: " + NOT_FOUND},
        {"no slash, narrow screen",  "", repeated("why ", 300),         320, 240,   8,  314, 223, false, "why "},
        {"room for the text only",   LONG_PATH, NOT_FOUND,              300, 100,   0,  260, 87,  false, ""},
        // The whole reason after the file's name, ": " and all.
        {"reason with \": \"",       LONG_PATH + LONG_PATH, HEADER_SIZE, 320, 240,  8,  314, 223, false, "/zeus.bmp: " + HEADER_SIZE},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string detail = c.path.empty() ? c.reason : c.path + ": " + c.reason;
        const BoxLayout box = layOutBox(MESSAGE, detailFor(c.path, c.reason), FIXED, c.screenWidth, c.screenHeight);
        EXPECT_EQ(box.wrappedText.lines, std::vector<std::string>{MESSAGE});
        EXPECT_EQ(box.wrappedDetail.lines.size(), c.detailLines);
        EXPECT_EQ(box.width, c.width);
        EXPECT_EQ(box.height, c.height);
        EXPECT_EQ(box.detail == detail, c.whole);
        expectOnScreenAndWhole(box, detail, c.screenWidth, c.screenHeight);
        ASSERT_GE(box.detail.size(), c.ending.size());
        EXPECT_EQ(box.detail.substr(box.detail.size() - c.ending.size()), c.ending);
    }
}

TEST(ErrorBoxLayout, WrapsAfterSpacesAndSlashes) {
    const std::string path = "/home/user/" + repeated("photos/", 24) + "zeus.bmp";
    const BoxLayout box = layOutBox(MESSAGE, detailFor(path, "is a directory"), FIXED, 1024, 768);
    // 100 characters to a line: the first breaks after the slash before its 100th character.
    const std::vector<std::string> expected = {
        "/home/user/" + repeated("photos/", 12),
        repeated("photos/", 12) + "zeus.bmp: is a ",
        "directory",
    };
    EXPECT_EQ(box.wrappedDetail.lines, expected);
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
    for (const Case& c : cases) EXPECT_EQ(visibleText(c.bytes), c.shown) << c.bytes;
}

TEST(ErrorBoxLayout, OkButtonIsCentredBeneathTheText) {
    const BoxLayout box = layOutBox("Error loading textures", Detail{}, FIXED, 1024, 768);
    EXPECT_EQ(box.buttonX, (260 - OK_BUTTON_WIDTH) / 2);
    EXPECT_EQ(box.buttonY, 16 + 13 + 16);
    EXPECT_TRUE(insideOkButton(box, box.buttonX, box.buttonY));
    EXPECT_TRUE(insideOkButton(box, box.buttonX + OK_BUTTON_WIDTH, box.buttonY + OK_BUTTON_HEIGHT));
    EXPECT_FALSE(insideOkButton(box, box.buttonX - 1, box.buttonY));
    EXPECT_FALSE(insideOkButton(box, box.buttonX, box.buttonY + OK_BUTTON_HEIGHT + 1));
}

TEST(ErrorBoxLayout, ShowsWhatWouldHideOrReorderAsItsCode) {
    struct Case {
        const char* name;
        std::string bytes, shown;
    };
    // clang-format off
    const Case cases[] = {
        {"right-to-left override", "invoice\u202Efdp.exe\u202C", "invoice<U+202E>fdp.exe<U+202C>"},
        {"marks and isolates",     "a\u200E\u200F\u2066\u2069b",  "a<U+200E><U+200F><U+2066><U+2069>b"},
        {"zero-width space",       "a\u200Bb",                    "a<U+200B>b"},
        {"byte order mark",        "\uFEFFa\u00ADb",              "<U+FEFF>a<U+00AD>b"},
        {"newline, tab, escape",   "a\nb\tc\x1B",                 "a<U+000A>b<U+0009>c<U+001B>"},
        {"line separator",         "a\u2028b",                    "a<U+2028>b"},
        {"Hangul filler",          "a\u3164b",                    "a<U+3164>b"},
        {"halfwidth Hangul filler", "a\uFFA0b",                   "a<U+FFA0>b"},
        {"grapheme joiner",        "a\u034Fb",                    "a<U+034F>b"},
        {"joiner in Latin",        "a\u200Db",                    "a<U+200D>b"},
        // Between Persian letters a non-joiner shapes the word and stays.
        {"non-joiner in Persian",  "\u0645\u06CC\u200C\u0631\u0648\u0645", "\u0645\u06CC\u200C\u0631\u0648\u0645"},
        // After a mark, the virama or al-lakuna that a joiner asks to join with what follows.
        {"joiner in Sinhala",      "\u0DC1\u0DCA\u200D\u0DBB\u0DD3", "\u0DC1\u0DCA\u200D\u0DBB\u0DD3"},
        {"Devanagari half form",   "\u0915\u094D\u200D\u0937",   "\u0915\u094D\u200D\u0937"},
        {"Hebrew and accents",     "/home/\u05D0\u05D1/jürgen", "/home/\u05D0\u05D1/jürgen"},
        {"not UTF-8",              "a\xFF" "b",                   "a\uFFFDb"},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(visibleText(c.bytes), c.shown) << c.name;
}

TEST(ErrorBoxLayout, IsolatesThePathAndEachNameInItOnScreenOnly) {
    const std::string LRI = "\u2066", FSI = "\u2068", PDI = "\u2069";
    struct Case {
        std::string path, reason, rest, isolated;
    };
    // clang-format off
    const Case cases[] = {
        {"/home/\u05D0\u05D1/zeus.bmp", "No such file or directory", ": No such file or directory",
         LRI + "/" + FSI + "home" + PDI + "/" + FSI + "\u05D0\u05D1" + PDI + "/" + FSI + "zeus.bmp" + PDI + PDI},
        // A name may hold ": ", and so may a reason.
        {"./a: b/zeus.bmp", "OS/2: 12", ": OS/2: 12",
         LRI + FSI + "." + PDI + "/" + FSI + "a: b" + PDI + "/" + FSI + "zeus.bmp" + PDI + PDI},
        {"", "OpenGL is not working", "OpenGL is not working", LRI + PDI},
        {"/a\u202E", "", "", LRI + "/" + FSI + "a<U+202E>" + PDI + PDI},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Detail detail = detailFor(c.path, c.reason);
        EXPECT_EQ(detail.rest, c.rest);
        EXPECT_EQ(isolatedPath(detail.path), c.isolated);
        // Copied as it is.
        EXPECT_EQ(withoutIsolates(isolatedPath(detail.path)), detail.path);
    }
}

TEST(ErrorBoxLayout, ShortensThePathInTheMiddleKeepingItsLastName) {
    // A box that takes so many characters of detail.
    auto within = [](size_t characters) {
        return [characters](const Detail& d) {
            return g_utf8_strlen((d.path + d.rest).c_str(), -1) <= static_cast<glong>(characters);
        };
    };
    const Detail detail = detailFor("/home/" + repeated("abcdefghij/", 10) + "zeus.bmp", NOT_FOUND);
    struct Case {
        size_t room;
        std::string path, rest;
    };
    // clang-format off
    const Case cases[] = {
        {200, detail.path,                   detail.rest},
        {50,  "/home/abcdefg\u2026/zeus.bmp",  ": No such file or directory"},
        // No room for the last name: as much of each end of the path.
        {35,  "/hom\u2026bmp",                 ": No such file or directory"},
        // No room for the reason: an ellipsis for the path, and the reason's ends.
        {10,  "\u2026",                        ": No\u2026tory"},
        {1,   "",                              ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Detail shown = shortenDetail(detail, within(c.room));
        EXPECT_EQ(shown.path, c.path) << c.room;
        EXPECT_EQ(shown.rest, c.rest) << c.room;
    }
}
