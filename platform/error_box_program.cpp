// corvalune-error-box PARENT DISPLAY TEXT [DETAIL]: the program's error box, a small modal window
// titled "Error" on X display DISPLAY (empty: $DISPLAY) with TEXT, DETAIL beneath it and an OK
// button, until the user presses OK, Return or Escape, or closes it, or until the process PARENT,
// which started it, ends. showError starts it from beside the
// executable and waits for it, so that the libraries that lay out and draw text are loaded only by
// a start that shows a box. The text is laid out and drawn by Pango with Cairo, in whichever fonts
// have its characters; where fontconfig finds no font at all, in the X server's core font.
// Status 0 once dismissed; 1, having said why on standard error, when no box can be shown.
#include "platform/error_box_layout.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* const BOX_TITLE = "Error";
const char* const BUTTON_LABEL = "OK";
// The server's own fonts, tried in turn: every X server has "fixed", some in Unicode.
const char* const CORE_FONTS[] = {"-misc-fixed-medium-r-semicondensed--13-*-*-*-*-*-iso10646-1", "fixed"};

// Draws `text` wrapped at `width` with its top left corner at (x, y).
using TextDraw = std::function<void(const std::string& text, int width, int x, int y)>;

// How the box's text is wrapped and drawn: with Pango, or in a core font. `show` puts what was
// drawn on the window.
struct Text {
    WrapText wrap;
    TextDraw draw;
    std::function<void()> show;
};

// The text in Pango's fonts, drawn with Cairo into a picture of the box that is then put on the
// window: cairo's own X drawing would keep a record of the display, which outlives the box.
struct PangoText {
    PangoFontMap* fonts = nullptr;
    PangoContext* context = nullptr;
    PangoLayout* layout = nullptr;
    cairo_surface_t* surface = nullptr;
    cairo_t* cairo = nullptr;
};

// False where fontconfig finds no font for the box.
bool openPango(PangoText& pango) {
    pango.fonts = pango_cairo_font_map_new();
    pango.context = pango_font_map_create_context(pango.fonts);
    PangoFontDescription* font = pango_font_description_from_string(BOX_FONT);
    pango.layout = pango_layout_new(pango.context);
    pango_layout_set_font_description(pango.layout, font);
    PangoFont* found = pango_font_map_load_font(pango.fonts, pango.context, font);
    pango_font_description_free(font);
    if (found) g_object_unref(found);
    return found != nullptr;
}

void closePango(PangoText& pango) {
    if (pango.cairo) cairo_destroy(pango.cairo);
    if (pango.surface) cairo_surface_destroy(pango.surface);
    g_object_unref(pango.layout);
    g_object_unref(pango.context);
    g_object_unref(pango.fonts);
}

// A blank picture: white, with black to draw in.
void clearPicture(cairo_t* cairo) {
    cairo_set_source_rgb(cairo, 1, 1, 1);
    cairo_paint(cairo);
    cairo_set_source_rgb(cairo, 0, 0, 0);
}

WrapText pangoWrap(PangoText& pango) {
    return [&pango](const std::string& text, int width) { return wrapWithPango(pango.layout, text, width); };
}

TextDraw pangoDraw(PangoText& pango) {
    return [&pango](const std::string& text, int width, int x, int y) {
        wrapWithPango(pango.layout, text, width);
        cairo_move_to(pango.cairo, x, y);
        pango_cairo_show_layout(pango.cairo, pango.layout);
    };
}

// Whether the window's pixels are cairo's RGB24 ones: 32 bits, red, green and blue in its bytes.
bool takesRgb24(Display* display, const Visual* visual) {
    int formats = 0;
    XPixmapFormatValues* format = XListPixmapFormats(display, &formats);
    bool bits32 = false;
    for (int i = 0; i < formats; ++i) {
        bits32 = bits32 ||
                 (format[i].depth == DefaultDepth(display, DefaultScreen(display)) && format[i].bits_per_pixel == 32);
    }
    if (format) XFree(format);
    return bits32 && visual->c_class == TrueColor && visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 &&
           visual->blue_mask == 0xFF;
}

std::function<void()> pangoShow(PangoText& pango, Display* display, Window window, GC gc) {
    return [&pango, display, window, gc] {
        cairo_surface_flush(pango.surface);
        const int width = cairo_image_surface_get_width(pango.surface);
        const int height = cairo_image_surface_get_height(pango.surface);
        XImage* image = XCreateImage(display, DefaultVisual(display, DefaultScreen(display)),
                                     static_cast<unsigned>(DefaultDepth(display, DefaultScreen(display))), ZPixmap, 0,
                                     reinterpret_cast<char*>(cairo_image_surface_get_data(pango.surface)),
                                     static_cast<unsigned>(width), static_cast<unsigned>(height), 32,
                                     cairo_image_surface_get_stride(pango.surface));
        if (!image) return;
        const uint32_t one = 1;
        image->byte_order = *reinterpret_cast<const unsigned char*>(&one) ? LSBFirst : MSBFirst;  // cairo's
        XPutImage(display, window, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
        image->data = nullptr;  // cairo's
        XDestroyImage(image);
        clearPicture(pango.cairo);  // for the next time the box is drawn
    };
}

// The text in a core font of the server: characters it lacks show as '?', in stored order.
XFontStruct* openCoreFont(Display* display) {
    for (const char* name : CORE_FONTS) {
        if (XFontStruct* font = XLoadQueryFont(display, name)) return font;
    }
    return nullptr;
}

XChar2b coreCharacter(const XFontStruct& font, gunichar c) {
    const unsigned row = c >> 8, column = c & 0xFF;
    const bool inFont = c <= 0xFFFF && row >= font.min_byte1 && row <= font.max_byte1 &&
                        column >= font.min_char_or_byte2 && column <= font.max_char_or_byte2;
    return inFont ? XChar2b{static_cast<unsigned char>(row), static_cast<unsigned char>(column)} : XChar2b{0, '?'};
}

std::vector<XChar2b> coreCharacters(const XFontStruct& font, const std::string& text) {
    std::vector<XChar2b> out;
    for (const char* at = text.c_str(); *at; at = g_utf8_next_char(at)) {
        out.push_back(coreCharacter(font, g_utf8_get_char(at)));
    }
    return out;
}

WrapText coreWrap(const XFontStruct* font) {
    return [font](const std::string& text, int width) {
        auto advance = [font](gunichar c) {
            XChar2b character = coreCharacter(*font, c);
            return XTextWidth16(const_cast<XFontStruct*>(font), &character, 1);
        };
        return wrapWithAdvances(text, width, advance, font->ascent + font->descent);
    };
}

TextDraw coreDraw(Display* display, Window window, GC gc, const XFontStruct* font) {
    XSetFont(display, gc, font->fid);
    return [=](const std::string& text, int width, int x, int y) {
        int baseline = y + font->ascent;
        for (const std::string& line : coreWrap(font)(text, width).lines) {
            const std::vector<XChar2b> characters = coreCharacters(*font, line);
            XDrawString16(display, window, gc, x, baseline, characters.data(), static_cast<int>(characters.size()));
            baseline += font->ascent + font->descent + BOX_LINE_GAP;
        }
    };
}

void drawBox(Display* display, Window window, GC gc, const Text& text, const BoxLayout& box) {
    XClearWindow(display, window);
    text.draw(box.text, box.wrapWidth, BOX_MARGIN, BOX_MARGIN);
    if (!box.detail.empty()) text.draw(box.detail, box.wrapWidth, BOX_MARGIN, box.detailY);
    const WrappedText label = text.wrap(BUTTON_LABEL, OK_BUTTON_WIDTH);
    text.draw(BUTTON_LABEL, OK_BUTTON_WIDTH, box.buttonX + (OK_BUTTON_WIDTH - label.width) / 2,
              box.buttonY + (OK_BUTTON_HEIGHT - label.height) / 2);
    text.show();
    XDrawRectangle(display, window, gc, box.buttonX, box.buttonY, OK_BUTTON_WIDTH, OK_BUTTON_HEIGHT);
    XFlush(display);
}

void setWindowProperties(Display* display, Window window, const BoxLayout& box) {
    XStoreName(display, window, BOX_TITLE);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(BOX_TITLE), static_cast<int>(std::strlen(BOX_TITLE)));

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

// Waits until the user dismisses the box; false when someone else removed it.
bool waitForDismissal(Display* display, Window window, GC gc, const Text& text, const BoxLayout& box) {
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    bool pressedOnButton = false;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
        case MapNotify:
            // Keys should reach the box even where no window manager hands out the focus.
            XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
            break;
        case Expose:
            if (event.xexpose.count == 0) drawBox(display, window, gc, text, box);
            break;
        case KeyPress: {
            KeySym key = XLookupKeysym(&event.xkey, 0);
            if (key == XK_Return || key == XK_KP_Enter || key == XK_Escape) return true;
            break;
        }
        case ButtonPress:
            pressedOnButton = event.xbutton.button == Button1 && insideOkButton(box, event.xbutton.x, event.xbutton.y);
            break;
        case ButtonRelease:
            if (pressedOnButton && insideOkButton(box, event.xbutton.x, event.xbutton.y)) return true;
            pressedOnButton = false;
            break;
        case ClientMessage:
            if (static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) return true;
            break;
        case DestroyNotify:
            return false;
        default:
            break;
        }
    }
}

int showBox(Display* display, const std::string& message, const std::string& detail) {
    const int screen = DefaultScreen(display);
    PangoText pango;
    const bool pangoFonts = openPango(pango) && takesRgb24(display, DefaultVisual(display, screen));
    XFontStruct* coreFont = pangoFonts ? nullptr : openCoreFont(display);
    if (!pangoFonts && !coreFont) {
        closePango(pango);
        std::fprintf(stderr, "corvalune: no error box: no font, not even the X server's \"fixed\"\n");
        return 1;
    }
    const WrapText wrap = pangoFonts ? pangoWrap(pango) : coreWrap(coreFont);
    const BoxLayout box =
        layOutBox(message, detail, wrap, DisplayWidth(display, screen), DisplayHeight(display, screen));

    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), box.x, box.y,
                                        static_cast<unsigned>(box.width), static_cast<unsigned>(box.height), BOX_BORDER,
                                        BlackPixel(display, screen), WhitePixel(display, screen));
    setWindowProperties(display, window, box);
    XSelectInput(display, window,
                 ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
    GC gc = XCreateGC(display, window, 0, nullptr);
    XSetForeground(display, gc, BlackPixel(display, screen));
    if (pangoFonts) {
        pango.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, box.width, box.height);
        pango.cairo = cairo_create(pango.surface);
        clearPicture(pango.cairo);
    }
    const Text text = pangoFonts ? Text{wrap, pangoDraw(pango), pangoShow(pango, display, window, gc)}
                                 : Text{wrap, coreDraw(display, window, gc, coreFont), [] {}};
    XMapRaised(display, window);

    const bool dismissed = waitForDismissal(display, window, gc, text, box);
    closePango(pango);
    if (dismissed) XDestroyWindow(display, window);
    if (coreFont) XFreeFont(display, coreFont);
    XFreeGC(display, gc);
    XSync(display, False);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: corvalune-error-box PARENT DISPLAY TEXT [DETAIL]\n");
        return 2;
    }
    // The box is the program's: it goes when the program does, killed or not. Should the program
    // have gone before this asks for that, the box's parent is another process by now; which one
    // is no sign (a program run as a container's first process is process 1 itself).
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (std::to_string(getppid()) != argv[1]) return 1;

    Display* display = XOpenDisplay(*argv[2] ? argv[2] : nullptr);
    if (!display) {
        std::fprintf(stderr, "corvalune: no error box: cannot open display '%s'\n", XDisplayName(argv[2]));
        return 1;
    }
    const int status = showBox(display, argv[3], argc == 5 ? argv[4] : "");
    XCloseDisplay(display);
    FcFini();  // its caches, which it holds by offsets that a leak check cannot follow
    return status;
}
