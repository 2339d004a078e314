// corvalune-error-box PARENT DISPLAY TEXT [PATH DETAIL]: the program's error box, a modal dialog
// titled "Error" on X display DISPLAY (empty: $DISPLAY) with TEXT, "PATH: DETAIL" beneath it
// (selectable; PATH may be empty) and an OK button, until the user presses OK, Return or Escape,
// or closes it, or until the process PARENT, which started it, ends. showError starts it from
// beside the executable and waits for it, so that the libraries that draw it are loaded only by a
// start that shows a box.
// GTK does the dialog: the focus, the theme, scaling, every visual, fonts, line breaking. What it
// does not do is done here: names shown honestly (visibleText, isolatedPath) and a detail too tall
// for the work area, frame included, shortened in the middle. Where fontconfig finds no font at
// all, GTK would draw empty squares, and on a screen of 8 bits nothing: the box is then drawn in
// the X server's core font with Xlib.
// Status 0 once dismissed; 1, having said why on standard error, when no box can be shown.
#include "error_box/layout.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fontconfig/fontconfig.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const BOX_TITLE = "Error";

void sayNoBox(const std::string& why) { std::fprintf(stderr, "corvalune: no error box: %s\n", why.c_str()); }

// Fontconfig reads its configuration once, writing what it finds wrong there ("unknown element")
// straight to standard error, which is the program's: into /dev/null instead.
void readFontConfigurationQuietly() {
    std::fflush(stderr);
    const int error = fcntl(2, F_DUPFD_CLOEXEC, 3);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (error >= 0 && null >= 0) dup2(null, 2);
    FcInit();
    if (error >= 0 && null >= 0) dup2(error, 2);
    if (error >= 0) close(error);
    if (null >= 0) close(null);
}

// Whether fontconfig knows a single font.
bool anyFont() {
    FcPattern* all = FcPatternCreate();
    FcObjectSet* family = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, all, family);
    const bool found = fonts && fonts->nfont > 0;
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(family);
    FcPatternDestroy(all);
    return found;
}

// The box in GTK.

std::string shownDetail(const Detail& detail) {
    return (detail.path.empty() ? "" : isolatedPath(detail.path)) + detail.rest;
}

// The dialog, and what fitting it to the work area takes.
struct ShownBox {
    GtkWidget* dialog = nullptr;
    GtkWidget* detailLabel = nullptr;
    Detail detail;
    GdkRectangle workArea = {};
    std::vector<GtkWidget*> labels;       // the text's and the detail's
    int widestLabels = 0;                 // characters, as the dialog has them
    int frameWidth = 0, frameHeight = 0;  // what the window manager's frame adds
    bool moved = false;                   // and since then asked to lie at
    int askedX = 0, askedY = 0;
    GMainLoop* loop = nullptr;
};

// The dialog's size, as GTK gives a dialog that is not resizable: its natural width, and its natural
// height at that width.
void naturalSize(GtkWidget* dialog, int& width, int& height) {
    int minimum = 0;
    gtk_widget_get_preferred_width(dialog, &minimum, &width);
    gtk_widget_get_preferred_height_for_width(dialog, width, &minimum, &height);
}

// Sets the detail as it fits into the work area with the frame: the labels as wide as the room
// allows (in characters, as GTK measures them), then the detail shortened until the box is as tall.
void fitDetail(ShownBox& box) {
    const int roomWidth = std::max(1, box.workArea.width - box.frameWidth);
    const int roomHeight = std::max(1, box.workArea.height - box.frameHeight);
    int width = 0, height = 0;
    auto sizeWith = [&](int characters) {
        for (GtkWidget* label : box.labels) gtk_label_set_max_width_chars(GTK_LABEL(label), characters);
        naturalSize(box.dialog, width, height);
        return width <= roomWidth;
    };
    auto show = [&](const Detail& detail) {
        const std::string shown = shownDetail(detail);
        gtk_label_set_text(GTK_LABEL(box.detailLabel), shown.c_str());
        // Screen readers read the names as they are, as they are copied.
        atk_object_set_name(gtk_widget_get_accessible(box.detailLabel), withoutIsolates(shown).c_str());
        gtk_widget_set_visible(box.detailLabel, !detail.path.empty() || !detail.rest.empty());
    };
    // As many characters to a line as the room takes with the whole detail, its widest.
    show(box.detail);
    if (!sizeWith(box.widestLabels)) {
        int fitting = 1, tooWide = box.widestLabels;
        while (tooWide - fitting > 1) {
            const int middle = fitting + (tooWide - fitting) / 2;
            (sizeWith(middle) ? fitting : tooWide) = middle;
        }
        sizeWith(fitting);
    }
    auto fits = [&](const Detail& detail) {
        show(detail);
        naturalSize(box.dialog, width, height);
        return height <= roomHeight;
    };
    fits(shortenDetail(box.detail, fits));
    gtk_window_resize(GTK_WINDOW(box.dialog), width, height);
}

// The frame that the window manager will put the box in, asked for before the box is first shown
// (_NET_REQUEST_FRAME_EXTENTS), so that its first showing already fits the work area with it: icewm
// grows a window that comes taller than the work area to fill it, and the box's later fitting then
// has no effect. Left at none where the window manager does not offer it or does not answer soon.
void expectFrame(ShownBox& box) {
    GdkWindow* window = gtk_widget_get_window(box.dialog);
    if (!window || !GDK_IS_X11_WINDOW(window) ||
        !gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(window),
                                             gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS"))) {
        return;
    }
    Display* display = GDK_WINDOW_XDISPLAY(window);
    const Window xid = GDK_WINDOW_XID(window);
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    XEvent request = {};
    request.xclient.type = ClientMessage;
    request.xclient.window = xid;
    request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(display);
    const int scale = gdk_window_get_scale_factor(window);
    for (int tries = 0; tries < 50; ++tries) {  // a quarter of a second at most
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool read = XGetWindowProperty(display, xid, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                                             &after, &data) == Success;
        if (read && data && format == 32 && count == 4) {
            const long* sides = reinterpret_cast<const long*>(data);  // left, right, top, bottom
            box.frameWidth = static_cast<int>((sides[0] + sides[1] + scale - 1) / scale);
            box.frameHeight = static_cast<int>((sides[2] + sides[3] + scale - 1) / scale);
        }
        if (data) XFree(data);
        if (read && count == 4) return;
        usleep(5000);
    }
}

// Where the box lies on the screen with the window manager's frame: the window that is the root's
// child, its X border included, which GDK's frame extents leave out (twm's, evilwm's, fluxbox's).
GdkRectangle outerFrame(GdkWindow* window) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(window, &frame);
    if (!GDK_IS_X11_WINDOW(window)) return frame;
    Display* display = GDK_WINDOW_XDISPLAY(window);
    GdkDisplay* gdkDisplay = gdk_window_get_display(window);
    gdk_x11_display_error_trap_push(gdkDisplay);  // a frame may go meanwhile
    Window outer = GDK_WINDOW_XID(window), root = None, parent = None;
    for (;;) {
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, outer, &root, &parent, &children, &count)) break;
        if (children) XFree(children);
        if (parent == root || parent == None) break;
        outer = parent;
    }
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    Window rootOfFrame = None, child = None;
    if (XGetGeometry(display, outer, &rootOfFrame, &x, &y, &width, &height, &border, &depth) &&
        XTranslateCoordinates(display, outer, rootOfFrame, 0, 0, &x, &y, &child)) {
        // In GDK's units, as the work area is: whole pixels times its scale.
        const int b = static_cast<int>(border), scale = gdk_window_get_scale_factor(window);
        const int left = x - b, top = y - b;
        const int right = x + static_cast<int>(width) + b, bottom = y + static_cast<int>(height) + b;
        auto down = [scale](int at) { return at >= 0 ? at / scale : -((-at + scale - 1) / scale); };
        frame.x = down(left), frame.y = down(top);
        frame.width = -down(-right) - frame.x, frame.height = -down(-bottom) - frame.y;
    }
    gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
    return frame;
}

// How far [at, at + size) moves to lie inside [start, start + room): to its start where it is larger.
int shiftInto(int at, int size, int start, int room) {
    if (at < start || size > room) return start - at;
    return std::min(0, start + room - (at + size));
}

// Moves the box, frame included, into the work area by as much as it lies outside it: where a frame
// stands beside the position asked for is each window manager's own (twm puts the frame's inside
// there, its border outside), but it moves as the position asked for does.
void keepInWorkArea(ShownBox& box, const GdkRectangle& frame) {
    const int dx = shiftInto(frame.x, frame.width, box.workArea.x, box.workArea.width);
    const int dy = shiftInto(frame.y, frame.height, box.workArea.y, box.workArea.height);
    if (dx == 0 && dy == 0) return;
    if (!box.moved) gtk_window_get_position(GTK_WINDOW(box.dialog), &box.askedX, &box.askedY);
    box.moved = true;
    box.askedX += dx, box.askedY += dy;
    gtk_window_move(GTK_WINDOW(box.dialog), box.askedX, box.askedY);
}

// Once the window manager has framed the box (or not): the frame's measures known, the detail fits
// the work area with them, and the box, frame included, lies inside the work area. The keyboard's
// focus goes to the box, also where no window manager hands it out.
gboolean onMapped(GtkWidget* dialog, GdkEvent*, gpointer data) {
    ShownBox& box = *static_cast<ShownBox*>(data);
    GdkWindow* window = gtk_widget_get_window(dialog);
    GdkRectangle frame = outerFrame(window);
    const int frameWidth = frame.width - gdk_window_get_width(window);
    const int frameHeight = frame.height - gdk_window_get_height(window);
    if (frameWidth != box.frameWidth || frameHeight != box.frameHeight) {
        box.frameWidth = frameWidth, box.frameHeight = frameHeight;
        fitDetail(box);
    }
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(dialog), &width, &height);
    frame.width = width + box.frameWidth, frame.height = height + box.frameHeight;
    keepInWorkArea(box, frame);
    if (GDK_IS_X11_WINDOW(window)) {
        gtk_window_present_with_time(GTK_WINDOW(dialog), gdk_x11_get_server_time(window));
    } else {
        gtk_window_present(GTK_WINDOW(dialog));
    }
    return FALSE;
}

// A window manager may place the frame again after the box is shown (icewm does): into the work
// area again.
gboolean onMoved(GtkWidget* dialog, GdkEvent*, gpointer data) {
    if (gtk_widget_get_mapped(dialog))
        keepInWorkArea(*static_cast<ShownBox*>(data), outerFrame(gtk_widget_get_window(dialog)));
    return FALSE;
}

void onResponse(GtkDialog* dialog, int, gpointer) { gtk_widget_destroy(GTK_WIDGET(dialog)); }

// The detail's selected text as it is copied: the names as they are, without their isolates.
std::string selectedText(GtkLabel* label) {
    int start = 0, end = 0;
    if (!gtk_label_get_selection_bounds(label, &start, &end)) return "";
    const char* text = gtk_label_get_text(label);
    return withoutIsolates(std::string(g_utf8_offset_to_pointer(text, start), g_utf8_offset_to_pointer(text, end)));
}

// Ctrl+C and the label's menu's Copy, in place of the label's own copy.
void onCopy(GtkLabel* label, gpointer) {
    g_signal_stop_emission_by_name(label, "copy-clipboard");
    const std::string copied = selectedText(label);
    if (!copied.empty()) {
        gtk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(label), GDK_SELECTION_CLIPBOARD), copied.c_str(),
                               -1);
    }
}

void givePrimary(GtkClipboard*, GtkSelectionData* data, guint, gpointer label) {
    gtk_selection_data_set_text(data, selectedText(GTK_LABEL(label)).c_str(), -1);
}

// The label offers its selection as PRIMARY as it changes, then tells of its cursor, at the
// selection's moving end: the same offer made again, in the label's name (which keeps the label's
// selection), with the text as copied.
void onSelected(GObject* label, GParamSpec*, gpointer) {
    GtkClipboard* primary = gtk_widget_get_clipboard(GTK_WIDGET(label), GDK_SELECTION_PRIMARY);
    if (gtk_clipboard_get_owner(primary) != label || selectedText(GTK_LABEL(label)).empty()) return;
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_text_targets(list, 0);
    int count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    gtk_clipboard_set_with_owner(primary, targets, static_cast<guint>(count), givePrimary, nullptr, label);
    gtk_target_table_free(targets, count);
    gtk_target_list_unref(list);
}

// Dismissed, closed, or its window destroyed by another client: the box is done.
void onDestroyed(GtkWidget*, gpointer data) { g_main_loop_quit(static_cast<ShownBox*>(data)->loop); }

// The message dialog's two labels, the text's and the detail's.
std::vector<GtkWidget*> labels(GtkWidget* dialog) {
    GList* children =
        gtk_container_get_children(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))));
    std::vector<GtkWidget*> out;
    for (GList* child = children; child; child = child->next) out.push_back(GTK_WIDGET(child->data));
    g_list_free(children);
    return out;
}

int showWithGtk(const std::string& text, const Detail& detail) {
    ShownBox box;
    box.detail = detail;
    box.dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(box.dialog), BOX_TITLE);
    gtk_window_set_position(GTK_WINDOW(box.dialog), GTK_WIN_POS_CENTER);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box.dialog), "%s", "");
    box.labels = labels(box.dialog);
    box.detailLabel = box.labels.back();
    box.widestLabels = std::max(1, gtk_label_get_max_width_chars(GTK_LABEL(box.detailLabel)));
    // A path breaks after its slashes and, where a name is longer than a line, between any two
    // characters; never with a hyphen that is not in it.
    PangoAttrList* noHyphens = pango_attr_list_new();
    pango_attr_list_insert(noHyphens, pango_attr_insert_hyphens_new(FALSE));
    // Both from the left margin, where a path's wrapped lines and a name's letters are easy to follow.
    for (GtkWidget* label : box.labels) {
        gtk_widget_set_halign(label, GTK_ALIGN_START);
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_LEFT);
        gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
        gtk_label_set_attributes(GTK_LABEL(label), noHyphens);
    }
    pango_attr_list_unref(noHyphens);
    gtk_label_set_selectable(GTK_LABEL(box.detailLabel), TRUE);
    g_signal_connect(box.detailLabel, "copy-clipboard", G_CALLBACK(onCopy), nullptr);
    g_signal_connect(box.detailLabel, "notify::cursor-position", G_CALLBACK(onSelected), nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(box.dialog), GTK_RESPONSE_OK);

    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    gdk_monitor_get_workarea(monitor, &box.workArea);
    gtk_widget_realize(box.dialog);
    expectFrame(box);
    fitDetail(box);

    box.loop = g_main_loop_new(nullptr, FALSE);
    g_signal_connect(box.dialog, "response", G_CALLBACK(onResponse), nullptr);
    g_signal_connect(box.dialog, "destroy", G_CALLBACK(onDestroyed), &box);
    g_signal_connect(box.dialog, "map-event", G_CALLBACK(onMapped), &box);
    g_signal_connect(box.dialog, "configure-event", G_CALLBACK(onMoved), &box);
    // GTK's dialog gives OK the focus, passing over labels such as the detail, which would be selected
    // whole.
    gtk_widget_show(box.dialog);
    g_main_loop_run(box.loop);
    g_main_loop_unref(box.loop);
    return 0;
}

// The box in the server's core font: characters it lacks show as '?', in stored order.

// The server's own fonts, tried in turn: every X server has "fixed", some in Unicode.
const char* const CORE_FONTS[] = {"-misc-fixed-medium-r-semicondensed--13-*-*-*-*-*-iso10646-1", "fixed"};
const char* const BUTTON_LABEL = "OK";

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

void drawCoreText(Display* display, Window window, GC gc, const XFontStruct* font, const std::string& text, int width,
                  int x, int y) {
    int baseline = y + font->ascent;
    for (const std::string& line : coreWrap(font)(text, width).lines) {
        const std::vector<XChar2b> characters = coreCharacters(*font, line);
        XDrawString16(display, window, gc, x, baseline, characters.data(), static_cast<int>(characters.size()));
        baseline += font->ascent + font->descent + BOX_LINE_GAP;
    }
}

void drawCoreBox(Display* display, Window window, GC gc, const XFontStruct* font, const BoxLayout& box) {
    XClearWindow(display, window);
    drawCoreText(display, window, gc, font, box.text, box.wrapWidth, BOX_MARGIN, BOX_MARGIN);
    if (!box.detail.empty())
        drawCoreText(display, window, gc, font, box.detail, box.wrapWidth, BOX_MARGIN, box.detailY);
    const WrappedText label = coreWrap(font)(BUTTON_LABEL, OK_BUTTON_WIDTH);
    drawCoreText(display, window, gc, font, BUTTON_LABEL, OK_BUTTON_WIDTH,
                 box.buttonX + (OK_BUTTON_WIDTH - label.width) / 2,
                 box.buttonY + (OK_BUTTON_HEIGHT - label.height) / 2);
    XDrawRectangle(display, window, gc, box.buttonX, box.buttonY, OK_BUTTON_WIDTH, OK_BUTTON_HEIGHT);
    XFlush(display);
}

void setWindowProperties(Display* display, Window window, const BoxLayout& box) {
    XStoreName(display, window, BOX_TITLE);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(BOX_TITLE), static_cast<int>(std::strlen(BOX_TITLE)));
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
}

// Xlib's own handler ends the process: a focus asked for before a window manager has made the box
// viewable is refused (BadMatch), and the box is still there to show.
int ignoreFocusRefused(Display*, XErrorEvent* error) {
    if (error->request_code != X_SetInputFocus)
        std::fprintf(stderr, "corvalune: error box: X error %d\n", error->error_code);
    return 0;
}

// Waits until the user dismisses the box; false when someone else removed it.
bool waitForDismissal(Display* display, Window window, GC gc, const XFontStruct* font, const BoxLayout& box) {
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
            if (event.xexpose.count == 0) drawCoreBox(display, window, gc, font, box);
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

int showInCoreFont(const char* displayName, const std::string& text, const Detail& detail) {
    Display* display = XOpenDisplay(displayName);
    if (!display) {
        sayNoBox(std::string("cannot open display '") + XDisplayName(displayName) + "'");
        return 1;
    }
    XSetErrorHandler(ignoreFocusRefused);
    XFontStruct* font = openCoreFont(display);
    if (!font) {
        sayNoBox("no font, not even the X server's \"fixed\"");
        XCloseDisplay(display);
        return 1;
    }
    const int screen = DefaultScreen(display);
    const BoxLayout box =
        layOutBox(text, detail, coreWrap(font), DisplayWidth(display, screen), DisplayHeight(display, screen));
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), box.x, box.y,
                                        static_cast<unsigned>(box.width), static_cast<unsigned>(box.height), BOX_BORDER,
                                        BlackPixel(display, screen), WhitePixel(display, screen));
    setWindowProperties(display, window, box);
    XSelectInput(display, window,
                 ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
    GC gc = XCreateGC(display, window, 0, nullptr);
    XSetForeground(display, gc, BlackPixel(display, screen));
    XSetFont(display, gc, font->fid);
    XMapRaised(display, window);
    if (waitForDismissal(display, window, gc, font, box)) XDestroyWindow(display, window);
    XFreeFont(display, font);
    XFreeGC(display, gc);
    XCloseDisplay(display);
    return 0;
}

}  // namespace

// GLib's, GTK's and the accessibility bridge's messages that end nothing ("Locale not supported by
// C library", no accessibility bus) are not the user's business: standard error is the program's.
GLogWriterOutput onlyFatal(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
    if (!(level & (G_LOG_LEVEL_ERROR | G_LOG_FLAG_FATAL))) return G_LOG_WRITER_HANDLED;
    return g_log_writer_default(level, fields, count, data);
}

// Resolutions that a screen may have: from half of 96 dpi to eight times.
constexpr double LOWEST_DPI = 48, HIGHEST_DPI = 768;

// Xft.dpi's `setting` where it is a resolution that a screen may have, else 0.
double resolution(const char* setting) {
    char* end = nullptr;
    const double dpi = std::strtod(setting, &end);
    // Also false for NaN.
    return end != setting && dpi >= LOWEST_DPI && dpi <= HIGHEST_DPI ? dpi : 0;
}

// GTK scales its windows by GDK_SCALE or by a desktop's settings daemon; Xft.dpi alone only enlarges
// its fonts. Where neither says, a resolution of twice 96 dpi or more scales the whole box, as the
// settings daemon of a desktop would: by the whole times of 96 dpi, with the fonts at 96 dpi in it.
// Returns whether GTK must not take Xft.dpi for its fonts: where, with no daemon, it is no
// resolution that a screen may have (inf, 1e10, 960 would make a box larger than the screen).
bool scaleByResolution(Display* display) {
    const std::string settings = "_XSETTINGS_S" + std::to_string(DefaultScreen(display));
    if (XGetSelectionOwner(display, XInternAtom(display, settings.c_str(), False)) != None) return false;
    const char* setting = XGetDefault(display, "Xft", "dpi");
    if (!setting) return false;
    const double dpi = resolution(setting);
    if (dpi == 0) return true;
    const int scale = static_cast<int>(dpi / 96);
    if (scale >= 2 && !std::getenv("GDK_SCALE")) {
        setenv("GDK_SCALE", std::to_string(scale).c_str(), 1);
        setenv("GDK_DPI_SCALE", std::to_string(1.0 / scale).c_str(), 1);
    }
    return false;
}

// The display that the box opens on: where the user's GDK_BACKEND names backends, the first of
// them that opens; else, or where none does, the X display of the program's window.
bool openDisplay() {
    const char* backends = std::getenv("GDK_BACKEND");
    if (backends && *backends && gtk_init_check(nullptr, nullptr)) return true;
    unsetenv("GDK_BACKEND");
    gdk_set_allowed_backends("x11");
    return gtk_init_check(nullptr, nullptr);
}

// GTK 3 draws on screens of true or direct colour alone: on one of 8 bits, say, its dialog stays
// black.
bool drawnByGtk(Display* display) {
    const int kind = DefaultVisual(display, DefaultScreen(display))->c_class;
    return kind == TrueColor || kind == DirectColor;
}

int main(int argc, char** argv) {
    if (argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: corvalune-error-box PARENT DISPLAY TEXT [PATH DETAIL]\n");
        return 2;
    }
    // The box is the program's: it goes when the program does, killed or not. Should the program
    // have gone before this asks for that, the box's parent is another process by now; which one
    // is no sign (a program run as a container's first process is process 1 itself).
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (std::to_string(getppid()) != argv[1]) return 1;
    g_log_set_writer_func(onlyFatal, nullptr, nullptr);
    readFontConfigurationQuietly();

    const std::string text = visibleText(argv[3]);
    const Detail detail = argc == 6 ? detailFor(argv[4], argv[5]) : Detail{};
    const char* displayName = *argv[2] ? argv[2] : nullptr;
    // What the screen asks of the box, looked at before GTK opens the display; where it does not
    // open, GTK says so.
    Display* display = XOpenDisplay(displayName);
    const bool gtkDraws = !display || drawnByGtk(display);
    const bool ignoreResolution = display && gtkDraws && scaleByResolution(display);
    if (display) XCloseDisplay(display);
    if (!anyFont() || !gtkDraws) {
        const int status = showInCoreFont(displayName, text, detail);
        FcFini();  // its caches, which it holds by offsets that a leak check cannot follow
        return status;
    }
    // Without a session bus there is no screen reader to reach, and looking for one would start a
    // bus of its own that outlives the box.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") &&
        (!runtime || access((std::string(runtime) + "/bus").c_str(), F_OK) != 0)) {
        setenv("NO_AT_BRIDGE", "1", 1);
    }
    if (displayName) setenv("DISPLAY", displayName, 1);
    if (!openDisplay()) {
        const char* name = std::getenv("DISPLAY");
        sayNoBox(std::string("cannot open display '") + (name ? name : "") + "'");
        return 1;
    }
    if (ignoreResolution && GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
        g_object_set(gtk_settings_get_default(), "gtk-xft-dpi", 96 * 1024, nullptr);
    }
    const int status = showWithGtk(text, detail);
    // Fonts let go as where no font was found: the font map that held them first.
    pango_cairo_font_map_set_default(nullptr);
    FcFini();
    return status;
}
