// report_clicks FILE GEOMETRY: shows a window titled "report_clicks" at GEOMETRY (WxH+X+Y, asked
// for as a user asks, so that a window manager puts it there) and appends a line to FILE for each
// button event that the window gets, "press N" or "release N" for button N, until it is killed:
// another client's window, where a click or a stray release lands.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: report_clicks FILE GEOMETRY\n");
        return 2;
    }
    XSizeHints hints = {};
    unsigned width = 0, height = 0;
    const int parsed = XParseGeometry(argv[2], &hints.x, &hints.y, &width, &height);
    if ((parsed & (XValue | YValue | WidthValue | HeightValue)) != (XValue | YValue | WidthValue | HeightValue)) {
        std::fprintf(stderr, "report_clicks: not a geometry WxH+X+Y: %s\n", argv[2]);
        return 2;
    }
    std::FILE* report = std::fopen(argv[1], "a");
    Display* display = XOpenDisplay(nullptr);
    if (!report || !display) {
        std::fprintf(stderr, "report_clicks: cannot open %s\n", report ? "the display" : argv[1]);
        return 2;
    }
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), hints.x, hints.y, width, height, 0,
                                              BlackPixel(display, screen), WhitePixel(display, screen));
    hints.flags = USPosition | USSize;
    hints.width = static_cast<int>(width);
    hints.height = static_cast<int>(height);
    XSetWMNormalHints(display, window, &hints);
    XStoreName(display, window, "report_clicks");
    XSelectInput(display, window, ButtonPressMask | ButtonReleaseMask);
    XMapWindow(display, window);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != ButtonPress && event.type != ButtonRelease) continue;
        std::fprintf(report, "%s %u\n", event.type == ButtonPress ? "press" : "release", event.xbutton.button);
        std::fflush(report);
    }
}
