// Plays the toolkit against the program's menu button events (platform/menu_button_events.cpp,
// linked in as in the program) on the X display in $DISPLAY, for what no input to the program
// reaches: they touch the toolkit's connection alone, and forget the menu's window once the
// toolkit has destroyed it. Exits 0 when all holds, 1 with a message where something does not
// (an X error ends it with Xlib's message).
#include "platform/menu_button_events.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>

namespace {

int failures = 0;

void expect(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "menu_events_as_toolkit: %s\n", what);
        ++failures;
    }
}

Window overrideRedirectWindow(Display* display) {
    XSetWindowAttributes attributes = {};
    attributes.override_redirect = True;
    return XCreateWindow(display, DefaultRootWindow(display), 10, 10, 50, 50, 0, CopyFromParent, InputOutput,
                         CopyFromParent, CWOverrideRedirect, &attributes);
}

// A left press in `window`, sent to its own client and read back as the toolkit reads it.
XButtonEvent pressReadBack(Display* display, Window window) {
    XEvent event = {};
    event.xbutton.type = ButtonPress;
    event.xbutton.window = window;
    event.xbutton.root = DefaultRootWindow(display);
    event.xbutton.x = event.xbutton.x_root = 20;
    event.xbutton.y = event.xbutton.y_root = 20;
    event.xbutton.button = Button1;
    event.xbutton.same_screen = True;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    do XNextEvent(display, &event);
    while (event.type != ButtonPress);
    return event.xbutton;
}

void queueEvent(Display* display, Window window) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.format = 32;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

}  // namespace

int main() {
    Display* toolkit = XOpenDisplay(nullptr);
    Display* other = XOpenDisplay(nullptr);  // as frame pacing's connection of its own
    if (!toolkit || !other) {
        std::fprintf(stderr, "menu_events_as_toolkit: cannot open the display\n");
        return 1;
    }
    int visualAttributes[] = {GLX_RGBA, None};
    XVisualInfo* visual = glXChooseVisual(toolkit, DefaultScreen(toolkit), visualAttributes);
    if (!visual) {
        std::fprintf(stderr, "menu_events_as_toolkit: no GLX visual\n");
        return 1;
    }
    XSetWindowAttributes attributes = {};
    attributes.colormap = XCreateColormap(toolkit, DefaultRootWindow(toolkit), visual->visual, AllocNone);
    const Window window = XCreateWindow(toolkit, DefaultRootWindow(toolkit), 0, 0, 100, 100, 0, visual->depth,
                                        InputOutput, visual->visual, CWColormap, &attributes);
    GLXContext context = glXCreateContext(toolkit, visual, nullptr, True);
    XMapWindow(toolkit, window);
    if (!context || !glXMakeCurrent(toolkit, window, context)) {
        std::fprintf(stderr, "menu_events_as_toolkit: no GLX context\n");
        return 1;
    }
    mendMenuButtonEvents();

    // A window that passes by the window manager, shown on another connection, is no menu.
    const Window stranger = overrideRedirectWindow(other);
    XMapWindow(other, stranger);
    XSync(other, False);
    expect(pressReadBack(toolkit, window).window == window,
           "a press went to another connection's override-redirect window, taken for the menu");

    // After the press, the toolkit's connection says once that nothing is queued; another does not.
    queueEvent(other, XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0));
    queueEvent(toolkit, window);
    expect(XPending(other) > 0, "another connection found nothing queued after a press on the toolkit's");
    expect(XPending(toolkit) == 0, "the toolkit's pass did not end after a left press");
    expect(XPending(toolkit) > 0, "the toolkit's next pass found nothing queued");

    // The toolkit's menu, shown and then destroyed: a press afterwards goes where it was.
    const Window menu = overrideRedirectWindow(toolkit);
    XMapWindow(toolkit, menu);
    XDestroyWindow(toolkit, menu);
    expect(pressReadBack(toolkit, window).window == window, "a press went to the destroyed menu");

    glXMakeCurrent(toolkit, None, nullptr);
    glXDestroyContext(toolkit, context);
    XFree(visual);
    XCloseDisplay(other);
    XCloseDisplay(toolkit);
    return failures ? 1 : 0;
}
