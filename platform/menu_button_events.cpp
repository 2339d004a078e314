// Button events on their way to the toolkit while its popup menu is shown, so that releasing or
// pressing the button over an entry chooses that entry wherever the program's window lies, and
// a press anywhere else closes the menu.
//
// freeglut on X (3.4.0, as Debian ships it, and later releases alike) gets this wrong for button
// events in the program's window: a press there opens the menu, the X server reports the release
// to the same window (the window pressed in keeps the pointer until the button goes up), and the
// toolkit subtracts the menu's position on the screen from the release's position in the window.
// Only a window at the screen's corner gets the entry under the pointer; elsewhere a release
// chooses another entry or none, and a press in the window beside the open menu can choose one.
// Motion is right: the toolkit takes the position on the screen that motion events also carry.
//
// The toolkit does take positions right in the menu's own window. So while the menu is shown, a
// button event in another of the program's windows is handed to the toolkit as the server would
// report it to the menu's window: that window's id, and the pointer's position in it, worked out
// from the position on the screen. A toolkit that gets positions right takes them from there too.
// The toolkit shows the menu only at the end of the pass of its loop that read the press, so the
// pass ends after a press: a quick click's release, read in the same pass, would find no menu.
//
// Nor does the toolkit hold the pointer while its menu is shown, so a press outside the program's
// windows never reaches it and leaves the menu open. When the button goes up with the menu shown
// (the click that opened it, or a release beside it), the program grabs the pointer for the menu's
// window: the server then reports every press there, and the toolkit closes the menu on one
// outside it. The server lets go of the grab by itself when the menu is hidden. Not before the
// release: the toolkit takes input through the X Input extension, and the core protocol cannot
// take over the grab of the pointer that the server gives it on the press.
//
// The toolkit shows windows with XMapWindow and reads events with XPending and XNextEvent (those
// that it receives through the X Input extension too, which it turns into core events and reads
// again). The program's own definitions below are the ones that the toolkit's library calls (they
// are exported, and an executable's symbols come first); they call Xlib's.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace {

Window menu = None;             // the toolkit's menu window, once it has been shown
Display* passEndsOn = nullptr;  // a press was read there: the toolkit's pass of its loop ends

const unsigned MENU_EVENTS =
    ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;

template <typename Function>
Function xlib(const char* name) {
    const auto function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    if (!function) {
        std::fprintf(stderr, "Error: Xlib's %s not found: %s\n", name, dlerror());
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

// Fails where the menu is hidden or another client holds the pointer, and changes nothing then.
void holdPointerForMenu(Display* display) {
    XGrabPointer(display, menu, False, MENU_EVENTS, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
}

// Asks the server rather than following the menu's events, which arrive after the toolkit's
// requests to show, move or hide it and after input that came meanwhile.
void readdressToShownMenu(Display* display, XButtonEvent& button) {
    XWindowAttributes shown;
    if (!XGetWindowAttributes(display, menu, &shown) || shown.map_state != IsViewable) return;
    // The menu is a child of the root window, so its position is on the screen.
    button.window = menu;
    button.subwindow = None;
    button.x = button.x_root - shown.x - shown.border_width;
    button.y = button.y_root - shown.y - shown.border_width;
}

}  // namespace

extern "C" int XMapWindow(Display* display, Window window) {
    static const auto next = xlib<int (*)(Display*, Window)>("XMapWindow");
    if (isMenu(display, window)) menu = window;
    return next(display, window);
}

// The toolkit reads events while this says that some are queued; the rest wait for its next pass.
// Only the toolkit's connection: frame pacing reads another one of its own.
extern "C" int XPending(Display* display) {
    static const auto next = xlib<int (*)(Display*)>("XPending");
    if (display != passEndsOn) return next(display);
    passEndsOn = nullptr;
    return 0;
}

extern "C" int XNextEvent(Display* display, XEvent* event) {
    static const auto next = xlib<int (*)(Display*, XEvent*)>("XNextEvent");
    const int result = next(display, event);
    if (event->type != ButtonPress && event->type != ButtonRelease) return result;
    if (menu != None && event->xbutton.window != menu) readdressToShownMenu(display, event->xbutton);
    if (event->type == ButtonPress) passEndsOn = display;
    if (event->type == ButtonRelease && menu != None) holdPointerForMenu(display);
    return result;
}
