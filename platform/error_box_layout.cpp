// The error box's layout, with no display: wrapping, shortening and sizes.
#include "platform/error_box_layout.h"

#include <algorithm>

namespace {

const char32_t REPLACEMENT = U'\uFFFD';

// The longest run of characters from `start` that fits into `maxWidth` (at least one), ended after
// its last space or slash where the text goes on beyond it.
size_t lineEnd(const std::u32string& text, size_t start, int maxWidth, const BoxFont& font) {
    size_t end = start;
    for (int width = 0; end < text.size(); ++end) {
        width += font.advance(text[end]);
        if (width > maxWidth && end > start) break;
    }
    if (end < text.size()) {
        const size_t breakAt = text.find_last_of(U" /", end - 1);
        if (breakAt != std::u32string::npos && breakAt > start) end = breakAt + 1;
    }
    return end;
}

std::vector<std::u32string> wrap(const std::u32string& text, int maxWidth, const BoxFont& font) {
    std::vector<std::u32string> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = lineEnd(text, start, maxWidth, font);
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// The largest n in [0, limit) for which fits(n) holds, given that fits(0) does.
template <typename Fits>
size_t largestFitting(size_t limit, Fits fits) {
    size_t fitting = 0;
    for (size_t tooMany = limit; tooMany - fitting > 1;) {
        const size_t middle = fitting + (tooMany - fitting) / 2;
        (fits(middle) ? fitting : tooMany) = middle;
    }
    return fitting;
}

// `detail` wrapped into at most `maxLines` lines, shortened in the middle where it needs more.
std::vector<std::u32string> fitDetail(const std::u32string& detail, size_t maxLines, int maxWidth,
                                      const BoxFont& font) {
    std::vector<std::u32string> lines = wrap(detail, maxWidth, font);
    if (lines.size() <= maxLines) return lines;
    if (maxLines == 0) return {};
    auto shortened = [&](size_t headEnd, size_t tailStart) {
        return wrap(detail.substr(0, headEnd) + ELLIPSIS + detail.substr(tailStart), maxWidth, font);
    };
    auto fits = [&](size_t headEnd, size_t tailStart) { return shortened(headEnd, tailStart).size() <= maxLines; };
    const size_t slash = detail.rfind(U'/');
    if (slash != std::u32string::npos && fits(0, slash)) {
        const size_t head = largestFitting(slash, [&](size_t n) { return fits(n, slash); });
        return shortened(head, slash);
    }
    const size_t n = detail.size();
    const size_t kept = largestFitting(n, [&](size_t k) { return fits(k - k / 2, n - k / 2); });
    return shortened(kept - kept / 2, n - kept / 2);
}

}  // namespace

std::u32string decodeUtf8(const std::string& text) {
    // By a sequence's first byte: how many bytes it has, the bits that byte gives, and the least
    // value that needs that many (anything less is written too long).
    struct Sequence {
        unsigned firstFrom, firstTo;
        size_t length;
        unsigned bits;
        char32_t least;
    };
    // clang-format off
    static const Sequence SEQUENCES[] = {
        {0x00, 0x7F, 1, 0x7F, 0x0},
        {0xC2, 0xDF, 2, 0x1F, 0x80},
        {0xE0, 0xEF, 3, 0x0F, 0x800},
        {0xF0, 0xF4, 4, 0x07, 0x10000},
    };
    // clang-format on
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        const auto byte = [&](size_t at) { return at < text.size() ? static_cast<unsigned char>(text[at]) : 0u; };
        const unsigned first = byte(i);
        const Sequence* sequence = nullptr;
        for (const Sequence& s : SEQUENCES) {
            if (first >= s.firstFrom && first <= s.firstTo) sequence = &s;
        }
        bool wellFormed = sequence != nullptr;
        char32_t value = wellFormed ? first & sequence->bits : 0;
        for (size_t k = 1; wellFormed && k < sequence->length; ++k) {
            const unsigned next = byte(i + k);
            wellFormed = (next & 0xC0) == 0x80;
            value = value << 6 | (next & 0x3F);
        }
        wellFormed = wellFormed && value >= sequence->least && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
        out.push_back(wellFormed ? value : REPLACEMENT);
        i += wellFormed ? sequence->length : 1;
    }
    return out;
}

int textWidth(const std::u32string& text, const BoxFont& font) {
    int width = 0;
    for (char32_t c : text) width += font.advance(c);
    return width;
}

BoxLayout layOutBox(const std::u32string& text, const std::u32string& detail, const BoxFont& font, int screenWidth,
                    int screenHeight) {
    BoxLayout box;
    box.lineHeight = font.ascent + font.descent + BOX_LINE_GAP;
    // Everything but the lines: the border, the margins above, between and below, and the button.
    const int aroundLines = 2 * BOX_BORDER + 3 * BOX_MARGIN + OK_BUTTON_HEIGHT;
    const size_t maxLines = static_cast<size_t>(std::max(1, (screenHeight - aroundLines) / box.lineHeight));
    const int maxTextWidth = std::max(1, std::min(BOX_MAX_TEXT_WIDTH, screenWidth - 2 * (BOX_BORDER + BOX_MARGIN)));

    box.lines = wrap(text, maxTextWidth, font);
    if (box.lines.size() > maxLines) box.lines.resize(maxLines);
    for (std::u32string& line : fitDetail(detail, maxLines - box.lines.size(), maxTextWidth, font)) {
        box.lines.push_back(std::move(line));
    }

    int widest = 0;
    for (const std::u32string& line : box.lines) widest = std::max(widest, textWidth(line, font));
    box.width = std::min(std::max(BOX_MIN_WIDTH, widest + 2 * BOX_MARGIN), std::max(1, screenWidth - 2 * BOX_BORDER));
    box.buttonX = (box.width - OK_BUTTON_WIDTH) / 2;
    box.buttonY = BOX_MARGIN + static_cast<int>(box.lines.size()) * box.lineHeight + BOX_MARGIN;
    box.height = box.buttonY + OK_BUTTON_HEIGHT + BOX_MARGIN;
    box.x = std::max(0, (screenWidth - box.width - 2 * BOX_BORDER) / 2);
    box.y = std::max(0, (screenHeight - box.height - 2 * BOX_BORDER) / 2);
    return box;
}

bool insideOkButton(const BoxLayout& box, int x, int y) {
    return x >= box.buttonX && x <= box.buttonX + OK_BUTTON_WIDTH && y >= box.buttonY &&
           y <= box.buttonY + OK_BUTTON_HEIGHT;
}
