// The error box's layout, with no display: where the detail is shortened, and the box's measures.
#include "platform/error_box_layout.h"

#include <algorithm>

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

// `detail` as it fits into `room` pixels of height, shortened in the middle where it does not.
std::string fitDetail(const std::string& detail, int room, const WrapText& wrap, int width) {
    if (detail.empty() || wrap(detail, width).height <= room) return detail;
    const std::vector<size_t> at = characterStarts(detail);
    const size_t count = at.size() - 1;
    // Characters [0, headEnd) and [tailStart, count) with an ellipsis between them.
    auto shortened = [&](size_t headEnd, size_t tailStart) {
        return detail.substr(0, at[headEnd]) + ELLIPSIS + detail.substr(at[tailStart]);
    };
    auto fits = [&](size_t headEnd, size_t tailStart) {
        return wrap(shortened(headEnd, tailStart), width).height <= room;
    };
    if (!fits(0, count)) return "";
    const size_t slash = detail.rfind('/');
    if (slash != std::string::npos) {
        const size_t tail = static_cast<size_t>(std::lower_bound(at.begin(), at.end(), slash) - at.begin());
        if (fits(0, tail)) return shortened(largestFitting(tail, [&](size_t n) { return fits(n, tail); }), tail);
    }
    const size_t kept = largestFitting(count, [&](size_t k) { return fits(k - k / 2, count - k / 2); });
    return shortened(kept - kept / 2, count - kept / 2);
}

}  // namespace

BoxLayout layOutBox(const std::string& text, const std::string& detail, const WrapText& wrap, int screenWidth,
                    int screenHeight) {
    BoxLayout box;
    box.wrapWidth = std::max(1, std::min(BOX_MAX_TEXT_WIDTH, screenWidth - 2 * (BOX_BORDER + BOX_MARGIN)));
    box.text = validUtf8(text);
    box.wrappedText = wrap(box.text, box.wrapWidth);
    box.detailY = BOX_MARGIN + box.wrappedText.height + BOX_LINE_GAP;
    // Everything but the text and the detail: the border, the margins above, below the detail and
    // below the button, and the button.
    const int around = 2 * BOX_BORDER + 3 * BOX_MARGIN + OK_BUTTON_HEIGHT;
    box.detail = fitDetail(validUtf8(detail), screenHeight - around - (box.detailY - BOX_MARGIN), wrap, box.wrapWidth);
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

WrappedText wrapWithPango(PangoLayout* layout, const std::string& text, int width) {
    // The texts are the program's own English sentences, which names of any script stand in: the
    // paragraphs run left to right, and only the names' own runs of right-to-left script turn.
    pango_layout_set_auto_dir(layout, FALSE);
    pango_context_set_base_dir(pango_layout_get_context(layout), PANGO_DIRECTION_LTR);
    pango_layout_context_changed(layout);
    pango_layout_set_width(layout, width * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_spacing(layout, BOX_LINE_GAP * PANGO_SCALE);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    WrappedText wrapped;
    for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
        const PangoLayoutLine* line = static_cast<const PangoLayoutLine*>(l->data);
        wrapped.lines.push_back(text.substr(static_cast<size_t>(line->start_index), static_cast<size_t>(line->length)));
    }
    pango_layout_get_pixel_size(layout, &wrapped.width, &wrapped.height);
    return wrapped;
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
