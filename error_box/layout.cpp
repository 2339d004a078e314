// The error box's texts and its layout in the core font, with no display.
#include "error_box/layout.h"

#include <pango/pango.h>

#include <algorithm>
#include <cstdio>

namespace {

// `text` with every byte that begins no well-formed UTF-8 sequence replaced by U+FFFD.
std::string validUtf8(const std::string& text) {
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out = valid;
    g_free(valid);
    return out;
}

// Where each character of valid UTF-8 `text` starts, and where the text ends.
std::vector<size_t> characterStarts(const std::string& text) {
    std::vector<size_t> starts;
    for (const char* at = text.c_str(); *at; at = g_utf8_next_char(at)) starts.push_back(at - text.c_str());
    starts.push_back(text.size());
    return starts;
}

// A letter or mark of a script that joiners shape: from Hebrew on, past Latin, Greek and Cyrillic.
bool shapedByJoiners(gunichar c) { return c >= 0x0590 && (g_unichar_isalpha(c) || g_unichar_ismark(c)); }

// Whether `c`, between `before` and `after`, is shown as its code rather than applied.
bool shownAsCode(gunichar c, gunichar before, gunichar after) {
    switch (g_unichar_type(c)) {
    case G_UNICODE_CONTROL:
    case G_UNICODE_LINE_SEPARATOR:
    case G_UNICODE_PARAGRAPH_SEPARATOR:
        return true;
    case G_UNICODE_FORMAT:  // the bidirectional controls among them
        return !((c == 0x200C || c == 0x200D) && shapedByJoiners(before) && shapedByJoiners(after));
    default:
        // Letters and marks that draw nothing: the combining grapheme joiner and the Hangul fillers.
        return c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0;
    }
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

// `text` as `fits` takes it, shortened in the middle where it must be: keeping its start and
// what follows byte `keep` where it can, else as much of each end; empty where not even an ellipsis
// fits.
std::string shortenInTheMiddle(const std::string& text, size_t keep,
                               const std::function<bool(const std::string&)>& fits) {
    if (fits(text)) return text;
    const std::vector<size_t> at = characterStarts(text);
    const size_t count = at.size() - 1;
    // Characters [0, headEnd) and [tailStart, count) with an ellipsis between them.
    auto shortened = [&](size_t headEnd, size_t tailStart) {
        return text.substr(0, at[headEnd]) + ELLIPSIS + text.substr(at[tailStart]);
    };
    auto fitsShortened = [&](size_t headEnd, size_t tailStart) { return fits(shortened(headEnd, tailStart)); };
    if (!fitsShortened(0, count)) return "";
    if (keep != std::string::npos) {
        const size_t tail = static_cast<size_t>(std::lower_bound(at.begin(), at.end(), keep) - at.begin());
        if (fitsShortened(0, tail)) {
            return shortened(largestFitting(tail, [&](size_t n) { return fitsShortened(n, tail); }), tail);
        }
    }
    const size_t kept = largestFitting(count, [&](size_t k) { return fitsShortened(k - k / 2, count - k / 2); });
    return shortened(kept - kept / 2, count - kept / 2);
}

}  // namespace

std::string visibleText(const std::string& bytes) {
    const std::string valid = validUtf8(bytes);
    std::string out;
    gunichar before = 0;
    for (const char* at = valid.c_str(); *at; at = g_utf8_next_char(at)) {
        const gunichar c = g_utf8_get_char(at);
        const char* next = g_utf8_next_char(at);
        if (shownAsCode(c, before, *next ? g_utf8_get_char(next) : 0)) {
            char code[16];
            std::snprintf(code, sizeof code, "<U+%04X>", static_cast<unsigned>(c));
            out += code;
        } else {
            out.append(at, next);
        }
        before = c;
    }
    return out;
}

Detail detailFor(const std::string& path, const std::string& reason) {
    if (path.empty()) return {"", visibleText(reason)};
    return {visibleText(path), reason.empty() ? "" : ": " + visibleText(reason)};
}

std::string isolatedPath(const std::string& path) {
    const char* const LRI = "\u2066";
    const char* const FSI = "\u2068";
    const char* const PDI = "\u2069";
    std::string out = LRI;
    for (size_t start = 0;;) {
        const size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start) out += FSI + path.substr(start, slash - start) + PDI;
        if (slash == path.size()) break;
        out += '/';
        start = slash + 1;
    }
    return out + PDI;
}

std::string withoutIsolates(const std::string& shown) {
    std::string out;
    for (const char* at = shown.c_str(); *at; at = g_utf8_next_char(at)) {
        const gunichar c = g_utf8_get_char(at);
        const char* next = g_utf8_next_char(at);
        if (c < 0x2066 || c > 0x2069) out.append(at, next);
    }
    return out;
}

Detail shortenDetail(const Detail& detail, const DetailFits& fits) {
    if (fits(detail)) return detail;
    const size_t slash = detail.path.rfind('/');
    if (!detail.path.empty()) {
        const std::string path = shortenInTheMiddle(detail.path, slash, [&](const std::string& path) {
            return fits(Detail{path, detail.rest});
        });
        if (!path.empty()) return {path, detail.rest};
    }
    const std::string path = detail.path.empty() ? "" : ELLIPSIS;
    const std::string rest = shortenInTheMiddle(detail.rest, std::string::npos, [&](const std::string& rest) {
        return fits(Detail{path, rest});
    });
    return rest.empty() ? Detail{} : Detail{path, rest};
}

BoxLayout layOutBox(const std::string& text, const Detail& detail, const WrapText& wrap, int screenWidth,
                    int screenHeight) {
    BoxLayout box;
    box.wrapWidth = std::max(1, std::min(BOX_MAX_TEXT_WIDTH, screenWidth - 2 * (BOX_BORDER + BOX_MARGIN)));
    box.text = text;
    box.wrappedText = wrap(box.text, box.wrapWidth);
    box.detailY = BOX_MARGIN + box.wrappedText.height + BOX_LINE_GAP;
    // Everything but the text and the detail: the border, the margins above, below the detail and
    // below the button, and the button.
    const int around = 2 * BOX_BORDER + 3 * BOX_MARGIN + OK_BUTTON_HEIGHT;
    const int room = screenHeight - around - (box.detailY - BOX_MARGIN);
    const Detail shown = shortenDetail(detail, [&](const Detail& d) {
        return d.path.size() + d.rest.size() == 0 || wrap(d.path + d.rest, box.wrapWidth).height <= room;
    });
    box.detail = shown.path + shown.rest;
    if (!box.detail.empty()) box.wrappedDetail = wrap(box.detail, box.wrapWidth);

    const int widest = std::max(box.wrappedText.width, box.wrappedDetail.width);
    box.width = std::min(std::max(BOX_MIN_WIDTH, widest + 2 * BOX_MARGIN), std::max(1, screenWidth - 2 * BOX_BORDER));
    box.buttonX = (box.width - OK_BUTTON_WIDTH) / 2;
    box.buttonY = (box.detail.empty() ? BOX_MARGIN + box.wrappedText.height : box.detailY + box.wrappedDetail.height) +
                  BOX_MARGIN;
    box.height = box.buttonY + OK_BUTTON_HEIGHT + BOX_MARGIN;
    box.x = std::max(0, (screenWidth - box.width - 2 * BOX_BORDER) / 2);
    box.y = std::max(0, (screenHeight - box.height - 2 * BOX_BORDER) / 2);
    return box;
}
WrappedText wrapWithAdvances(const std::string& text, int width, const std::function<int(gunichar)>& advance,
                             int lineHeight) {
    const std::vector<size_t> at = characterStarts(text);
    const size_t count = at.size() - 1;
    std::vector<PangoLogAttr> breaks(count + 1);
    pango_get_log_attrs(text.data(), static_cast<int>(text.size()), -1, pango_language_get_default(), breaks.data(),
                        static_cast<int>(breaks.size()));
    WrappedText wrapped;
    size_t start = 0;
    do {
        // As many characters as fit (at least one), then back to the last place the line may end.
        size_t end = start;
        size_t lastBreak = start;
        int lineWidth = 0, widthAtBreak = 0;
        for (; end < count; ++end) {
            const int step = advance(g_utf8_get_char(text.c_str() + at[end]));
            if (lineWidth + step > width && end > start) break;
            lineWidth += step;
            if (breaks[end + 1].is_line_break) lastBreak = end + 1, widthAtBreak = lineWidth;
        }
        if (end < count && lastBreak > start) end = lastBreak, lineWidth = widthAtBreak;
        wrapped.lines.push_back(text.substr(at[start], at[end] - at[start]));
        wrapped.width = std::max(wrapped.width, lineWidth);
        start = end;
    } while (start < count);
    const int lines = static_cast<int>(wrapped.lines.size());
    wrapped.height = lines * lineHeight + (lines - 1) * BOX_LINE_GAP;
    return wrapped;
}

bool insideOkButton(const BoxLayout& box, int x, int y) {
    return x >= box.buttonX && x <= box.buttonX + OK_BUTTON_WIDTH && y >= box.buttonY &&
           y <= box.buttonY + OK_BUTTON_HEIGHT;
}
