"""Driving the real program on the X display in $DISPLAY the way a person does: start it, find its
windows by title, press keys and buttons through XTEST (xdotool), look at it through screenshots
(ImageMagick's import), and wait for it to end.

Everything waits for a condition with a timeout rather than sleeping for a fixed time, so that the
tests hold on a slow, loaded machine. Screenshots are kept in memory; when a case fails, the last
of them, a screenshot of the whole screen, the window tree and the program's standard error are
left in the case's output directory.
"""

import collections
import contextlib
import functools
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import traceback

# What a case waits for at most, and what a command it runs may take. Under a busy loop on every
# core a wait takes 1.5 s at most; the rest is for a machine loaded far more, as by several
# builds at once. Only a case that fails waits this long.
TIMEOUT = 60.0
POLL = 0.05

# The toolkit's popup menu is a window of its own with this title (override-redirect, unmapped
# while the menu is closed). It exists from glutCreateMenu on.
MENU_TITLE = "freeglut menu"
# The menu's bevelled frame, light on the left and top, dark on the right and bottom, is narrower.
MENU_FRAME = 4

Image = collections.namedtuple("Image", "width height rgb x0 y0 label")
Image.__doc__ = """A screenshot: `rgb` holds width * height pixels of three bytes, row by row; its
first pixel is at (x0, y0) in the coordinates of the window it was taken of."""

Geometry = collections.namedtuple("Geometry", "x y width height viewable border")
Geometry.__doc__ = """Where a window's inside lies on the screen; its border, `border` pixels wide, lies around it."""


class Failure(Exception):
    """A case found the program not doing what it should."""


def fail(message):
    raise Failure(message)


_out_dir = None
_programs = []  # (name, Popen) of every program a case started
_process_groups = []  # of programs whose children are stopped with them
_recent_shots = collections.deque(maxlen=12)


def run(*args):
    """Runs a command and returns its standard output as text."""
    done = subprocess.run(args, capture_output=True, text=True, timeout=TIMEOUT)
    if done.returncode != 0:
        fail(f"{' '.join(args)} failed with status {done.returncode}: {done.stderr.strip()}")
    return done.stdout


_started = time.monotonic()


def step(what):
    """Notes a step on standard output, which ctest shows when the case fails."""
    print(f"{time.monotonic() - _started:6.2f} s  {what}", flush=True)


def wait_for(what, condition, timeout=TIMEOUT):
    """Calls `condition` until it returns something true, and returns that; fails after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            fail(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(POLL)


# The program.


def start_program(path, name="program", env=None, closed=None, preexec_fn=None, args=()):
    """Starts `path` with `args` and its standard error in `name`.stderr in the output directory;
    with `closed` (0, 1 or 2), that descriptor is closed when the program starts, as some parents
    leave it. `preexec_fn` runs in the new process before the program does."""
    step(f"starting {' '.join([path, *args])}" + (f" with descriptor {closed} closed" if closed is not None else ""))

    def prepare():
        if preexec_fn:
            preexec_fn()
        if closed is not None:
            os.close(closed)
    with open(os.path.join(_out_dir, name + ".stderr"), "wb") as stderr:
        process = subprocess.Popen([path, *args], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=stderr, env=env, preexec_fn=prepare)
    _programs.append((name, process))
    return process


def start_window_manager(config):
    """Starts twm with the configuration file `config`; the cases wait for it through the windows it frames."""
    # In the C locale twm's fonts need no more than the X server's built-in one.
    return start_program("twm", name="twm", env=dict(os.environ, LC_ALL="C"), args=("-f", config))


def start_jwm(config):
    """Starts jwm with the configuration file `config`; the cases wait for it through the windows it frames."""
    return start_program("jwm", name="jwm", args=("-f", config))


def start_named_window_manager(name):
    """Starts window manager `name` (fluxbox, evilwm, openbox, jwm or twm) in its own configuration,
    with a home of its own in the output directory; the cases wait for it through the windows it frames."""
    if name == "twm":
        return start_window_manager(os.path.join(os.path.dirname(os.path.abspath(__file__)), "twmrc"))
    home = os.path.join(_out_dir, f"{name}-home")
    os.makedirs(home, exist_ok=True)
    if name == "fluxbox":
        # Its style's wallpaper would start a program that, finding no image tool, shows a message
        # of its own, which takes the focus.
        os.makedirs(os.path.join(home, ".fluxbox"), exist_ok=True)
        with open(os.path.join(home, ".fluxbox", "overlay"), "w") as overlay:
            overlay.write("background: none\n")
        with open(os.path.join(home, ".fluxbox", "init"), "w") as init:
            init.write(f"session.styleOverlay: {home}/.fluxbox/overlay\n")
    # evilwm's own font is one that Xvfb lacks.
    args = ("-fn", "fixed") if name == "evilwm" else ()
    manager = start_program(name, name=name, env=dict(os.environ, HOME=home, LC_ALL="C"), args=args)
    # A window that asks to be shown while the window manager starts can be left unshown: each of
    # these says on the root window once it manages windows.
    wait_for(f"{name} to manage windows", lambda: manager.poll() is None and "window id" in subprocess.run(
        ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True, timeout=15).stdout)
    return manager


def start_session_bus():
    """Starts a D-Bus session bus for the rest of the case and puts its address in the environment,
    where the accessibility bus is started on demand."""
    read, write = os.pipe()
    # In a process group of its own, with the services it starts (the accessibility bus and its
    # daemon), which the case's end stops with it.
    with open(os.path.join(_out_dir, "dbus.stderr"), "wb") as stderr:
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", f"--print-address={write}"],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stderr, pass_fds=(write,),
                               start_new_session=True)
    os.close(write)
    _programs.append(("dbus", bus))
    _process_groups.append(bus.pid)
    with os.fdopen(read) as written:
        address = written.readline().strip()
    if not address:
        fail("the session bus did not start")
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
    step(f"session bus at {address}")


def start_x_server(*options, screen=None):
    """Starts a second Xvfb (with `options`) for the rest of the case, on a display number that it
    picks itself, with `screen` (as "1024x768x24") or its default one, and returns its display's name
    once it accepts connections."""
    step("starting a second X server")
    read, write = os.pipe()
    screen_args = ["-screen", "0", screen] if screen else []
    with open(os.path.join(_out_dir, "xvfb.stderr"), "wb") as stderr:
        server = subprocess.Popen(["Xvfb", *options, "-displayfd", str(write), "-nolisten", "tcp", "-noreset",
                                   *screen_args],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stderr, pass_fds=(write,))
    os.close(write)
    _programs.append(("xvfb", server))
    with os.fdopen(read) as written:
        number = written.readline().strip()  # the server writes it once ready, or ends
    if not number:
        fail("the second Xvfb did not start")
    return f":{number}"


def program_stderr(name="program", raw=False):
    """What the program has written to standard error: text, or with `raw` the bytes themselves."""
    with open(os.path.join(_out_dir, name + ".stderr"), "rb") as f:
        written = f.read()
    return written if raw else written.decode("utf-8", errors="replace")


def wait_for_exit(process, why, timeout=TIMEOUT):
    """Waits for the program to end after `why`, and returns its exit status."""
    try:
        return process.wait(timeout)
    except subprocess.TimeoutExpired:
        fail(f"still running {timeout:.0f} s after {why}")


def expect_running(process, why):
    if process.poll() is not None:
        fail(f"ended with status {process.returncode} after {why}")


def open_files(process):
    """What the process has open: the paths of its file descriptors."""
    fd_dir = f"/proc/{process.pid}/fd"
    paths = []
    for fd in os.listdir(fd_dir):
        try:
            paths.append(os.readlink(os.path.join(fd_dir, fd)))
        except OSError:  # closed meanwhile
            pass
    return paths


def address_space(process):
    """The bytes of address space that the process holds (VmSize)."""
    with open(f"/proc/{process.pid}/status") as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024
    fail(f"/proc/{process.pid}/status gives no VmSize")


# Windows.


def find_windows(title):
    """Ids of the windows, mapped or not, whose title is exactly `title`."""
    done = subprocess.run(["xdotool", "search", "--name", f"^{title}$"], capture_output=True, text=True,
                          timeout=TIMEOUT)
    return [int(line) for line in done.stdout.split()]


def geometry(window):
    """Position on the screen, size and whether the window is shown; None once it is gone."""
    done = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True, timeout=TIMEOUT)
    if done.returncode != 0:
        return None
    fields = {}
    for line in done.stdout.splitlines():
        key, _, value = line.strip().partition(":")
        fields[key] = value.strip()
    # xwininfo's corner is the border's; the size is the inside's.
    border = int(fields["Border width"])
    return Geometry(int(fields["Absolute upper-left X"]) + border, int(fields["Absolute upper-left Y"]) + border,
                    int(fields["Width"]), int(fields["Height"]), fields["Map State"] == "IsViewable", border)


def wait_for_window(title, process, unlike=None, framed=False):
    """Waits until a window titled `title` is shown, and returns its id; with `unlike`, a geometry,
    only a window of another size counts; with `framed`, only once a window manager has put it in
    a frame of its own. Fails early if the program ends."""
    def shown():
        if process.poll() is not None:
            fail(f"ended with status {process.returncode} before a window titled {title!r} was shown")
        for window in find_windows(title):
            g = geometry(window)
            if g and g.viewable and not (unlike and g[2:4] == unlike[2:4]) and not (framed and not frame(window)):
                return window
        return None
    return wait_for(f"a window titled {title!r}", shown)


def frame(window):
    """The window that a window manager has put `window` in, or None while it is a child of the root."""
    fields = {}
    for line in run("xwininfo", "-tree", "-id", str(window)).splitlines():
        key, _, value = line.strip().partition(":")
        fields[key] = value.split()[0] if value.strip() else ""
    parent = fields.get("Parent window id")
    return int(parent, 16) if parent and parent != fields.get("Root window id") else None


_CHILD = re.compile(r"^\s*(0x[0-9a-f]+) .*\s(\d+)x(\d+)[+-]+\d+[+-]+\d+\s+\+(-?\d+)\+(-?\d+)$")


def children(window):
    """The window's children: (id, Geometry) each, on the screen, corner and size of the border's
    outside (the inside of windows without a border)."""
    found = []
    for line in run("xwininfo", "-children", "-id", str(window)).splitlines():
        match = _CHILD.match(line)
        if match:
            child, width, height, x, y = match.groups()
            found.append((int(child, 16), Geometry(int(x), int(y), int(width), int(height), None, None)))
    return found


@functools.lru_cache(maxsize=None)
def screen_size():
    for line in run("xdpyinfo").splitlines():
        if line.strip().startswith("dimensions:"):
            width, height = line.split()[1].split("x")
            return int(width), int(height)
    fail("xdpyinfo does not tell the screen's size")


def set_refresh_rate(hz):
    """Switches the screen's display to a mode of its size that refreshes `hz` times a second."""
    width, height = screen_size()
    h_total, v_total = width + 200, height + 30
    timings = [str(n) for n in (width, width + 10, width + 100, h_total, height, height + 3, height + 10, v_total)]
    name = f"{width}x{height}@{hz}"
    output = next(line.split()[0] for line in run("xrandr").splitlines() if " connected" in line)
    run("xrandr", "--newmode", name, f"{hz * h_total * v_total / 1e6:.6f}", *timings)
    run("xrandr", "--addmode", output, name)
    run("xrandr", "--output", output, "--mode", name)
    step(f"the display {output} refreshes {hz} times a second")


# Input, through XTEST as from a real keyboard and mouse.


def move_pointer(x, y, screen=None):
    """Moves the pointer to (x, y) on its screen, or on the display's screen number `screen`."""
    run("xdotool", "mousemove", "--sync", *(("--screen", str(screen)) if screen is not None else ()), str(x), str(y))


def pointer_position():
    fields = dict(item.split(":") for item in run("xdotool", "getmouselocation").split())
    return int(fields["x"]), int(fields["y"])


def press_button(button=1):
    run("xdotool", "mousedown", str(button))


def release_button(button=1):
    run("xdotool", "mouseup", str(button))


def click_button(button=1):
    """Presses and releases at once, as a quick click or a tap on a touchpad does; buttons 4 and 5
    are a turn of the wheel."""
    run("xdotool", "click", str(button))


def press_key(name):
    """Presses and releases a key; it goes to the window that has the focus (or is under the pointer)."""
    step(f"pressing {name}")
    run("xdotool", "key", name)


def focused_window():
    done = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True, timeout=TIMEOUT)
    return int(done.stdout) if done.returncode == 0 and done.stdout.strip() else None


# Screenshots.


def screenshot(window, label):
    """What the screen shows inside `window`: the part of the window that is on the screen, with
    whatever lies on top of it."""
    g = geometry(window)
    if g is None:
        fail(f"window {window} ({label}) is gone")
    screen_width, screen_height = screen_size()
    left, top = max(0, -g.x), max(0, -g.y)
    right, bottom = min(g.width, screen_width - g.x), min(g.height, screen_height - g.y)
    if right <= left or bottom <= top:
        fail(f"window {window} is off the screen: {g}")
    crop = f"{right - left}x{bottom - top}+{g.x + left}+{g.y + top}"
    ppm = subprocess.run(["import", "-window", "root", "-crop", crop, "-depth", "8", "ppm:-"], capture_output=True,
                         timeout=TIMEOUT).stdout
    image = _parse_ppm(ppm, left, top, label)
    _recent_shots.append(image)
    return image


def read_picture(path):
    """The picture in the file at `path` (PNG or any other that ImageMagick reads), as an Image."""
    ppm = subprocess.run(["convert", path, "-alpha", "off", "-depth", "8", "ppm:-"], capture_output=True,
                         timeout=TIMEOUT).stdout
    return _parse_ppm(ppm, 0, 0, path)


def _parse_ppm(data, x0, y0, label):
    fields = []
    at = 0
    while len(fields) < 4:  # magic, width, height, maximum, separated by whitespace
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    if fields[0] != b"P6" or fields[3] != b"255":
        fail(f"import gave no 8-bit PPM for {label}")
    width, height = int(fields[1]), int(fields[2])
    rgb = data[at + 1:at + 1 + 3 * width * height]
    if len(rgb) != 3 * width * height:
        fail(f"short screenshot for {label}")
    return Image(width, height, rgb, x0, y0, label)


def pixels(image):
    """(x, y, r, g, b) of every pixel that is not black, x and y in window coordinates."""
    rgb = image.rgb
    for i in range(0, len(rgb), 3):
        r, g, b = rgb[i], rgb[i + 1], rgb[i + 2]
        if r or g or b:
            y, x = divmod(i // 3, image.width)
            yield x + image.x0, y + image.y0, r, g, b


def background(image):
    """The commonest colour of the image."""
    return collections.Counter(image.rgb[i:i + 3] for i in range(0, len(image.rgb), 3)).most_common(1)[0][0]


def _dark(image, limit):
    """Per row, the columns of pixels darker than half of `limit`'s brightness."""
    rgb, width = image.rgb, image.width
    return [[x for x in range(width) if 2 * sum(rgb[(y * width + x) * 3:(y * width + x) * 3 + 3]) < limit]
            for y in range(image.height)]


def dark_rows(image):
    """The rows that hold pixels far darker than the background, as text in a dialog: top to bottom."""
    limit = sum(background(image))
    return [y for y, xs in enumerate(_dark(image, limit)) if xs]


def dark_columns(image, row):
    """The columns of `row` that are far darker than the background, left to right."""
    return _dark(image, sum(background(image)))[row]


@contextlib.contextmanager
def on_display(name):
    """Looks at and drives the X display `name` within the block, rather than $DISPLAY's."""
    was = os.environ["DISPLAY"]
    os.environ["DISPLAY"] = name
    screen_size.cache_clear()
    try:
        yield
    finally:
        os.environ["DISPLAY"] = was
        screen_size.cache_clear()


def read_text(image):
    """What OCR (tesseract) reads in the image, enlarged three times for the small print of dialogs."""
    header = f"P6 {image.width} {image.height} 255\n".encode()
    enlarged = subprocess.run(["convert", "ppm:-", "-colorspace", "gray", "-resize", "300%", "png:-"],
                              input=header + image.rgb, capture_output=True, timeout=30).stdout
    done = subprocess.run(["tesseract", "stdin", "stdout", "--psm", "6"], input=enlarged, capture_output=True,
                          timeout=60, env=dict(os.environ, OMP_THREAD_LIMIT="1"))
    return done.stdout.decode("utf-8", errors="replace")


def destroy_window(window):
    """Destroys the window from a client of its own, as a misbehaving program may."""
    import ctypes
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(None)
    if not display:
        fail("cannot open the display to destroy a window")
    xlib.XDestroyWindow(display, window)
    xlib.XSync(display, 0)
    xlib.XCloseDisplay(display)


# Lists the accessible objects of one application, as a screen reader finds them: run by Debian's
# own Python, for which python3-pyatspi is installed.
_ACCESSIBLE_NODES = """
import json, sys
import pyatspi
nodes = []
def walk(node, depth):
    if node is None or depth > 20:
        return
    nodes.append((node.getRoleName(), node.name or ""))
    for child in node:
        walk(child, depth + 1)
for app in pyatspi.Registry.getDesktop(0):
    if app is not None and app.name == sys.argv[1]:
        walk(app, 0)
print(json.dumps(nodes))
"""


def accessible_nodes(application):
    """(role, name) of every accessible object of the running application named `application`, as a
    screen reader finds them on the accessibility bus, depth first; empty while it is not there."""
    done = subprocess.run(["/usr/bin/python3", "-c", _ACCESSIBLE_NODES, application], capture_output=True, text=True,
                          timeout=30)
    if done.returncode != 0:
        fail(f"listing the accessible objects failed: {done.stderr.strip()}")
    return [tuple(node) for node in json.loads(done.stdout)]


def wait_for_new_frames(window, count, label):
    """Waits until the window has shown `count` different pictures after the one it shows now, and
    returns the last: proof that the program is still drawing, and that it has been through its
    event loop since whatever came before."""
    last = screenshot(window, f"{label}, before")
    for n in range(count):
        previous = last
        last = wait_for(f"a new frame ({label})",
                        lambda: _changed(screenshot(window, f"{label}, frame {n + 1}"), previous))
    return last


def _changed(image, previous):
    return image if image.rgb != previous.rgb else None


# The popup menu.


def menu_window():
    """The menu's window, once the program has made it (just after its own window is shown)."""
    def one():
        windows = find_windows(MENU_TITLE)
        return windows[0] if len(windows) == 1 else None
    return wait_for(f"one window titled {MENU_TITLE!r}", one)


def open_menu(window, x, y, next_frame=None):
    """Presses the left button at (x, y) in `window` and waits for the menu to show. The button is
    left down. Returns the menu's window id and geometry. `next_frame` waits until the program has
    drawn another frame, where the frames do not differ (by default a new picture is waited for)."""
    g = geometry(window)
    move_pointer(g.x + x, g.y + y)
    menu = menu_window()
    press_button()
    wait_for("the menu to open", lambda: _viewable(menu))
    # The toolkit shows the menu, then moves and sizes it, all in one pass of its loop: once the
    # window has drawn another frame the geometry is final.
    if next_frame:
        next_frame()
    else:
        wait_for_new_frames(window, 1, "menu open")
    return menu, geometry(menu)


def _viewable(window):
    g = geometry(window)
    return g if g and g.viewable else None


def highlighted_band(menu, y):
    """The rows (first, last) of the menu entry drawn highlighted around row `y` of the menu window,
    or None if the entry there is drawn like the others, or the window does not show a menu yet
    (a menu window just shown can still hold what lay under it)."""
    image = screenshot(menu, f"menu, row {y}")
    colours = [_row_background(image, row) for row in range(image.height)]
    inside = colours[MENU_FRAME:-MENU_FRAME]
    normal = collections.Counter(inside).most_common(1)[0][0]
    if colours[y] == normal or set(inside) != {normal, colours[y]}:
        return None
    first, last = y, y
    while first > 0 and colours[first - 1] == colours[y]:
        first -= 1
    while last + 1 < image.height and colours[last + 1] == colours[y]:
        last += 1
    if any(colour != normal for colour in colours[MENU_FRAME:first] + colours[last + 1:-MENU_FRAME]):
        return None  # more than one highlighted run: not a menu picture
    return first, last


def _row_background(image, row):
    """The brightest colour of a row inside the menu's frame: the background, highlighted or not,
    since the text is darker (a row can be mostly text where the letters have horizontal strokes)."""
    start = (row * image.width + MENU_FRAME) * 3
    line = image.rgb[start:start + (image.width - 2 * MENU_FRAME) * 3]
    return max((line[i:i + 3] for i in range(0, len(line), 3)), key=sum)


def entry_row(menu_geometry, index, entries=3):
    """The middle row of entry `index`, counted from the top, in menu window coordinates."""
    return menu_geometry.height * (2 * index + 1) // (2 * entries)


def point_at_entry(menu, menu_geometry, index):
    """Moves the pointer (button still down) onto entry `index` and waits until it is highlighted;
    returns the highlighted rows."""
    row = entry_row(menu_geometry, index)
    move_pointer(menu_geometry.x + menu_geometry.width // 2, menu_geometry.y + row)
    return wait_for(f"menu entry {index} to be highlighted", lambda: highlighted_band(menu, row))


def choose_entry(window, index, x=60, y=60, next_frame=None):
    """Chooses menu entry `index` (0 "Change Filter", 1 "Toggle Lighting", 2 "Quit") as a person
    does: press at (x, y) in `window`, drag onto the entry, release. Waits for the menu to close.
    `next_frame` is as for open_menu."""
    step(f"choosing menu entry {index}")
    menu, shown = open_menu(window, x, y, next_frame)
    point_at_entry(menu, shown, index)
    release_button()
    wait_for("the menu to close", lambda: not _viewable(menu))


# Running a case.


def run_case(name, case, out_dir):
    """Runs `case()` with a fresh output directory; returns the process exit status for the test.
    On success the directory is removed; on failure it keeps the evidence."""
    global _out_dir
    _out_dir = out_dir
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    try:
        case()
    except Failure as failure:
        print(f"FAIL {name}: {failure}")
        _keep_evidence()
        return 1
    except Exception:  # a fault of the test itself: still leave what it saw
        traceback.print_exc()
        _keep_evidence()
        return 1
    finally:
        _stop_programs()
    shutil.rmtree(out_dir, ignore_errors=True)
    print(f"PASS {name}")
    return 0


def _keep_evidence():
    for n, image in enumerate(_recent_shots):
        path = os.path.join(_out_dir, f"shot-{n:02d}.png")
        header = f"P6 {image.width} {image.height} 255\n".encode()
        subprocess.run(["convert", "ppm:-", path], input=header + image.rgb, timeout=TIMEOUT)
        with open(os.path.join(_out_dir, "shots.txt"), "a") as index:
            index.write(f"{os.path.basename(path)}: {image.label}\n")
    if os.environ.get("DISPLAY"):
        subprocess.run(["import", "-window", "root", os.path.join(_out_dir, "screen.png")], timeout=TIMEOUT)
        with open(os.path.join(_out_dir, "windows.txt"), "w") as tree:
            subprocess.run(["xwininfo", "-root", "-tree"], stdout=tree, stderr=subprocess.STDOUT, timeout=TIMEOUT)
    for name, _ in _programs:
        print(f"--- standard error of {name} ---")
        sys.stdout.write(program_stderr(name))
    print(f"Screenshots and standard error are in {_out_dir}")


def _stop_programs():
    for group in _process_groups:
        try:
            os.killpg(group, signal.SIGKILL)
        except ProcessLookupError:
            pass
    for _, process in _programs:
        if process.poll() is None:
            process.send_signal(signal.SIGKILL)
            process.wait()
