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
//
// Nor does the toolkit hold the pointer while its menu is shown, so a press outside the program's
// windows never reaches it and leaves the menu open. The program grabs the pointer for the menu's
// window once the menu is shown with the button up (as it opens after a click, or after a release
// beside it): the server then reports every press there, and the toolkit closes the menu on one
// outside it. The server lets go of the grab by itself when the menu is hidden. While the button
// that opened the menu is down the grab fails: the toolkit takes input through the X Input
// extension, whose grab of the pointer on the press is not one that the core protocol can take over.
//
// The toolkit reads every event with XNextEvent (those that it receives through the X Input
// extension too, which it turns into core events and reads again). The program's own definition
// below is the one that the toolkit's library calls (it is exported, and an executable's symbols
// come first); it reads the event with Xlib's.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace {

using NextEvent = int (*)(Display*, XEvent*);

Window menu = None;  // the toolkit's menu window, once it has been shown

const unsigned MENU_EVENTS =
    ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;

NextEvent xlibNextEvent() {
    static const NextEvent next = reinterpret_cast<NextEvent>(dlsym(RTLD_NEXT, "XNextEvent"));
    if (!next) {
        std::fprintf(stderr, "Error: Xlib's XNextEvent not found: %s\n", dlerror());
        std::abort();
    }
    return next;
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

// Fails where the menu is hidden or another grab holds the pointer, and changes nothing then.
void holdPointerForMenu(Display* display) {
    XGrabPointer(display, menu, False, MENU_EVENTS, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
}

}  // namespace

extern "C" int XNextEvent(Display* display, XEvent* event) {
    const int result = xlibNextEvent()(display, event);
    // Of the toolkit's windows only its menus pass by the window manager (the program has one menu,
    // and uses no game mode).
    if (event->type == MapNotify && event->xmap.override_redirect) {
        menu = event->xmap.window;
        holdPointerForMenu(display);
    }
    const bool button = event->type == ButtonPress || event->type == ButtonRelease;
    if (button && menu != None && event->xbutton.window != menu) readdressToShownMenu(display, event->xbutton);
    if (event->type == ButtonRelease && menu != None) holdPointerForMenu(display);
    return result;
}
