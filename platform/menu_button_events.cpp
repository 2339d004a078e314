// The toolkit's popup menu, mended on the way of its events (DEVELOPERS.md tells why). On the
// toolkit's connection alone, while the menu is shown: a button event elsewhere goes to the toolkit
// as one in the menu's window (outside it, on another screen), the pointer is held for the menu
// once the buttons are up, a left press reaches the toolkit in place of its release (of the last
// button, in a chord), other buttons do not reach it, and keys go to the program's window wherever
// the pointer is; and the menu is drawn again once first drawn. The toolkit's library calls the
// program's XMapWindow, XDestroyWindow, XPending, XNextEvent and glXSwapBuffers (exported), which
// call the libraries'.
#include "platform/menu_button_events.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace {

Display* toolkit = nullptr;  // the toolkit's connection: nothing else is touched
Window menu = None;          // the toolkit's menu window, from when it is first shown until destroyed
Window program = None;       // the program's window, which the menu belongs to
// A left press with no menu shown, which opens it: the toolkit's next XPending finds nothing
// queued, so that it ends the pass of its loop and shows the menu before it reads the release.
bool reportQueueEmpty = false;
bool pressHeldBack = false;  // a left press with the menu shown, handed over on its release
bool leftUp = false;         // the left button's release with the menu shown, not yet handed over
// The menu shown and not yet drawn. The toolkit's first picture of its menu is lost (the menu lay
// black until the pointer moved), so the first swap of each showing asks it for another.
bool redrawWhenDrawn = false;

const unsigned MENU_EVENTS =
    ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;

template <typename Function>
Function xlib(const char* name) {
    const auto function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    if (!function) {
        std::fprintf(stderr, "Error: %s not found: %s\n", name, dlerror());
        std::abort();
    }
    return function;
}

// Of the toolkit's windows only its menus pass by the window manager (the program has one menu,
// and uses no game mode).
bool isMenu(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.override_redirect;
}

// Asks the server rather than following the menu's events, which arrive after the toolkit's
// requests to show, move or hide it and after input that came meanwhile.
bool menuShown(XWindowAttributes& shown) {
    return menu != None && XGetWindowAttributes(toolkit, menu, &shown) && shown.map_state == IsViewable;
}

// The menu is a child of the root window, so its position is on the screen. An event on another
// of the display's screens, with that screen's root and position, lies outside the menu (its
// same_screen is no guide: the toolkit leaves it unset in the events it makes of the X Input
// extension's).
void readdressToMenu(const XWindowAttributes& shown, XButtonEvent& button) {
    button.window = menu;
    button.subwindow = None;
    if (button.root != shown.root) {
        button.x = button.y = -1;
        return;
    }
    button.x = button.x_root - shown.x - shown.border_width;
    button.y = button.y_root - shown.y - shown.border_width;
}

// The toolkit knows no root window and passes over events there.
void hideFromToolkit(XButtonEvent& button) {
    button.window = button.root;
    button.subwindow = None;
}

// Fails where another client holds the pointer, and changes nothing then. The server lets go by
// itself when the menu is hidden.
void holdPointerForMenu() {
    XGrabPointer(toolkit, menu, False, MENU_EVENTS, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
}

// Any button down, by the server's account now, which follows every release read so far.
bool anyButtonDown(const XWindowAttributes& shown) {
    Window root, child;
    int rootX, rootY, x, y;
    unsigned buttons = 0;
    XQueryPointer(toolkit, shown.root, &root, &child, &rootX, &rootY, &x, &y, &buttons);
    return buttons & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask);
}

void mendWithMenuShown(const XWindowAttributes& shown, XEvent& event) {
    XButtonEvent& button = event.xbutton;
    if (event.type == ButtonPress) {
        if (button.button == Button1) pressHeldBack = true;
        hideFromToolkit(button);
        return;
    }
    if (button.button == Button1) leftUp = true;
    // The left button's release waits for the last button of a chord to go up, and reaches the
    // toolkit in its place: a choice hides the menu, and the server would let go of the pointer
    // with the other button still down.
    if (!leftUp || anyButtonDown(shown)) {
        hideFromToolkit(button);
        return;
    }
    leftUp = false;
    button.button = Button1;
    readdressToMenu(shown, button);
    if (pressHeldBack) {
        // The toolkit chooses the entry under the pointer on a press, or closes the menu on one
        // outside it, with the buttons now up and the pointer held for the menu until then.
        pressHeldBack = false;
        event.type = ButtonPress;
    } else {
        // The release of the press that opened the menu, or one beside it: the menu stays open.
        holdPointerForMenu();
    }
}

}  // namespace

void mendMenuButtonEvents() {
    toolkit = glXGetCurrentDisplay();
    program = glXGetCurrentDrawable();
}

extern "C" int XMapWindow(Display* display, Window window) {
    static const auto next = xlib<int (*)(Display*, Window)>("XMapWindow");
    if (display != toolkit || !isMenu(display, window)) return next(display, window);
    menu = window;
    redrawWhenDrawn = true;
    const int result = next(display, window);
    // Keys go to the menu while it is shown, wherever the pointer is and whatever a window manager
    // does with the focus (as with a native menu), and from it to the program's window. The server
    // lets go of the keyboard when the menu is hidden; a window manager's grab, where it holds one,
    // leaves the keys to the focus.
    XGrabKeyboard(toolkit, menu, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    return result;
}

extern "C" void glXSwapBuffers(Display* display, GLXDrawable drawable) {
    static const auto next = xlib<void (*)(Display*, GLXDrawable)>("glXSwapBuffers");
    next(display, drawable);
    if (display != toolkit || drawable != menu || !redrawWhenDrawn) return;
    redrawWhenDrawn = false;
    // An Expose, on which the toolkit draws the menu again: sent to it alone, so that nothing on
    // the screen changes meanwhile.
    XEvent expose = {};
    expose.xexpose.type = Expose;
    expose.xexpose.window = menu;
    XSendEvent(toolkit, menu, False, ExposureMask, &expose);
}

extern "C" int XDestroyWindow(Display* display, Window window) {
    static const auto next = xlib<int (*)(Display*, Window)>("XDestroyWindow");
    if (display == toolkit && window == menu) menu = None;
    return next(display, window);
}

// The toolkit reads events while this says that some are queued; the rest wait for its next pass.
extern "C" int XPending(Display* display) {
    static const auto next = xlib<int (*)(Display*)>("XPending");
    if (display != toolkit || !reportQueueEmpty) return next(display);
    reportQueueEmpty = false;
    return 0;
}

extern "C" int XNextEvent(Display* display, XEvent* event) {
    static const auto next = xlib<int (*)(Display*, XEvent*)>("XNextEvent");
    const int result = next(display, event);
    if (display != toolkit) return result;
    if ((event->type == KeyPress || event->type == KeyRelease) && event->xkey.window == menu) {
        // The toolkit has no key handler on its menu. The program's handlers take no position.
        event->xkey.window = program;
        event->xkey.subwindow = None;
    }
    if (event->type != ButtonPress && event->type != ButtonRelease) return result;
    XWindowAttributes shown;
    if (menuShown(shown)) {
        mendWithMenuShown(shown, *event);
    } else {
        pressHeldBack = leftUp = false;
        if (event->type == ButtonPress && event->xbutton.button == Button1) reportQueueEmpty = true;
    }
    return result;
}
