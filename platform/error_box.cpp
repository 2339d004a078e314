// showError for X11 systems: a line on standard error, then a small modal box drawn with plain
// Xlib, so that a failure at start-up is seen by someone who started the program from a desktop.
#include "platform/platform.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const BOX_TITLE = "Error";
const char* const BUTTON_LABEL = "OK";
const int MARGIN = 16;
const int LINE_GAP = 4;
const int BUTTON_WIDTH = 80;
const int BUTTON_HEIGHT = 26;
const int MIN_BOX_WIDTH = 260;
const int MAX_TEXT_WIDTH = 600;

int textWidth(XFontStruct* font, const std::string& s) {
    return XTextWidth(font, s.data(), static_cast<int>(s.size()));
}

// Breaks `text` into lines no wider than `maxWidth`, at spaces or slashes where it can, so that a
// long path stays readable instead of running off the box.
std::vector<std::string> wrapText(XFontStruct* font, const std::string& text, int maxWidth) {
    std::vector<std::string> lines;
    std::string rest = text;
    while (!rest.empty()) {
        size_t fit = rest.size();
        while (fit > 1 && textWidth(font, rest.substr(0, fit)) > maxWidth) --fit;
        if (fit < rest.size()) {
            size_t breakAt = rest.find_last_of(" /", fit - 1);
            if (breakAt != std::string::npos && breakAt > 0) fit = breakAt + 1;
        }
        lines.push_back(rest.substr(0, fit));
        rest.erase(0, fit);
    }
    return lines;
}

struct BoxLayout {
    std::vector<std::string> lines;
    int width = 0;
    int height = 0;
    int lineHeight = 0;
    int buttonX = 0;
    int buttonY = 0;
};

BoxLayout layOut(XFontStruct* font, const char* text, const std::string& detail) {
    BoxLayout box;
    box.lines.push_back(text);
    if (!detail.empty()) {
        for (const std::string& line : wrapText(font, detail, MAX_TEXT_WIDTH)) box.lines.push_back(line);
    }
    int widest = 0;
    for (const std::string& line : box.lines) widest = std::max(widest, textWidth(font, line));
    box.lineHeight = font->ascent + font->descent + LINE_GAP;
    box.width = std::max(MIN_BOX_WIDTH, widest + 2 * MARGIN);
    box.buttonX = (box.width - BUTTON_WIDTH) / 2;
    box.buttonY = MARGIN + static_cast<int>(box.lines.size()) * box.lineHeight + MARGIN;
    box.height = box.buttonY + BUTTON_HEIGHT + MARGIN;
    return box;
}

void drawBox(Display* display, Window window, GC gc, XFontStruct* font, const BoxLayout& box) {
    int screen = DefaultScreen(display);
    XClearWindow(display, window);
    XSetForeground(display, gc, BlackPixel(display, screen));
    int y = MARGIN + font->ascent;
    for (const std::string& line : box.lines) {
        XDrawString(display, window, gc, MARGIN, y, line.data(), static_cast<int>(line.size()));
        y += box.lineHeight;
    }
    XDrawRectangle(display, window, gc, box.buttonX, box.buttonY, BUTTON_WIDTH, BUTTON_HEIGHT);
    int labelX = box.buttonX + (BUTTON_WIDTH - textWidth(font, BUTTON_LABEL)) / 2;
    int labelY = box.buttonY + (BUTTON_HEIGHT + font->ascent - font->descent) / 2;
    XDrawString(display, window, gc, labelX, labelY, BUTTON_LABEL, 2);
    XFlush(display);
}

bool insideButton(const BoxLayout& box, int x, int y) {
    return x >= box.buttonX && x <= box.buttonX + BUTTON_WIDTH && y >= box.buttonY && y <= box.buttonY + BUTTON_HEIGHT;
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

// Runs the box until the user dismisses it.
void runBox(Display* display, const char* text, const std::string& detail) {
    int screen = DefaultScreen(display);
    XFontStruct* font = XLoadQueryFont(display, "fixed");
    bool loadedFont = font != nullptr;
    if (!font) font = XQueryFont(display, XGContextFromGC(DefaultGC(display, screen)));
    if (!font) return;

    BoxLayout box = layOut(font, text, detail);
    int x = std::max(0, (DisplayWidth(display, screen) - box.width) / 2);
    int y = std::max(0, (DisplayHeight(display, screen) - box.height) / 2);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), x, y, static_cast<unsigned>(box.width),
                                        static_cast<unsigned>(box.height), 1, BlackPixel(display, screen),
                                        WhitePixel(display, screen));
    setWindowProperties(display, window, box);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    XSelectInput(display, window,
                 ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);

    GC gc = XCreateGC(display, window, 0, nullptr);
    if (loadedFont) XSetFont(display, gc, font->fid);
    XMapRaised(display, window);

    bool pressedOnButton = false;
    for (bool done = false; !done;) {
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
        case MapNotify:
            // Keys should reach the box even where no window manager hands out the focus.
            XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
            break;
        case Expose:
            if (event.xexpose.count == 0) drawBox(display, window, gc, font, box);
            break;
        case KeyPress: {
            KeySym key = XLookupKeysym(&event.xkey, 0);
            done = key == XK_Return || key == XK_KP_Enter || key == XK_Escape;
            break;
        }
        case ButtonPress:
            pressedOnButton = event.xbutton.button == Button1 && insideButton(box, event.xbutton.x, event.xbutton.y);
            break;
        case ButtonRelease:
            done = pressedOnButton && insideButton(box, event.xbutton.x, event.xbutton.y);
            pressedOnButton = false;
            break;
        case ClientMessage:
            done = static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow;
            break;
        case DestroyNotify:
            return;  // someone else removed the box; the display is torn down by the caller
        default:
            break;
        }
    }
    XFreeGC(display, gc);
    if (loadedFont) {
        XFreeFont(display, font);
    } else {
        XFreeFontInfo(nullptr, font, 0);
    }
    XDestroyWindow(display, window);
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

    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    runBox(display, text, detail);
    XCloseDisplay(display);
}
