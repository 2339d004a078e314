// showError for X11 systems: a line on standard error, then a small modal box, so that a failure
// at start-up is seen by someone who started the program from a desktop. The text is UTF-8, drawn
// with Xft in the fonts that fontconfig finds for its characters; the layout is
// error_box_layout's.
#include "platform/platform.h"

#include "platform/error_box_layout.h"

#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

const char* const BOX_TITLE = "Error";
const std::u32string BUTTON_LABEL = U"OK";
const char* const FONT = "sans-serif:size=10";

// The fonts that fontconfig offers for FONT, best first, each opened once a character needs it:
// a character is drawn in the first that has it, so that a name in any script shows as written.
struct BoxFonts {
    Display* display = nullptr;
    FcPattern* pattern = nullptr;
    FcFontSet* candidates = nullptr;
    std::vector<XftFont*> opened;       // one for each candidate, null until needed
    std::map<char32_t, XftFont*> used;  // the font of each character met so far
};

bool openFonts(BoxFonts& fonts, Display* display, int screen) {
    fonts.display = display;
    fonts.pattern = FcNameParse(reinterpret_cast<const FcChar8*>(FONT));
    if (!fonts.pattern) return false;
    FcConfigSubstitute(nullptr, fonts.pattern, FcMatchPattern);
    XftDefaultSubstitute(display, screen, fonts.pattern);
    FcResult result;
    fonts.candidates = FcFontSort(nullptr, fonts.pattern, FcTrue, nullptr, &result);
    if (!fonts.candidates || fonts.candidates->nfont == 0) return false;
    fonts.opened.assign(static_cast<size_t>(fonts.candidates->nfont), nullptr);
    return true;
}

XftFont* openCandidate(BoxFonts& fonts, size_t index) {
    if (!fonts.opened[index]) {
        FcPattern* prepared = FcFontRenderPrepare(nullptr, fonts.pattern, fonts.candidates->fonts[index]);
        if (!prepared) return nullptr;
        fonts.opened[index] = XftFontOpenPattern(fonts.display, prepared);  // owns `prepared` when it opens
        if (!fonts.opened[index]) FcPatternDestroy(prepared);
    }
    return fonts.opened[index];
}

// The first font that has `c`; where none has it, the best font, which draws its sign for a
// missing character. Null when no font opens at all.
XftFont* fontFor(BoxFonts& fonts, char32_t c) {
    auto known = fonts.used.find(c);
    if (known != fonts.used.end()) return known->second;
    XftFont* chosen = nullptr;
    for (size_t i = 0; i < fonts.opened.size() && !chosen; ++i) {
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(fonts.candidates->fonts[i], FC_CHARSET, 0, &charset) == FcResultMatch &&
            FcCharSetHasChar(charset, c)) {
            chosen = openCandidate(fonts, i);
        }
    }
    for (size_t i = 0; i < fonts.opened.size() && !chosen; ++i) chosen = openCandidate(fonts, i);
    fonts.used[c] = chosen;
    return chosen;
}

int advance(BoxFonts& fonts, char32_t c) {
    XftFont* font = fontFor(fonts, c);
    if (!font) return 0;
    const FcChar32 character = c;
    XGlyphInfo glyph;
    XftTextExtents32(fonts.display, font, &character, 1, &glyph);
    return glyph.xOff;
}

// The font's measures for `texts`: the ascent and descent are the largest of the fonts they need.
// Null ascent and descent when no font opens.
BoxFont measuresFor(BoxFonts& fonts, const std::vector<const std::u32string*>& texts) {
    BoxFont measures = {[&fonts](char32_t c) { return advance(fonts, c); }, 0, 0};
    for (const std::u32string* text : texts) {
        for (char32_t c : *text) {
            if (XftFont* font = fontFor(fonts, c)) {
                measures.ascent = std::max(measures.ascent, font->ascent);
                measures.descent = std::max(measures.descent, font->descent);
            }
        }
    }
    return measures;
}

// Draws `text` from (x, baseline), each character in its font.
void drawText(XftDraw* draw, const XftColor& colour, BoxFonts& fonts, const BoxFont& measures,
              const std::u32string& text, int x, int baseline) {
    std::vector<XftCharFontSpec> glyphs;
    for (char32_t c : text) {
        XftFont* font = fontFor(fonts, c);
        if (!font) continue;
        glyphs.push_back({font, c, static_cast<short>(x), static_cast<short>(baseline)});
        x += measures.advance(c);
    }
    XftDrawCharFontSpec(draw, &colour, glyphs.data(), static_cast<int>(glyphs.size()));
}

// What drawing the box needs.
struct BoxPainter {
    GC gc;
    XftDraw* draw;
    XftColor black;
    BoxFonts* fonts;
    BoxFont measures;
};

void drawBox(Display* display, Window window, const BoxPainter& painter, const BoxLayout& box) {
    XClearWindow(display, window);
    XSetForeground(display, painter.gc, BlackPixel(display, DefaultScreen(display)));
    int baseline = BOX_MARGIN + painter.measures.ascent;
    for (const std::u32string& line : box.lines) {
        drawText(painter.draw, painter.black, *painter.fonts, painter.measures, line, BOX_MARGIN, baseline);
        baseline += box.lineHeight;
    }
    XDrawRectangle(display, window, painter.gc, box.buttonX, box.buttonY, OK_BUTTON_WIDTH, OK_BUTTON_HEIGHT);
    const int labelX = box.buttonX + (OK_BUTTON_WIDTH - textWidth(BUTTON_LABEL, painter.measures)) / 2;
    const int labelY = box.buttonY + (OK_BUTTON_HEIGHT + painter.measures.ascent - painter.measures.descent) / 2;
    drawText(painter.draw, painter.black, *painter.fonts, painter.measures, BUTTON_LABEL, labelX, labelY);
    XFlush(display);
}

void setWindowProperties(Display* display, Window window, const BoxLayout& box) {
    XStoreName(display, window, BOX_TITLE);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(BOX_TITLE), 5);

    XClassHint classHint;
    char resName[] = "corvalune";
    char resClass[] = "Corvalune";
    classHint.res_name = resName;
    classHint.res_class = resClass;
    XSetClassHint(display, window, &classHint);

    // A fixed-size dialog: window managers then neither tile nor resize it.
    XSizeHints* sizeHints = XAllocSizeHints();
    if (sizeHints) {
        sizeHints->flags = PMinSize | PMaxSize | PPosition;
        sizeHints->min_width = sizeHints->max_width = box.width;
        sizeHints->min_height = sizeHints->max_height = box.height;
        XSetWMNormalHints(display, window, sizeHints);
        XFree(sizeHints);
    }
    Atom windowType = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    Atom dialogType = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(display, window, windowType, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&dialogType), 1);
    Atom modalState = XInternAtom(display, "_NET_WM_STATE_MODAL", False);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&modalState), 1);
}

// Shows the box and waits until the user dismisses it.
void runBox(Display* display, BoxFonts& fonts, const char* text, const std::string& detail) {
    const int screen = DefaultScreen(display);
    const std::u32string message = decodeUtf8(text);
    const std::u32string why = decodeUtf8(detail);
    const std::u32string ellipsis(1, ELLIPSIS);
    BoxPainter painter;
    painter.fonts = &fonts;
    painter.measures = measuresFor(fonts, {&message, &why, &ellipsis, &BUTTON_LABEL});
    if (painter.measures.ascent == 0) return;  // no font opens: standard error has said it all
    const BoxLayout box =
        layOutBox(message, why, painter.measures, DisplayWidth(display, screen), DisplayHeight(display, screen));

    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), box.x, box.y,
                                        static_cast<unsigned>(box.width), static_cast<unsigned>(box.height), BOX_BORDER,
                                        BlackPixel(display, screen), WhitePixel(display, screen));
    setWindowProperties(display, window, box);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    XSelectInput(display, window,
                 ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);

    Visual* visual = DefaultVisual(display, screen);
    Colormap colormap = DefaultColormap(display, screen);
    painter.gc = XCreateGC(display, window, 0, nullptr);
    painter.draw = XftDrawCreate(display, window, visual, colormap);
    const XRenderColor black = {0, 0, 0, 0xFFFF};
    const bool drawable = painter.draw && XftColorAllocValue(display, visual, colormap, &black, &painter.black);
    XMapRaised(display, window);

    bool pressedOnButton = false;
    bool windowGone = false;
    for (bool done = false; !done;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.xany.window != window) continue;  // left over from an earlier box
        switch (event.type) {
        case MapNotify:
            // Keys should reach the box even where no window manager hands out the focus.
            XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
            break;
        case Expose:
            if (event.xexpose.count == 0 && drawable) drawBox(display, window, painter, box);
            break;
        case KeyPress: {
            KeySym key = XLookupKeysym(&event.xkey, 0);
            done = key == XK_Return || key == XK_KP_Enter || key == XK_Escape;
            break;
        }
        case ButtonPress:
            pressedOnButton = event.xbutton.button == Button1 && insideOkButton(box, event.xbutton.x, event.xbutton.y);
            break;
        case ButtonRelease:
            done = pressedOnButton && insideOkButton(box, event.xbutton.x, event.xbutton.y);
            pressedOnButton = false;
            break;
        case ClientMessage:
            done = static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow;
            break;
        case DestroyNotify:
            done = windowGone = true;  // someone else removed the box
            break;
        default:
            break;
        }
    }
    if (drawable) XftColorFree(display, visual, colormap, &painter.black);
    if (painter.draw) XftDrawDestroy(painter.draw);
    XFreeGC(display, painter.gc);
    if (!windowGone) XDestroyWindow(display, window);
    XSync(display, False);
}

}  // namespace

void showError(const char* text, const std::string& detail) {
    if (detail.empty()) {
        std::fprintf(stderr, "Error: %s\n", text);
    } else {
        std::fprintf(stderr, "Error: %s (%s)\n", text, detail.c_str());
    }
    std::fflush(stderr);

    // One connection and one set of fonts for every box, kept until the program ends: closing a
    // connection that Xft has drawn on leaves libXrender holding a record of it (Xft frees its
    // glyphs as the connection closes, after libXrender has let go of it), and a later connection
    // at the same address would be sent requests from that stale record.
    static Display* const display = XOpenDisplay(nullptr);
    static BoxFonts fonts;
    static const bool fontsOpen = display && openFonts(fonts, display, DefaultScreen(display));
    if (fontsOpen) runBox(display, fonts, text, detail);
}
