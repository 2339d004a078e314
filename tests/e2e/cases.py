"""The real program in a real window, used the way a person uses it.

    cases.py CASE --program PATH --close-window PATH --report-clicks PATH --count-swaps PATH
             --record-texture-binds PATH --pin-spin PATH --max-texture-size PATH --no-max-texture-size PATH
             --pacing-faults PATH --out DIR
    cases.py --list

runs one case against the executable at PATH on the X display in $DISPLAY (a private Xvfb, from
testing/with_xvfb). CASE is one of the names in CASES below; --list prints them for the build,
which makes a test of each."""

import argparse
import functools
import os
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import types

import desktop
from desktop import fail

TITLE = "Corvalune"

GL_TEXTURE_2D = 0x0DE1

# Menu entries, top to bottom.
CHANGE_FILTER, TOGGLE_LIGHTING, QUIT = range(3)

# A share of the window below which there is no cube to speak of (it covers a quarter and more).
MIN_CUBE_SHARE = 0.05

# With lighting off the texture is modulated by pure red, green or blue, and nothing blends or
# smooths edges, so the other two channels come out exactly 0. Allow only the rounding of a
# dithering driver, not a visible mixture.
TINT_NOISE = 2

# Lit, the picture's white rings and lines show through: a good share of the cube is grey or white
# (every channel at least half the brightest). With tints, none of it is.
MIN_GREY_SHARE = 0.3

# The centre of the cube's pixels moves a little with its perspective as it spins (up to about 3.5 %
# of the window's height); a viewport left at the old size moves it by 7 % of 320 and 50 % of 200.
CENTRE_TOLERANCE = 0.06

_args = None


def start_and_wait_for_drawing(env=None, path=None, preexec_fn=None, args=(), framed=False):
    """Starts the program (at `path`, by default the one under test, with `args`), waits for its
    window (with `framed`, in a window manager's frame) and for the cube in it; returns both."""
    program = desktop.start_program(path or _args.program, env=env, preexec_fn=preexec_fn, args=args)
    window = desktop.wait_for_window(TITLE, program, framed=framed)
    desktop.wait_for("the cube to be drawn", lambda: cube_share(desktop.screenshot(window, "start")) >= MIN_CUBE_SHARE)
    return program, window


def cube_share(image):
    return sum(1 for _ in desktop.pixels(image)) / (image.width * image.height)


def expect_drawing(program, window, why):
    try:
        desktop.wait_for_new_frames(window, 2, f"after {why}")
    finally:
        desktop.expect_running(program, why)  # the better message when the window went with the program


def expect_status(program, why, wanted):
    status = desktop.wait_for_exit(program, why)
    if status != wanted:
        fail(f"status {status} after {why}, not {wanted}")


def press_up(program):
    desktop.press_key("Up")
    expect_status(program, "the Up key", 0)


def pointer_into(window):
    """Puts the pointer over the window, so that keys go to it (no window manager gives out the focus)."""
    g = desktop.geometry(window)
    desktop.move_pointer(g.x + g.width // 2, g.y + g.height // 2)


# 1


def window_spins():
    _, window = start_and_wait_for_drawing()
    moved = desktop.wait_for_new_frames(window, 1, "the cube moving")
    if cube_share(moved) < MIN_CUBE_SHARE:
        fail(f"only {cube_share(moved):.1%} of the window is cube after it moved")


# 2


def menu_opens_at_pointer_and_quits():
    program, window = start_and_wait_for_drawing()
    menu = desktop.menu_window()
    if desktop.geometry(menu).viewable:
        fail("the menu is shown before any click")

    menu, shown = desktop.open_menu(window, 70, 50)
    pointer = desktop.pointer_position()
    if (shown.x, shown.y) != pointer:
        fail(f"the menu opened at {shown.x},{shown.y}, the pointer is at {pointer[0]},{pointer[1]}")

    # Each third of the menu highlights an entry of its own, and each is a third of its height.
    bands = [desktop.point_at_entry(menu, shown, entry) for entry in (CHANGE_FILTER, TOGGLE_LIGHTING, QUIT)]
    if not bands[0][1] < bands[1][0] <= bands[1][1] < bands[2][0]:
        fail(f"the three thirds of the menu highlight rows {bands}, not three entries top to bottom")
    row_height = min(last - first + 1 for first, last in bands)
    if round(shown.height / row_height) != 3:
        fail(f"the menu is {shown.height} rows high with entries of {row_height}: not three entries")

    desktop.release_button()  # on the bottom entry, "Quit"
    expect_status(program, 'choosing "Quit"', 0)


# 3


def keys():
    program, window = start_and_wait_for_drawing()
    pointer_into(window)
    for key in ("Left", "Right", "Down", "F1", "a", "Escape"):
        desktop.press_key(key)
        expect_drawing(program, window, f"the {key} key")
    press_up(program)


# 4


def lighting_toggles():
    program, window = start_and_wait_for_drawing()
    expect_lit(window, "at start")

    desktop.choose_entry(window, TOGGLE_LIGHTING)
    desktop.wait_for("the lit look to go", lambda: not grey_share(desktop.screenshot(window, "toggled")))
    for n in range(3):
        image = desktop.wait_for_new_frames(window, 1, f"tinted frame {n}")
        faults = tint_faults(image)
        if faults:
            fail(f"lighting off, frame {n}: {'; '.join(faults)}")

    desktop.choose_entry(window, TOGGLE_LIGHTING)
    desktop.wait_for("the lit look again", lambda: grey_share(desktop.screenshot(window, "toggled again")))
    expect_lit(window, "after toggling twice")
    desktop.expect_running(program, "toggling lighting")


def tint_faults(image):
    """What keeps `image` from being a cube of pure tints: mixed pixels, or too little cube."""
    mixed = []
    count = 0
    for x, y, r, g, b in desktop.pixels(image):
        count += 1
        if sorted((r, g, b))[1] > TINT_NOISE:
            mixed.append((x, y, r, g, b))
    faults = []
    if mixed:
        faults.append(f"{len(mixed)} of {count} cube pixels mix channels, e.g. {mixed[:3]}")
    if count < MIN_CUBE_SHARE * image.width * image.height:
        faults.append(f"only {count} cube pixels")
    return faults


def grey_share(image, covered=None):
    """The share of cube pixels that are grey or white; None where there is too little of them.
    Pixels within `covered` (x, y, width, height in the window) are left out."""
    count = grey = 0
    for x, y, r, g, b in desktop.pixels(image):
        if covered and inside((x, y), covered):
            continue
        count += 1
        low, _, high = sorted((r, g, b))
        grey += high >= 64 and 2 * low >= high
    if count < MIN_CUBE_SHARE * image.width * image.height or grey < MIN_GREY_SHARE * count:
        return None
    return grey / count


def expect_lit(window, when):
    for n in range(3):
        image = desktop.wait_for_new_frames(window, 1, f"lit frame {n} {when}")
        if not grey_share(image):
            fail(f"{when}, frame {n}: the cube does not look lit (grey and white under {MIN_GREY_SHARE:.0%})")


# 5


def change_filter_four_times():
    record = os.path.join(_args.out, "texture-binds.txt")
    preload = " ".join(filter(None, (_args.record_texture_binds, os.environ.get("LD_PRELOAD"))))
    program, window = start_and_wait_for_drawing(dict(os.environ, LD_PRELOAD=preload, RECORD_TEXTURE_BINDS=record))
    # At start each of the four objects is bound to be made, then the first to draw with.
    binds = texture_binds(record)
    objects = binds[:4]
    if len(binds) != 5 or len(set(objects)) != 4 or binds[4] != objects[0]:
        fail(f"at start the program bound the textures {binds}, not four objects and then the first")
    for n in range(1, 5):
        desktop.choose_entry(window, CHANGE_FILTER)
        binds = desktop.wait_for(f'a bind after "Change Filter" chosen {n} times',
                                 lambda: texture_binds(record, at_least=5 + n))
        if binds[4 + n:] != [objects[n % 4]]:
            fail(f'"Change Filter" chosen {n} times bound {binds[4 + n:]}, not object {n % 4} ({objects[n % 4]})')
        expect_drawing(program, window, f'"Change Filter" chosen {n} times')
    pointer_into(window)
    press_up(program)


def texture_binds(record, at_least=0):
    """The names of the texture objects that the program has bound to GL_TEXTURE_2D, in turn; None
    while there are fewer than `at_least`."""
    with open(record) as f:
        calls = [line.split() for line in f]
    if any(target != str(GL_TEXTURE_2D) for target, _ in calls):
        fail(f"the program bound a texture to another target than GL_TEXTURE_2D: {calls}")
    return [int(name) for _, name in calls] if len(calls) >= at_least else None


# 6


def window_close():
    program, window = start_and_wait_for_drawing()
    desktop.run(_args.close_window, str(window))
    expect_status(program, "WM_DELETE_WINDOW", 0)


# 6, on a desktop: the menu and the close button: under a reparenting window manager
# (twm) or none, with the window away from the screen's corner, at the default size and another.

TWM_CONFIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "twmrc")

# Name: whether twm runs, and the program's -geometry.
MENU_DESKTOPS = {
    "twm": (True, "300x300+200+150"),
    "twm_640x480": (True, "640x480+40+30"),
    "no_window_manager": (False, "300x300+100+80"),
}

# Where the menu is opened, in the window.
MENU_OPENED_AT = (20, 20)


def start_on_desktop(window_manager, geometry, env=None):
    if window_manager:
        desktop.start_window_manager(TWM_CONFIG)
    return start_and_wait_for_drawing(env, args=("-geometry", geometry), framed=window_manager)


def menu_on_desktop(window_manager, geometry):
    """Each entry chosen by pressing, dragging onto it and releasing, and by clicking to open the
    menu and then clicking the entry. Releasing beside the menu chooses nothing and leaves it open;
    a press beside it in the window, or outside the window, chooses nothing and closes it, whether
    the menu was opened by a press or by a click. A toolkit that took a button's position in the
    window for one on the screen would choose, beside the menu, the entry as far from the menu's
    corner as the pointer is from the window's: the case releases and presses just there."""
    record = os.path.join(_args.out, "texture-binds.txt")
    preload = " ".join(filter(None, (_args.record_texture_binds, os.environ.get("LD_PRELOAD"))))
    env = dict(os.environ, LD_PRELOAD=preload, RECORD_TEXTURE_BINDS=record)
    program, window = start_on_desktop(window_manager, geometry, env)
    binds = len(texture_binds(record))
    expect_lit(window, "at start")

    def expect_filter_changed(how):
        nonlocal binds
        desktop.wait_for(f'a bind after choosing "Change Filter" {how}', lambda: texture_binds(record, binds + 1))
        binds += 1

    def press_to_close(menu, point, where):
        desktop.step(f"pressing {where} at {point}")
        desktop.move_pointer(*point)
        desktop.press_button()
        desktop.release_button()
        desktop.wait_for(f"the menu to close after a click {where}", lambda: not menu_shown(menu))
        expect_nothing_chosen(f"a press {where}", menu)

    def expect_nothing_chosen(how, menu):
        expect_drawing(program, window, how)
        if len(texture_binds(record)) != binds:
            fail(f'{how} chose "Change Filter"')
        # The grey menu, where it is still shown, is no lit cube.
        g, m = desktop.geometry(window), desktop.geometry(menu)
        if grey_share(desktop.wait_for_new_frames(window, 1, how), (m.x - g.x, m.y - g.y, m.width, m.height)):
            fail(f'{how} chose "Toggle Lighting"')

    x, y = MENU_OPENED_AT
    desktop.choose_entry(window, CHANGE_FILTER, x, y)
    expect_filter_changed("by dragging onto it")
    desktop.choose_entry(window, TOGGLE_LIGHTING, x, y)
    desktop.wait_for("the lit look to go", lambda: not grey_share(desktop.screenshot(window, "toggled")))

    menu, shown = click_menu_open(window, x, y)
    desktop.point_at_entry(menu, shown, CHANGE_FILTER)
    desktop.press_button()
    desktop.release_button()
    desktop.wait_for("the menu to close", lambda: not menu_shown(menu))
    expect_filter_changed("by a click on it")

    width, height = desktop.screen_size()
    elsewhere = (width - 2, height - 2)
    if inside(elsewhere, desktop.geometry(window)):
        fail(f"test fault: the window covers {elsewhere}")

    menu, shown = desktop.open_menu(window, x, y)
    beside = ghost_of_quit(window, shown)
    desktop.step(f"releasing beside the menu at {beside}")
    desktop.move_pointer(*beside)
    desktop.release_button()
    expect_nothing_chosen("releasing beside the menu", menu)
    if not menu_shown(menu):
        fail("releasing beside the menu closed it")
    press_to_close(menu, elsewhere, "outside the window")

    for where, point in (("outside the window", elsewhere), ("beside the menu", beside)):
        menu, _ = click_menu_open(window, x, y)
        press_to_close(menu, point, where)

    desktop.choose_entry(window, QUIT, x, y)
    expect_status(program, 'choosing "Quit"', 0)


def menu_quick_click_off_the_corner():
    """A quick click opens the menu and leaves it open also with the window partly off the screen's
    top left corner, where the release, read by the toolkit before it has shown the menu, would
    otherwise be taken 40 pixels further right and down: on "Toggle Lighting". The entry is then
    chosen with a click."""
    program, window = start_on_desktop(False, "300x300+-40+-40")
    g = desktop.geometry(window)
    desktop.move_pointer(g.x + 60, g.y + 60)
    menu = desktop.menu_window()
    desktop.step("clicking quickly")
    desktop.click_button()
    desktop.wait_for("the menu to open", lambda: menu_shown(menu))
    expect_lit(window, "after the quick click")
    if not menu_shown(menu):
        fail("the quick click closed the menu")
    desktop.point_at_entry(menu, desktop.geometry(menu), QUIT)
    desktop.click_button()
    expect_status(program, 'clicking "Quit"', 0)


# Under jwm, whose desktop menu opens on a release over the root window, beside another client's
# window (report_clicks) that the menu overhangs.

JWM_CONFIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "jwmrc")

# The buttons that the menu is not on; the wheel turns as buttons 4 and 5.
OTHER_BUTTONS = {"right click": 3, "middle click": 2, "wheel up": 4, "wheel down": 5}


def start_beside_another_client():
    """The program under jwm, and another client's window to its right. Returns the program, its
    window, and a function that clicks in the other window and fails unless that click is all it
    got since the last one: nothing stray before it, and nothing holding the pointer."""
    desktop.start_jwm(JWM_CONFIG)
    env = dict(os.environ, LD_PRELOAD=" ".join(filter(None, (_args.record_texture_binds, os.environ.get("LD_PRELOAD")))),
               RECORD_TEXTURE_BINDS=os.path.join(_args.out, "texture-binds.txt"))
    program, window = start_and_wait_for_drawing(env, args=("-geometry", "300x300+40+60"), framed=True)
    g = desktop.geometry(window)
    log = os.path.join(_args.out, "clicks.txt")
    reporter = desktop.start_program(_args.report_clicks, name="report_clicks",
                                     args=(log, f"400x500+{g.x + g.width + 16}+{g.y}"))
    other = desktop.wait_for_window("report_clicks", reporter, framed=True)
    expect_lit(window, "at start")  # drawn by the program, not what lay there before: set up
    seen = 0

    def expect_click_reaches_other(after):
        nonlocal seen
        o = desktop.geometry(other)
        desktop.step(f"clicking the other client's window after {after}")
        desktop.move_pointer(o.x + o.width - 20, o.y + o.height - 20)
        desktop.click_button()
        got = desktop.wait_for(f"the click on the other client's window after {after}",
                               lambda: clicks(log)[seen:] if len(clicks(log)) >= seen + 2 else None)
        if got != ["press 1", "release 1"]:
            fail(f"after {after} the other client's window got {got}, not just the click on it")
        seen += 2
    return program, window, other, expect_click_reaches_other


def clicks(log):
    with open(log) as f:
        return f.read().splitlines()


def hold_until_read(program, window, what):
    """Waits, the button down, until the program has drawn two frames since or has ended: it has
    read the press by then, and acted on it where it does so on a press."""
    frames = []

    def read():
        if program.poll() is not None:
            return True
        try:
            image = desktop.screenshot(window, f"held: {what}")
        except desktop.Failure:  # the window has gone, the program is going
            return None
        if not frames or image.rgb != frames[-1].rgb:
            frames.append(image)
        return len(frames) > 2
    desktop.wait_for(f"the program to read {what}", read)


def at_right_edge(window):
    """Where the menu is opened in the window, so that it overhangs the other client's window."""
    return desktop.geometry(window).width - 6, 20


def menu_leaves_no_release(by_click):
    """Each entry chosen, over another client's window, by dragging onto it and releasing or by
    clicking it in a menu opened by a click, and a menu closed by a press on that window: with each
    press held until the program has read it, its release reaches no other client (before the
    program has gone, for "Quit"), and the next click on that window reaches it."""
    program, window, other, expect_click_reaches_other = start_beside_another_client()
    record = os.path.join(_args.out, "texture-binds.txt")
    binds = len(texture_binds(record))
    how = "clicking" if by_click else "dragging"

    def choose(entry):
        menu, shown = (click_menu_open if by_click else desktop.open_menu)(window, *at_right_edge(window))
        desktop.point_at_entry(menu, shown, entry)
        if not inside(desktop.pointer_position(), desktop.geometry(other)):
            fail(f"test fault: the menu {shown} does not overhang the other client's window")
        if by_click:
            desktop.press_button()
            hold_until_read(program, window, "the press on the entry")
        desktop.release_button()

    choose(CHANGE_FILTER)
    desktop.wait_for(f'a bind after choosing "Change Filter" by {how}', lambda: texture_binds(record, binds + 1))
    expect_click_reaches_other(f'"Change Filter" chosen by {how}')
    choose(TOGGLE_LIGHTING)
    desktop.wait_for("the lit look to go", lambda: not grey_share(desktop.screenshot(window, "toggled")))
    expect_click_reaches_other(f'"Toggle Lighting" chosen by {how}')

    menu, _ = click_menu_open(window, *at_right_edge(window))
    o = desktop.geometry(other)
    desktop.move_pointer(o.x + o.width - 20, o.y + o.height - 60)
    desktop.press_button()
    hold_until_read(program, window, "the press outside the menu")
    desktop.release_button()
    desktop.wait_for("the menu to close", lambda: not menu_shown(menu))
    expect_drawing(program, window, "the press outside the menu")
    if len(texture_binds(record)) != binds + 1:
        fail(f'the press outside the menu chose "Change Filter": binds {texture_binds(record)}, {binds} at start')
    expect_click_reaches_other("a press outside the menu")

    choose(QUIT)
    expect_status(program, f'choosing "Quit" by {how}', 0)
    expect_click_reaches_other(f'"Quit" chosen by {how}')


def menu_other_buttons_choose_nothing():
    """The right and middle buttons and the wheel, as the very first input in the window and with
    the menu open over "Quit", choose nothing and hold no pointer; the menu then still chooses."""
    program, window, _, expect_click_reaches_other = start_beside_another_client()
    record = os.path.join(_args.out, "texture-binds.txt")
    binds = len(texture_binds(record))
    menu = desktop.menu_window()

    def expect_nothing_chosen(what):
        expect_drawing(program, window, what)
        if len(texture_binds(record)) != binds:
            fail(f'{what} chose "Change Filter": binds {texture_binds(record)}, {binds} at start')

    g = desktop.geometry(window)
    for name, button in OTHER_BUTTONS.items():
        desktop.move_pointer(g.x + 60, g.y + 60)
        desktop.step(f"a {name} as the first input")
        desktop.click_button(button)
        expect_nothing_chosen(f"a {name} as the first input")
        if menu_shown(menu):
            fail(f"a {name} as the first input opened the menu")
        expect_lit(window, f"after a {name} as the first input")
        expect_click_reaches_other(f"a {name} as the first input")

    menu, shown = click_menu_open(window, 60, 60)
    desktop.point_at_entry(menu, shown, QUIT)
    for name, button in OTHER_BUTTONS.items():
        desktop.step(f"a {name} on \"Quit\"")
        desktop.press_button(button)
        hold_until_read(program, window, f"a {name} on \"Quit\"")
        desktop.release_button(button)
        expect_nothing_chosen(f'a {name} on "Quit"')
        if not menu_shown(menu):
            fail(f'a {name} on "Quit" closed the menu')
    desktop.point_at_entry(menu, shown, TOGGLE_LIGHTING)
    desktop.click_button()
    desktop.wait_for("the lit look to go", lambda: not grey_share(desktop.screenshot(window, "toggled")))
    expect_click_reaches_other("the menu used with other buttons")


def click_menu_open(window, x, y):
    """Clicks at (x, y) in `window`: the menu opens there and stays open. Returns it and its geometry."""
    g = desktop.geometry(window)
    desktop.move_pointer(g.x + x, g.y + y)
    menu = desktop.menu_window()
    desktop.press_button()
    desktop.release_button()
    desktop.wait_for("the menu to open", lambda: menu_shown(menu))
    desktop.wait_for_new_frames(window, 1, "menu open")
    return menu, desktop.geometry(menu)


def menu_shown(menu):
    g = desktop.geometry(menu)
    return g and g.viewable


def ghost_of_quit(window, shown):
    """The point on the screen beside the menu `shown` where a toolkit that took the pointer's
    position in the window for one on the screen would find "Quit"."""
    g = desktop.geometry(window)
    point = (shown.x + g.x + shown.width // 2, shown.y + g.y + desktop.entry_row(shown, QUIT))
    if not inside(point, g) or inside(point, shown):
        fail(f"test fault: {point} does not lie in the window {g} beside the menu {shown}")
    return point


def inside(point, area):
    x, y, width, height = area[:4]
    return x <= point[0] < x + width and y <= point[1] < y + height


def window_close_by_window_manager():
    """The close button that twm puts in the window's title bar ends the program with status 0."""
    program, window = start_on_desktop(True, "300x300+200+150")
    title = next(child for child, _ in desktop.children(desktop.frame(window)) if child != window)
    button = next(g for _, g in desktop.children(title) if g.width == g.height)
    desktop.step("clicking the close button in the title bar")
    desktop.move_pointer(button.x + button.width // 2, button.y + button.height // 2)
    desktop.press_button()
    desktop.release_button()
    expect_status(program, "the window manager's close button", 0)


# 7


def resize_keeps_cube_centred():
    program, window = start_and_wait_for_drawing()
    for width, height in ((240, 320), (640, 200)):
        desktop.run("xdotool", "windowsize", str(window), str(width), str(height))
        desktop.wait_for(f"the window to be {width} x {height}",
                         lambda: desktop.geometry(window)[2:4] == (width, height))
        desktop.wait_for_new_frames(window, 2, f"resized to {width} x {height}")
        for n in range(3):
            image = desktop.wait_for_new_frames(window, 1, f"{width} x {height}, frame {n}")
            expect_centred(image, width, height)
    desktop.expect_running(program, "resizing")


def expect_centred(image, width, height):
    count = sum_x = sum_y = 0
    for x, y, _, _, _ in desktop.pixels(image):
        count += 1
        sum_x += x
        sum_y += y
    if count == 0:
        fail(f"{image.label}: no cube")
    centre_x, centre_y = sum_x / count, sum_y / count
    tolerance = CENTRE_TOLERANCE * height
    if abs(centre_x - width / 2) > tolerance or abs(centre_y - height / 2) > tolerance:
        fail(f"{image.label}: the cube's centre is at {centre_x:.0f},{centre_y:.0f}, "
             f"the window's at {width / 2:.0f},{height / 2:.0f} (tolerance {tolerance:.0f})")


# The window against the contact sheet that the tests' references hold.

REFERENCE_SHEET = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reference", "contact_sheet.png")
# The contact sheet turns its cubes so (SHEET_ANGLES in tools/offscreen_pictures.h), and lays out
# one column for each texture object and rows lit, then unlit, at the program's own distance first.
SHEET_ANGLES = (20, 55)
LIT_ROW, UNLIT_ROW = 0, 1
TEXTURE_COUNT = 4
# The picture tests' tolerance (testing/reference_pictures.h): a channel may be off by 8, and one
# pixel in 500 by more.
CHANNEL_TOLERANCE = 8
PIXEL_ALLOWANCE = 500
# Frames that the program begins after a change before its window must show it: each frame is
# shown while the next is drawn, and another client's screenshot may reach the server before it.
FRAMES_TO_SHOW = 4


def read_rgb(path):
    """(width, height, rgb) of the picture file at `path`."""
    ppm = subprocess.run(["convert", path, "-alpha", "off", "-depth", "8", "ppm:-"], capture_output=True,
                         timeout=desktop.TIMEOUT).stdout
    image = desktop._parse_ppm(ppm, 0, 0, path)
    return image.width, image.height, image.rgb


def sheet_cells(width, height, rgb):
    """The cells of the contact sheet, squares of the cubes' black ground amid its grey one: their
    size and the top left corners of each column's and row's, in order."""
    def black(x, y):
        return rgb[(y * width + x) * 3:(y * width + x) * 3 + 3] == b"\0\0\0"

    def runs(inside, length):
        """The starts of the runs of `inside(i)` for i below `length`, with their lengths."""
        found, start = [], None
        for i in range(length + 1):
            if i < length and inside(i):
                start = i if start is None else start
            elif start is not None:
                found.append((start, i - start))
                start = None
        return found
    # The cells' edges are bare ground: the longest black runs of a column there are the cells'.
    column = next(x for x in range(width) if any(black(x, y) for y in range(height)))
    rows = runs(lambda y: black(column, y), height)
    size = max(length for _, length in rows)
    tops = [y for y, length in rows if length == size]
    lefts = [x for x, length in runs(lambda x: black(x, tops[0]), width) if length == size]
    if len(lefts) != TEXTURE_COUNT or len(tops) < 2:
        fail(f"{REFERENCE_SHEET}: found cells at columns {lefts} and rows {tops} of {size} pixels")
    return size, lefts, tops


def crop(width, rgb, x, y, size):
    return b"".join(rgb[((y + row) * width + x) * 3:((y + row) * width + x + size) * 3] for row in range(size))


def pixels_off(actual, expected):
    """How many pixels of two same-sized pictures differ by more than the tolerance in a channel."""
    return sum(1 for i in range(0, len(actual), 3)
               if any(abs(actual[i + c] - expected[i + c]) > CHANNEL_TOLERANCE for c in range(3)))


def window_matches_references():
    width, height, sheet = read_rgb(REFERENCE_SHEET)
    size, lefts, tops = sheet_cells(width, height, sheet)
    frames = os.path.join(_args.out, "frames")
    preload = " ".join(filter(None, (_args.pin_spin, os.environ.get("LD_PRELOAD"))))
    env = dict(os.environ, LD_PRELOAD=preload, PIN_SPIN="%g %g" % SHEET_ANGLES, PIN_SPIN_FRAMES=frames)
    # At the screen's corner, wholly on it (without a position, the toolkit puts it at -1,-1).
    program, window = start_and_wait_for_drawing(env, args=("-geometry", f"{size}x{size}+0+0"))
    if desktop.geometry(window)[:4] != (0, 0, size, size):
        fail(f"the window lies at {desktop.geometry(window)[:4]}, not at 0,0 of the sheet's {size} x {size}")

    def next_frame():
        begun = os.path.getsize(frames)
        desktop.wait_for("another frame", lambda: os.path.getsize(frames) > begun)

    def choose(entry):
        desktop.choose_entry(window, entry, next_frame=next_frame)

    def expect_cell(texture, row, what):
        expected = crop(width, sheet, lefts[texture], tops[row], size)
        start = os.path.getsize(frames)
        while True:
            begun = os.path.getsize(frames)
            shot = desktop.screenshot(window, what)
            off = pixels_off(shot.rgb, expected)
            if off * PIXEL_ALLOWANCE <= size * size:
                desktop.step(f"{what}: {off} pixels beyond the tolerance")
                return
            if begun >= start + FRAMES_TO_SHOW:
                break
            next_frame()
        path = os.path.join(_args.out, f"expected-{texture + 1}-{'lit' if row == LIT_ROW else 'unlit'}.png")
        subprocess.run(["convert", "-size", f"{size}x{size}", "-depth", "8", "rgb:-", path], input=expected,
                       timeout=desktop.TIMEOUT)
        fail(f"{what}: {off} of {size * size} pixels differ from {REFERENCE_SHEET}'s cell by more than "
             f"{CHANNEL_TOLERANCE} in a channel, more than one in {PIXEL_ALLOWANCE}; the cell is {path}")

    for texture in range(TEXTURE_COUNT):
        if texture:
            choose(CHANGE_FILTER)
        expect_cell(texture, LIT_ROW, f"texture object {texture + 1}, lit")
    choose(TOGGLE_LIGHTING)
    for texture in (3, 0, 1, 2):
        if texture != 3:
            choose(CHANGE_FILTER)
        expect_cell(texture, UNLIT_ROW, f"texture object {texture + 1}, unlit")
    desktop.expect_running(program, "the texture objects and lighting")

# 8


def no_bitmap(directory):
    pass


def png_named_bmp(directory):
    desktop.run("convert", "-size", "16x16", "xc:red", "png:" + os.path.join(directory, "zeus.bmp"))


def directory_named_bmp(directory):
    os.mkdir(os.path.join(directory, "zeus.bmp"))


def truncated_bitmap(directory):
    with open(os.path.join(os.path.dirname(_args.program), "zeus.bmp"), "rb") as f:
        whole = f.read()
    (pixels_at,) = struct.unpack_from("<I", whole, 10)
    with open(os.path.join(directory, "zeus.bmp"), "wb") as f:
        f.write(whole[:pixels_at + (len(whole) - pixels_at) // 2])


def wider_than_the_driver_takes(directory):
    largest = max_texture_size()
    bitmap_of_size(directory, largest + 1, 1)
    return {"detail": f"{largest + 1:,} x 1 pixels is more than the {largest:,} x {largest:,} that this graphics "
                      "driver takes"}


def out_of_memory(directory):
    """A bitmap that the window takes, under a limit on the program's address space that leaves
    room for half its pixels."""
    # Each thread that allocates may reserve an arena of its own, 64 MB of address space: the
    # driver's threads, which a loaded machine may not yet have run when the pixels are allocated.
    # One arena for all holds the program's address space to what it needs.
    env = dict(os.environ, MALLOC_ARENA_MAX="1")
    # What the program holds once it has read its bitmap, and a little more: while it shows the
    # box about a missing one.
    program = start_copy_in(directory, name="without-bitmap", env=env)
    desktop.wait_for_window("Error", program)
    held = desktop.address_space(program)
    desktop.step(f"{held:,} bytes of address space at the first box")
    program.kill()
    program.wait()
    desktop.wait_for("its box to go with it", lambda: not desktop.find_windows("Error"))
    side = min(max_texture_size(), 16384)
    image_size = bitmap_of_size(directory, side, side)
    limit = held + image_size // 2
    # AddressSanitizer's allocator ends the program where it runs out, unless told to answer as
    # the system's does.
    env["ASAN_OPTIONS"] = ":".join(filter(None, (env.get("ASAN_OPTIONS"), "allocator_may_return_null=1")))
    return {"detail": f"cannot allocate {image_size:,} bytes", "env": env,
            "preexec_fn": lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit))}


def gl_takes_no_texture(directory):
    """The program's own bitmap beside it, and a GL that says it takes no texture at all
    (GL_MAX_TEXTURE_SIZE 0): the GL is at fault, not the picture."""
    shutil.copy(os.path.join(os.path.dirname(_args.program), "zeus.bmp"), directory)
    preload = " ".join(filter(None, (os.environ.get("LD_PRELOAD"), _args.no_max_texture_size)))
    return {"detail": "OpenGL is not working", "env": dict(os.environ, LD_PRELOAD=preload)}


@functools.lru_cache(maxsize=None)
def max_texture_size():
    """GL_MAX_TEXTURE_SIZE of a window like the program's."""
    return int(desktop.run(_args.max_texture_size))


def bitmap_of_size(directory, width, height):
    """Writes zeus.bmp into `directory`: the program's own bitmap's headers, saying `width` x
    `height`, and as many bytes of pixels, all 0, left unwritten (a sparse file). Returns the size of
    the pixels."""
    with open(os.path.join(os.path.dirname(_args.program), "zeus.bmp"), "rb") as f:
        headers = bytearray(f.read(54))
    if struct.unpack_from("<I", headers, 10) != (54,):
        fail("the program's zeus.bmp has more than the 54 bytes of headers of a plain 24-bit bitmap")
    pixels = (width * 3 + 3) // 4 * 4 * height
    struct.pack_into("<I", headers, 2, 54 + pixels)
    struct.pack_into("<ii", headers, 18, width, height)
    struct.pack_into("<I", headers, 34, pixels)
    with open(os.path.join(directory, "zeus.bmp"), "wb") as f:
        f.write(headers)
        f.truncate(54 + pixels)
    return pixels


def stderr_a_gone_pipe(directory):
    """No bitmap, and standard error a pipe whose reader has gone, as under `corvalune 2>&1 | head
    -1`: each line written there fails (EPIPE)."""
    def to_gone_pipe():
        reader, writer = os.pipe()
        os.close(reader)
        os.dup2(writer, STDERR)
        os.close(writer)
    return {"preexec_fn": to_gone_pipe, "stderr": False}


def display_option_without_display_variable(directory):
    """-display names the server and DISPLAY is unset: the boxes open where the window does."""
    return {"env": {k: v for k, v in os.environ.items() if k != "DISPLAY"},
            "args": ["-display", os.environ["DISPLAY"]]}


def display_option_with_display_variable_elsewhere(directory):
    """-display names the server and DISPLAY another one: the boxes open where the window does."""
    return {"env": dict(os.environ, DISPLAY=desktop.start_x_server()), "args": ["-display", os.environ["DISPLAY"]]}


def no_fonts(directory):
    """A fontconfig that finds no font at all: the boxes show in the X server's core font."""
    config = os.path.join(directory, "fonts.conf")
    with open(config, "w") as f:
        f.write(f'<?xml version="1.0"?>\n<fontconfig><cachedir>{directory}/font-cache</cachedir></fontconfig>\n')
    return {"env": dict(os.environ, FONTCONFIG_FILE=config), "reads": "Can't Find Bitmap"}


def launcher_ignores_sigchld(directory):
    """No bitmap, started by a launcher that ignores SIGCHLD, whose children nobody waits for: the
    boxes show, and standard error holds the two messages and no line that no box showed them."""
    return {"preexec_fn": lambda: signal.signal(signal.SIGCHLD, signal.SIG_IGN)}


# Name: what lies beside the program, and the first message. The preparation may return more to
# expect of the first message ("detail": part of its line on standard error; "reads": what OCR
# reads in its box, words apart from the spaces between them), how to start the
# program ("env", "preexec_fn", "args"), and "stderr": False where standard error cannot be read.
STARTUP_FAILURES = {
    "no_bitmap": (no_bitmap, "Can't Find Bitmap"),
    "png_named_bmp": (png_named_bmp, "Incorrect texture type"),
    "directory_named_bmp": (directory_named_bmp, "Can't Find Bitmap"),
    "truncated_bitmap": (truncated_bitmap, "Incorrect texture type"),
    "wider_than_the_driver_takes": (wider_than_the_driver_takes, "Incorrect texture type"),
    "out_of_memory": (out_of_memory, "Out of Memory"),
    "gl_takes_no_texture": (gl_takes_no_texture, "Incorrect texture type"),
    "stderr_a_gone_pipe": (stderr_a_gone_pipe, "Can't Find Bitmap"),
    "display_option_without_display_variable": (display_option_without_display_variable, "Can't Find Bitmap"),
    "display_option_with_display_variable_elsewhere": (display_option_with_display_variable_elsewhere,
                                                       "Can't Find Bitmap"),
    "no_fonts": (no_fonts, "Can't Find Bitmap"),
    "launcher_ignores_sigchld": (launcher_ignores_sigchld, "Can't Find Bitmap"),
}


# Started with one of the standard streams closed, and no bitmap.
STDIN, STDOUT, STDERR = range(3)
CLOSED_STREAMS = {"stdin": STDIN, "stdout": STDOUT, "stderr": STDERR}


def error_box():
    """The error box's program, which the program starts from beside it."""
    return os.path.join(os.path.dirname(_args.program), "corvalune-error-box")


def copy_program_into(directory):
    """Copies the program and its error box into `directory`; returns the program's path there."""
    program_copy = os.path.join(directory, "corvalune")
    # Each put in place by a rename: a copy killed just before may still hold its file busy.
    for source, copy in ((_args.program, program_copy), (error_box(), os.path.join(directory, "corvalune-error-box"))):
        shutil.copy2(source, copy + ".new")
        os.replace(copy + ".new", copy)
    return program_copy


def start_copy_in(directory, closed=None, name="program", env=None, preexec_fn=None, args=()):
    """Starts a copy of the program in `directory`, with descriptor `closed` closed if given; the
    rest as desktop.start_program."""
    return desktop.start_program(copy_program_into(directory), name=name, env=env, closed=closed,
                                 preexec_fn=preexec_fn, args=args)


def startup_failure(prepare, message, closed=None):
    """Starts a copy of the program with what `prepare` puts beside it, and with descriptor `closed`
    closed if given: the box for `message`, then the one for "Error loading textures", then status 1."""
    directory = tempfile.mkdtemp(prefix="corvalune-e2e-")
    try:
        expected = prepare(directory) or {}
        program = start_copy_in(directory, closed, env=expected.get("env"), preexec_fn=expected.get("preexec_fn"),
                                args=expected.get("args", ()))
        # Without standard error, the boxes can be told apart only by how they look.
        readable = closed != STDERR and expected.get("stderr", True)
        def first_shown():
            expect_reads(expected.get("reads"))
            expect_no_toolkit_in(program)
        first = dismiss_error_box(program, message if readable else None, 0, closed, while_shown=first_shown)
        detail = expected.get("detail")
        if detail and detail not in desktop.program_stderr().splitlines()[0]:
            fail(f"the first message does not say {detail!r}")
        # Once the reader has given up, it holds nothing in the program's directory open.
        dismiss_error_box(program, "Error loading textures" if readable else None, 1, closed,
                          previous=None if readable else first,
                          while_shown=lambda: expect_nothing_open(program, directory))
        expect_status(program, "both error boxes", 1)
        lines = desktop.program_stderr().splitlines()
        if readable and len(lines) != 2:
            fail(f"standard error holds {len(lines)} lines, not the two messages")
    finally:
        shutil.rmtree(directory)


def expect_reads(text, box=None):
    """Where `text` is given: OCR reads it in `box`, else in the one box shown, its letters in order
    (spaces aside), as a person reads them, not empty squares."""
    if not text:
        return
    box = box or desktop.find_windows("Error")[0]
    read = desktop.read_text(desktop.screenshot(box, f"the box, read for {text!r}"))
    desktop.step(f"OCR reads {read!r}")
    if "".join(text.split()) not in "".join(read.split()):
        fail(f"OCR reads {read!r} in the box, not {text!r}")


def expect_no_toolkit_in(program):
    """The box's toolkit is loaded by the box's program alone, never into the program's own process."""
    with open(f"/proc/{program.pid}/maps") as maps:
        loaded = {line.split()[-1] for line in maps if "/lib" in line}
    toolkit = sorted(path for path in loaded if re.search(r"/lib(gtk|gdk|pango|cairo|fontconfig)-?[^/]*\.so", path))
    if toolkit:
        fail(f"the program's own process has loaded {toolkit}")


def expect_nothing_open(program, directory):
    inside = [path for path in desktop.open_files(program)
              if path == directory or path.startswith(directory + os.sep)]
    if inside:
        fail(f"the program still has {inside} open")


def dismiss_error_box(program, message, line_number, closed=None, previous=None, while_shown=None, framed=False,
                      dismiss=lambda box: desktop.press_key("Return")):
    """Waits for `message` as line `line_number` of standard error and for its box (with `framed`,
    in a window manager's frame), checks the box, calls `while_shown`, dismisses it (`dismiss`, given
    the box's window: by default Return) and waits for the box to go; returns the box's geometry.
    With `message` None, standard error is not read, and a box of the size of `previous` is taken
    for that one still. With `closed`, checks that the program holds that descriptor open on
    /dev/null."""
    what = repr(message) if message else f"box {line_number + 1}"
    # Each message reaches standard error just before its box opens, so once the second is there
    # the first box has gone, even if the second reuses its window id.
    def written():
        lines = desktop.program_stderr().splitlines()
        return len(lines) > line_number and lines[line_number].startswith(f"Error: {message}")
    if message:
        desktop.wait_for(f"{what} on standard error", written)
    box = desktop.wait_for_window("Error", program, unlike=previous, framed=framed)
    if desktop.find_windows(desktop.MENU_TITLE):
        fail(f"a menu exists while the box for {what} is shown")
    desktop.wait_for(f"the text in the box for {what}", lambda: text_shown(box, what))
    if closed is not None:
        held = os.readlink(f"/proc/{program.pid}/fd/{closed}")
        if held != os.devnull:
            fail(f"started with descriptor {closed} closed, the program holds {held} on it, not {os.devnull}")
    shown = desktop.geometry(box)
    # Keys come from the keyboard, through the focus that the box takes itself.
    desktop.wait_for(f"the box for {what} to take the keyboard focus", lambda: desktop.focused_window() == box)
    if while_shown:
        while_shown()
    dismiss(box)
    # Gone, or followed by the next message or box (which may reuse the window id) or by the end.
    desktop.wait_for(f"the box for {what} to close",
                     lambda: not same_box(box, shown) or len(desktop.program_stderr().splitlines()) > line_number + 1
                     or program.poll() is not None)
    return shown


def same_box(box, shown):
    """Whether `box` is still shown with the size it had."""
    g = desktop.geometry(box)
    return g is not None and g.viewable and g[2:4] == shown[2:4]


def text_shown(box, label):
    """A screenshot of `box` once it shows text: dark on its background (its commonest colour) in
    its upper third, and beneath; None before."""
    image = desktop.screenshot(box, label)
    dark = desktop.dark_rows(image)
    return image if dark and dark[0] < image.height // 3 and dark[-1] > image.height // 2 else None


# 9


def no_display():
    unused = next(n for n in range(59999, 50000, -1) if not os.path.exists(f"/tmp/.X11-unix/X{n}"))
    for name, display in (("unset", None), ("without-server", f"unix:{unused}")):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        if display:
            env["DISPLAY"] = display
        program = desktop.start_program(_args.program, name=f"display-{name}", env=env)
        expect_status(program, f"starting with DISPLAY {name}", 1)
        lines = desktop.program_stderr(f"display-{name}").splitlines()
        # No box can show, so none is tried.
        if len(lines) != 1 or not lines[0].startswith("freeglut (") or "failed to open display" not in lines[0]:
            fail(f"with DISPLAY {name}, standard error holds {lines}, not the toolkit's message alone")


# 10

# Frame pacing is checked by what the program decides, pass by pass of its loop, as count_swaps.cpp
# records it: each pass waits until its frame's time is up, one period after the pass before
# ended, or after that pass's own deadline where it was on time; a pass that ends late does not
# wait. The checks hold exactly however loaded the machine is; load only delays the passes that a
# case waits for.
PACED_PASSES = 60  # that waited, at each rate
UNPACED_PASSES = 300  # that drew a frame
UNKNOWN_REFRESH_HZ = 60
# The dot clock of a display's mode is whole hertz: a period can be a few nanoseconds off the rate's.
PERIOD_TOLERANCE_NS = 1000

# Name: the environment, and the display's refresh rates in turn, each with the rate the program
# paces to (None: unpaced). The first is set before the program starts (None: the mode that Xvfb
# starts with, which has no timings), each further one while it runs.
FRAME_PACING = {
    "refresh_unknown": ({}, [(None, UNKNOWN_REFRESH_HZ)]),
    "display_at_40_hz": ({}, [(40, 40)]),
    "display_switched_from_40_to_75_hz": ({}, [(40, 40), (75, 75)]),
    "off_with_vblank_mode_0": ({"vblank_mode": "0"}, [(None, None)]),
}

PASS, READ, WAIT, SWAP = range(1, 5)  # the kinds of count_swaps.cpp's records


def frame_pacing(extra_env, rates, preloads=()):
    record = os.path.join(_args.out, "passes")
    program = None
    changes = []  # (first pass, period) in turn
    for refresh_hz, paced_hz in rates:
        # The passes ended before the display changes know nothing of it.
        since = len(loop_passes(record)) if program else 0
        if refresh_hz:
            desktop.set_refresh_rate(refresh_hz)
        program = program or start_and_wait_for_drawing(recording_passes(record, extra_env, preloads))[0]
        if paced_hz is None:
            desktop.wait_for(f"{UNPACED_PASSES} unpaced frames", lambda: unpaced_frames(program, record) >= UNPACED_PASSES)
            continue
        changes.append((since, round(1e9 / paced_hz)))
        desktop.wait_for(f"{PACED_PASSES} passes paced to {paced_hz} Hz",
                         lambda: paced_at_latest_rate(checked_passes(program, record, changes)[1], changes) >= PACED_PASSES)
        passes, _ = checked_passes(program, record, changes)
        frames = [p.swaps[0] for p in passes[since:] if p.swaps]
        desktop.step(f"{len(passes) - since} passes, {len(frames)} frames, "
                     f"{(len(frames) - 1) / ((frames[-1] - frames[0]) / 1e9):.1f} a second")


def recording_passes(record, extra_env=None, preloads=()):
    """The environment in which count_swaps.cpp records the program's passes in `record`, with the
    libraries `preloads` loaded too."""
    env = dict(os.environ, COUNT_SWAPS_FILE=record, **(extra_env or {}))
    env["LD_PRELOAD"] = " ".join(filter(None, (os.environ.get("LD_PRELOAD"), _args.count_swaps, *preloads)))
    return env


def loop_passes(record):
    """The passes of the program's loop that count_swaps.cpp has recorded in `record` and that have
    ended, in turn: when its frame ended (`end`, None where it did not read the clock), the times it
    waited until (`waits`), and when it presented frames (`swaps`)."""
    with open(record, "rb") as f:
        data = f.read()
    passes = []
    for kind, ns in struct.iter_unpack("=QQ", data[:len(data) // 16 * 16]):
        if kind == PASS:
            passes.append(types.SimpleNamespace(end=None, waits=[], swaps=[]))
        elif not passes:
            continue  # a frame drawn before the first pass
        elif kind == READ:
            passes[-1].end = ns
        elif kind == WAIT:
            passes[-1].waits.append(ns)
        elif kind == SWAP:
            passes[-1].swaps.append(ns)
    return passes[:-1]  # the last goes on


def checked_passes(program, record, changes):
    """The passes ended so far, checked against the rule of frame pacing and the periods of `changes`
    (see expect_periods), and their decisions (see decisions)."""
    desktop.expect_running(program, "pacing its frames")
    passes = loop_passes(record)
    decided = decisions(passes)
    expect_periods(decided, changes)
    for index, p in enumerate(passes):
        if len(p.swaps) > 1:
            fail(f"pass {index} presented {len(p.swaps)} frames")
    return passes, decided


def decisions(passes):
    """When each pass after the first decided its frame's time to be up, counted from the end of
    the pass before, or from that pass's deadline where it was later: (pass, ns, waited). Where the
    pass waited, that is the period exactly; where it ended late and did not wait, the longest that
    the period can have been. Fails where a pass broke the rule."""
    decided = []
    since = None  # when the pass before ended, or its deadline where that was later
    for index, p in enumerate(passes):
        if p.end is None:
            fail(f"pass {index} did not look at the clock: it did not wait for its frame's time")
        if len(set(p.waits)) > 1:
            fail(f"pass {index} waited until {len(set(p.waits))} different times")
        deadline = p.waits[0] if p.waits else None
        if since is None and deadline is not None:
            fail("the first pass waited, before any frame's time was set")
        if since is not None:
            decided.append((index, (p.end if deadline is None else deadline) - since, deadline is not None))
        since = p.end if deadline is None else deadline
    return decided


def same_period(ns, period):
    return abs(ns - period) <= PERIOD_TOLERANCE_NS


def expect_periods(decided, changes):
    """Fails unless the periods that the passes `decided` follow `changes`, (first pass, period) in
    turn: each holds from its first pass until the program takes up the next one, at a pass after
    that one's first (once it has heard of the change)."""
    current = 0
    for index, ns, waited in decided:
        coming = changes[current + 1] if current + 1 < len(changes) and index >= changes[current + 1][0] else None
        if coming and waited and same_period(ns, coming[1]):
            current, coming = current + 1, None
        period = changes[current][1]
        if waited and not same_period(ns, period):
            fail(f"pass {index} waited until {ns / 1e6:.3f} ms after the pass before, not one period, {period / 1e6:.3f} ms")
        shortest = min(period, coming[1]) if coming else period
        if not waited and ns < shortest - PERIOD_TOLERANCE_NS:
            fail(f"pass {index} did not wait, though its frame ended {ns / 1e6:.3f} ms after the pass before, "
                 f"within a period of {shortest / 1e6:.3f} ms")


def paced_at_latest_rate(decided, changes):
    """How many passes have waited one period of the latest rate since it was asked for."""
    since, period = changes[-1]
    return sum(1 for index, ns, waited in decided if index >= since and waited and same_period(ns, period))


def unpaced_frames(program, record):
    """How many passes have drawn a frame; fails where one waited."""
    desktop.expect_running(program, "drawing unpaced")
    passes = loop_passes(record)
    waited = [index for index, p in enumerate(passes) if p.waits]
    if waited:
        fail(f"unpaced, passes {waited[:5]} of {len(passes)} waited")
    return sum(1 for p in passes if p.swaps)


def hidden_window_rests():
    """With its window unmapped (minimised, on a desktop) nothing is drawn, and the program still
    waits out each pass of its loop rather than spinning; shown again, it draws on."""
    record = os.path.join(_args.out, "passes")
    program, window = start_and_wait_for_drawing(recording_passes(record))
    desktop.run("xdotool", "windowunmap", "--sync", str(window))
    changes = [(0, round(1e9 / UNKNOWN_REFRESH_HZ))]

    def waited_undrawn():
        passes, decided = checked_passes(program, record, changes)
        drawn = max((index for index, p in enumerate(passes) if p.swaps), default=-1)
        return sum(1 for index, _, waited in decided if index > drawn and waited)
    desktop.wait_for(f"{PACED_PASSES} passes that wait with nothing drawn", lambda: waited_undrawn() >= PACED_PASSES)
    desktop.run("xdotool", "windowmap", "--sync", str(window))
    expect_drawing(program, window, "showing the window again")


# 11

def error_box_fits_a_small_screen():
    """A path of 3,000 bytes, in part UTF-8, on a 640 x 480 screen (XVFB_SCREEN): the box lies on the
    screen, its OK button closes it, and standard error holds the path's bytes as they are."""
    directory = tempfile.mkdtemp(prefix="corvalune-e2e-")
    try:
        path = make_long_path(directory, 3000, "über-café-日本語-" + "d" * 180)
        program = start_copy_in(path)
        box = desktop.wait_for_window("Error", program)
        desktop.wait_for("the text in the box", lambda: text_shown(box, "long path"))
        g = desktop.geometry(box)
        screen_width, screen_height = desktop.screen_size()
        if (g.x - g.border < 0 or g.y - g.border < 0 or g.x + g.width + g.border > screen_width
                or g.y + g.height + g.border > screen_height):
            fail(f"the box, {g.width} x {g.height} at {g.x},{g.y}, runs off the {screen_width} x {screen_height} screen")
        button_x, button_y = desktop.wait_for("the box's OK button", lambda: ok_button(box))
        desktop.move_pointer(g.x + button_x, g.y + button_y)
        desktop.press_button()
        desktop.release_button()
        dismiss_error_box(program, "Error loading textures", 1)
        expect_status(program, "both error boxes", 1)
        first = desktop.program_stderr(raw=True).splitlines()[0]
        if not first.startswith(b"Error: Can't Find Bitmap") or os.fsencode(path + "/zeus.bmp") not in first:
            fail(f"standard error's first line is {first!r}, not the message with the path's bytes")
    finally:
        shutil.rmtree(directory)


def make_long_path(directory, length, name):
    """Makes directories named `name` in `directory`, one in another, until the path to the last is
    `length` bytes long or longer, and returns that path."""
    path = directory
    while len(os.fsencode(path)) < length:
        path = os.path.join(path, name)
    os.makedirs(path)
    return path


def error_box_draws_utf8_as_characters():
    """A directory named in UTF-8 is drawn as the characters it means: the box for "üé" is as wide as
    for "ue" (the font gives the letters the same width), where two bytes drawn as two characters
    each would make it wider."""
    directory = tempfile.mkdtemp(prefix="corvalune-e2e-")
    try:
        sizes = []
        for name in ("ue" * 6, "üé" * 6):
            os.mkdir(os.path.join(directory, name))
            program = start_copy_in(os.path.join(directory, name))
            sizes.append(dismiss_error_box(program, "Can't Find Bitmap", 0)[2:4])
            dismiss_error_box(program, "Error loading textures", 1)
            expect_status(program, f"both error boxes for {name}", 1)
        if sizes[0] != sizes[1]:
            fail(f"the box for a directory named {'ue' * 6} is {sizes[0]}, for {'üé' * 6} {sizes[1]}")
    finally:
        shutil.rmtree(directory)


def error_box_missing():
    """Without the error box's program beside it, the program still says each message on standard
    error, each followed by a line that says why no box shows it, and ends with status 1."""
    directory = tempfile.mkdtemp(prefix="corvalune-e2e-")
    try:
        program_copy = os.path.join(directory, "corvalune")
        shutil.copy2(_args.program, program_copy)
        program = desktop.start_program(program_copy)
        expect_status(program, "the messages without boxes", 1)
        why = f"corvalune: no error box: {directory}/corvalune-error-box: No such file or directory"
        lines = desktop.program_stderr().splitlines()
        if (len(lines) != 4 or not lines[0].startswith("Error: Can't Find Bitmap")
                or lines[2] != "Error: Error loading textures" or lines[1] != why or lines[3] != why):
            fail(f"standard error holds {lines}, not each message followed by {why!r}")
    finally:
        shutil.rmtree(directory)


def error_box_with_the_program_as_process_1():
    """Started as the first process of a process namespace, as a container starts a program, with
    no bitmap: both boxes show, although the boxes' parent is then process 1, and status 1."""
    directory = tempfile.mkdtemp(prefix="corvalune-e2e-")
    try:
        # As root, a namespace of processes alone; otherwise one of users too, in which the user is root.
        as_user = () if os.geteuid() == 0 else ("--map-root-user",)
        program = desktop.start_program("unshare", args=(*as_user, "--pid", "--fork", "--mount-proc", "--kill-child",
                                                         copy_program_into(directory)))
        dismiss_error_box(program, "Can't Find Bitmap", 0)
        dismiss_error_box(program, "Error loading textures", 1)
        expect_status(program, "both error boxes", 1)
    finally:
        shutil.rmtree(directory)


def error_box_draws_right_to_left_names_as_read():
    """A directory named with two Hebrew letters, alef then bet, is drawn as Hebrew is read: the alef
    stands to the right of the bet. Beside the boxes for "alef alef" and for "bet bet", the box for
    "alef bet" differs first from the former's where its bet stands, then from the latter's."""
    alef, bet = "\u05d0", "\u05d1"
    directory = tempfile.mkdtemp(prefix="corvalune-e2e-")
    try:
        shots = {}
        for name in (alef + bet, alef + alef, bet + bet):
            os.mkdir(os.path.join(directory, name))
            program = start_copy_in(os.path.join(directory, name))
            box = desktop.wait_for_window("Error", program)
            shots[name] = desktop.wait_for(f"the text in the box for {name!r}", lambda: text_shown(box, name))
            dismiss_error_box(program, "Can't Find Bitmap", 0)
            dismiss_error_box(program, "Error loading textures", 1)
            expect_status(program, f"both error boxes for {name!r}", 1)
        shown = shots[alef + bet]
        first_unlike_alefs = first_column_unlike(shown, shots[alef + alef])
        first_unlike_bets = first_column_unlike(shown, shots[bet + bet])
        if first_unlike_alefs is None or first_unlike_bets is None or first_unlike_alefs >= first_unlike_bets:
            fail(f"the box for {alef + bet!r} differs from the one for two alefs from column {first_unlike_alefs} on, "
                 f"from the one for two bets from column {first_unlike_bets} on: the alef does not stand right of the bet")
    finally:
        shutil.rmtree(directory)


# The box under window managers, each of which frames it: shown, whole on the screen, taken the
# keyboard's focus from (Return dismisses the first box), and clicked on its OK button.
BOX_WINDOW_MANAGERS = ("fluxbox", "evilwm", "openbox", "jwm", "twm")


def error_box_under_window_manager(name):
    directory = tempfile.mkdtemp(prefix="corvalune-e2e-")
    try:
        desktop.start_named_window_manager(name)
        program = start_copy_in(directory)
        first = dismiss_error_box(program, "Can't Find Bitmap", 0, framed=True, while_shown=expect_framed_on_screen)
        dismiss_error_box(program, "Error loading textures", 1, framed=True, previous=first, dismiss=click_ok)
        expect_status(program, "both error boxes", 1)
    finally:
        shutil.rmtree(directory)


def expect_framed_on_screen():
    """The one box shown and its window manager's frame come to lie inside the screen (the box
    fits itself to the frame once the window manager has made it)."""
    box = desktop.find_windows("Error")[0]
    width, height = desktop.screen_size()

    def inside():
        outer = desktop.geometry(desktop.frame(box) or box)
        desktop.step(f"the box's frame: {outer.width} x {outer.height} at {outer.x},{outer.y}")
        return (outer.x - outer.border >= 0 and outer.y - outer.border >= 0
                and outer.x + outer.width + outer.border <= width and outer.y + outer.height + outer.border <= height)
    desktop.wait_for(f"the box's frame to lie inside the {width} x {height} screen", inside)


def click_ok(box):
    g = desktop.geometry(box)
    x, y = desktop.wait_for("the box's OK button", lambda: ok_button(box))
    desktop.step(f"clicking OK at {x},{y} in the box")
    desktop.move_pointer(g.x + x, g.y + y)
    desktop.click_button()


def close_by_window_manager(box):
    desktop.step("closing the box as a window manager does")
    desktop.run(_args.close_window, str(box))


def destroy_by_another_client(box):
    desktop.step("destroying the box's window from another client")
    desktop.destroy_window(box)


def error_box_dismissed_each_way():
    """Escape dismisses the first box, the window manager's close (WM_DELETE_WINDOW) the second; a
    run after, another client destroys the first box's window: the program goes on to the second."""
    directory = tempfile.mkdtemp(prefix="corvalune-e2e-")
    try:
        program = start_copy_in(directory)
        first = dismiss_error_box(program, "Can't Find Bitmap", 0, dismiss=lambda box: desktop.press_key("Escape"))
        dismiss_error_box(program, "Error loading textures", 1, previous=first, dismiss=close_by_window_manager)
        expect_status(program, "both error boxes", 1)
        program = start_copy_in(directory, name="destroyed")
        desktop.wait_for_window("Error", program)
        box = desktop.find_windows("Error")[0]
        destroy_by_another_client(box)
        desktop.wait_for("the second message after the first box was destroyed",
                         lambda: "Error: Error loading textures" in desktop.program_stderr("destroyed"))
        desktop.wait_for_window("Error", program)
        desktop.press_key("Return")
        expect_status(program, "the box destroyed, the second dismissed", 1)
    finally:
        shutil.rmtree(directory)


def error_box_only_for_its_parent():
    """Started with a PARENT that is not its parent, as when the program went before the box asked
    to go with it, the box shows nothing and ends with status 1; with its parent's number it shows."""
    for parent, shown in ((1, False), (os.getpid(), True)):
        box = desktop.start_program(error_box(), name=f"box-{parent}", args=(str(parent), "", "Can't Find Bitmap"))
        if shown:
            desktop.wait_for_window("Error", box)
            desktop.press_key("Return")
            expect_status(box, "the box for its parent", 0)
            continue
        desktop.wait_for("the box not for its parent to end or show",
                         lambda: box.poll() is not None or desktop.find_windows("Error"))
        if desktop.find_windows("Error"):
            fail(f"the box shows, with process {parent} for a parent that is not its own")
        expect_status(box, "a parent not its own", 1)


def error_box_goes_with_its_program():
    """Started by a launcher that blocked SIGTERM, and by one that ignores it, the program is killed
    while its box shows: the box goes too."""
    launchers = {"blocking": lambda: signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM}),
                 "ignoring": lambda: signal.signal(signal.SIGTERM, signal.SIG_IGN)}
    directory = tempfile.mkdtemp(prefix="corvalune-e2e-")
    try:
        for how, launcher in launchers.items():
            program = start_copy_in(directory, name=f"{how}-sigterm", preexec_fn=launcher)
            desktop.wait_for_window("Error", program)
            desktop.step(f"killing the program started by a launcher {how} SIGTERM")
            program.kill()
            program.wait()
            desktop.wait_for(f"the box to go with its program (launcher {how} SIGTERM)",
                             lambda: not desktop.find_windows("Error"))
    finally:
        shutil.rmtree(directory)


def box_for_hebrew_name(directory, env=None):
    """The first box for a directory in `directory` named in Hebrew, on the display in `env`
    (default: this case's): its size and its text's dark pixels."""
    named = os.path.join(directory, "\u05e9\u05dc\u05d5\u05dd")
    os.makedirs(named, exist_ok=True)
    program = start_copy_in(named, env=env)
    box = desktop.wait_for_window("Error", program)
    image = desktop.wait_for("the text in the box", lambda: text_shown(box, "Hebrew name"))
    limit = sum(desktop.background(image))
    dark = {(i // 3 % image.width, i // 3 // image.width) for i in range(0, len(image.rgb), 3)
            if 2 * sum(image.rgb[i:i + 3]) < limit}
    program.kill()
    program.wait()
    return (image.width, image.height), dark


def error_box_at_depth():
    """On this case's screen (16 or 30 bits, XVFB_SCREEN), the box for a Hebrew name is laid out as on
    a 24-bit screen: the same size, and the same letters drawn (their dark pixels all but the same)."""
    directory = tempfile.mkdtemp(prefix="corvalune-e2e-")
    try:
        size, dark = box_for_hebrew_name(directory)
        at_24 = dict(os.environ, DISPLAY=desktop.start_x_server(screen="1024x768x24"))
        with desktop.on_display(at_24["DISPLAY"]):
            size_24, dark_24 = box_for_hebrew_name(directory, at_24)
    finally:
        shutil.rmtree(directory)
    desktop.step(f"the box is {size} here, {size_24} at depth 24; {len(dark)} and {len(dark_24)} dark pixels")
    if size != size_24:
        fail(f"the box is {size} here and {size_24} on a 24-bit screen")
    if len(dark ^ dark_24) > len(dark | dark_24) // 10:
        fail(f"{len(dark ^ dark_24)} of {len(dark | dark_24)} dark pixels differ from the box on a 24-bit screen")


def error_box_at_twice_the_dpi():
    """With Xft.dpi 192 the box is drawn at about twice its size at 96 dpi."""
    sizes = []
    directory = tempfile.mkdtemp(prefix="corvalune-e2e-")
    try:
        for dpi in (96, 192):
            subprocess.run(["xrdb", "-merge"], input=f"Xft.dpi: {dpi}\n", text=True, check=True, timeout=15)
            sizes.append(box_for_hebrew_name(directory)[0])
    finally:
        shutil.rmtree(directory)
    ratios = [large / small for small, large in zip(*sizes)]
    desktop.step(f"at 96 dpi {sizes[0]}, at 192 dpi {sizes[1]}: {ratios[0]:.2f} and {ratios[1]:.2f} times")
    if min(ratios) < MIN_DPI_RATIO:
        fail(f"at 192 dpi the box is {sizes[1]}, at 96 dpi {sizes[0]}: not about twice the size")


# Twice the resolution doubles the text, the margins and the button; what the window manager adds
# does not change, nor do a few pixels of rounding.
MIN_DPI_RATIO = 1.8


def error_box_on_a_handheld_screen():
    """320 x 240 under openbox, a path of 4,000 bytes: the box and its frame lie inside the screen."""
    directory = tempfile.mkdtemp(prefix="corvalune-e2e-")
    try:
        path = make_long_path(directory, 4000, "long-directory-name-" + "d" * 200)
        desktop.start_named_window_manager("openbox")
        program = start_copy_in(path)
        first = dismiss_error_box(program, "Can't Find Bitmap", 0, framed=True, while_shown=expect_framed_on_screen,
                                  dismiss=click_ok)
        dismiss_error_box(program, "Error loading textures", 1, framed=True, previous=first)
        expect_status(program, "both error boxes", 1)
    finally:
        shutil.rmtree(directory)


def error_box_reads_a_name_as_it_is():
    """A directory named "invoice", RIGHT-TO-LEFT OVERRIDE, "fdp.exe", POP DIRECTIONAL FORMATTING
    reads, by OCR, as what it holds, in that order: not as "invoiceexe.pdf"."""
    directory = tempfile.mkdtemp(prefix="corvalune-e2e-")
    try:
        named = os.path.join(directory, "invoice\u202efdp.exe\u202c")
        os.mkdir(named)
        program = start_copy_in(named)
        box = desktop.wait_for_window("Error", program)
        desktop.wait_for("the text in the box", lambda: text_shown(box, "override"))
        expect_reads("invoice<U+202E>fdp.exe<U+202C>/zeus.bmp", box)
    finally:
        shutil.rmtree(directory)


def error_box_read_by_a_screen_reader():
    """The box's dialog, its message, its detail and its OK button, as a screen reader finds them
    over the accessibility bus."""
    directory = tempfile.mkdtemp(prefix="corvalune-e2e-")
    try:
        desktop.start_session_bus()
        program = start_copy_in(directory)
        desktop.wait_for_window("Error", program)
        wanted = {("alert", "Error"), ("label", "Can't Find Bitmap"), ("push button", "OK")}
        nodes = desktop.wait_for("the box on the accessibility bus",
                                 lambda: wanted <= set(desktop.accessible_nodes("corvalune-error-box"))
                                 and desktop.accessible_nodes("corvalune-error-box"))
        desktop.step(f"accessible: {nodes}")
        if not any(role == "label" and "zeus.bmp" in name for role, name in nodes):
            fail(f"no label on the accessibility bus names zeus.bmp: {nodes}")
    finally:
        shutil.rmtree(directory)


def error_box_isolates_each_name():
    """A directory named with two Hebrew letters, alef then bet, holding one named "1": the digit
    stands after the Hebrew name, right of it, as the path runs. Unisolated, the digit would join the
    right-to-left run and stand left of it. Beside the boxes for "alef bet/2" and "bet bet/1", the box
    for "alef bet/1" differs first from the latter's, where its alef stands, then from the former's."""
    alef, bet = "\u05d0", "\u05d1"
    directory = tempfile.mkdtemp(prefix="corvalune-e2e-")
    try:
        shots = {}
        for name in (f"{alef}{bet}/1", f"{alef}{bet}/2", f"{bet}{bet}/1"):
            os.makedirs(os.path.join(directory, name))
            program = start_copy_in(os.path.join(directory, name))
            box = desktop.wait_for_window("Error", program)
            shots[name] = desktop.wait_for(f"the text in the box for {name!r}", lambda: text_shown(box, name))
            program.kill()
            program.wait()
            # Else the next start could find this box, going, for its own.
            desktop.wait_for("the box to go with its program", lambda: not desktop.find_windows("Error"))
        shown = shots[f"{alef}{bet}/1"]
        digit = first_column_unlike(shown, shots[f"{alef}{bet}/2"])
        letter = first_column_unlike(shown, shots[f"{bet}{bet}/1"])
        if digit is None or letter is None or letter >= digit:
            fail(f"the digit's column is {digit}, the alef's {letter}: the digit does not stand right of the name")
    finally:
        shutil.rmtree(directory)


def error_box_wraps_without_hyphens():
    """A name longer than the box's lines wraps where it must, between two letters, with no hyphen
    that is not in it: OCR reads no hyphen in a box whose path holds none."""
    directory = tempfile.mkdtemp(prefix="corvalune")
    try:
        named = os.path.join(directory, "abcdefghijklmnopqrstuvwxyz" * 8)
        os.mkdir(named)
        program = start_copy_in(named)
        box = desktop.wait_for_window("Error", program)
        read = desktop.read_text(desktop.wait_for("the text in the box", lambda: text_shown(box, "long name")))
        desktop.step(f"OCR reads {read!r}")
        if "-" in read or "abcdefghijklmnopqrstuvwxyz" not in read:
            fail(f"OCR reads {read!r} in the box: a hyphen, or not the name's letters")
    finally:
        shutil.rmtree(directory)


def first_column_unlike(image, other):
    """The leftmost column in which `image` differs from `other` above the OK button; None where
    they do not."""
    rows = min(image.height, other.height) - (BUTTON_AND_MARGIN + 1)
    columns = min(image.width, other.width)
    unlike = [x for y in range(rows) for x in range(columns)
              if image.rgb[(y * image.width + x) * 3:(y * image.width + x) * 3 + 3]
              != other.rgb[(y * other.width + x) * 3:(y * other.width + x) * 3 + 3]]
    return min(unlike, default=None)


# Beneath the OK button's label, nothing but the button's lower edge and the margin below it.
BUTTON_AND_MARGIN = 26 + 16


def ok_button(box):
    """A point on the OK button of `box`, once it is drawn: just above the lowest of the box's dark
    pixels, the button's label (or its lower edge in the core font), in their middle; None before."""
    image = desktop.screenshot(box, "the box")
    dark = desktop.dark_rows(image)
    if not dark or dark[-1] < image.height // 2:
        return None
    xs = desktop.dark_columns(image, dark[-1])
    return (xs[0] + xs[-1]) // 2, dark[-1] - 3


# 12


def long_path_through_a_link():
    """The program installed as a package lays it out (lib/corvalune beside its bitmap and its error
    box, and a link in bin), in a directory whose path is longer than the system takes in one call
    (PATH_MAX), and started through the link from there, with its bitmap and without. The directories are made and removed a step at a time,
    each relative to the one before, so that no call sees the whole path."""
    top = tempfile.mkdtemp(prefix="corvalune-e2e-")
    here = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
    try:
        name = "d" * 250
        for _ in range(os.pathconf(top, "PC_PATH_MAX") // len(name) + 1):
            os.mkdir(name, dir_fd=here)
            deeper = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=here)
            os.close(here)
            here = deeper
        os.mkdir("bin", dir_fd=here)
        os.mkdir("lib", dir_fd=here)
        copy_into(_args.program, "lib/corvalune", here, 0o755)
        copy_into(error_box(), "lib/corvalune-error-box", here, 0o755)
        copy_into(os.path.join(os.path.dirname(_args.program), "zeus.bmp"), "lib/zeus.bmp", here, 0o644)
        os.symlink("../lib/corvalune", "bin/corvalune", dir_fd=here)
        program, window = start_and_wait_for_drawing(path="bin/corvalune", preexec_fn=lambda: os.fchdir(here))
        pointer_into(window)
        press_up(program)
        # Without the bitmap, the boxes, whose program is found beside the executable as the bitmap
        # is. Told apart by their sizes: under AddressSanitizer, standard error also says that the
        # path is too long for it.
        os.unlink("lib/zeus.bmp", dir_fd=here)
        program = desktop.start_program("bin/corvalune", preexec_fn=lambda: os.fchdir(here))
        first = dismiss_error_box(program, None, 0)
        dismiss_error_box(program, None, 1, previous=first)
        expect_status(program, "both error boxes", 1)
    finally:
        os.close(here)
        shutil.rmtree(top)  # descends through directory descriptors too


def copy_into(source, name, directory, mode):
    with open(source, "rb") as f:
        data = f.read()
    with os.fdopen(os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL, mode, dir_fd=directory), "wb") as f:
        f.write(data)


# 13


def interpreter(path):
    """The dynamic loader that the executable at `path` names."""
    for line in desktop.run("readelf", "--program-headers", path).splitlines():
        if "Requesting program interpreter:" in line:
            return line.split(":", 1)[1].strip(" ]")
    fail(f"{path} names no dynamic loader")


def started_by_another_name():
    """A copy of the program started through the dynamic loader (where /proc/self/exe names the
    loader), by a relative and by an absolute name, and started without /proc (another file system
    over it): it finds its bitmap and its boxes beside itself, and the message names the bitmap by
    its absolute path."""
    directory = tempfile.mkdtemp(prefix="corvalune-e2e-")
    try:
        program_copy = copy_program_into(directory)
        loader = interpreter(program_copy)
        in_directory = functools.partial(os.chdir, directory)
        # A file system of its own over /proc, in a mount namespace of its own (and, for a user
        # other than root, a user namespace in which the user is root).
        as_user = () if os.geteuid() == 0 else ("--map-root-user",)
        without_proc = ("unshare", *as_user, "--mount", "sh", "-c", "mount -t tmpfs none /proc && exec ./corvalune")
        starts = {
            "through the loader by a relative name": (loader, "./corvalune"),
            "through the loader by an absolute name": (loader, program_copy),
            "without /proc": without_proc,
        }
        shutil.copy(os.path.join(os.path.dirname(_args.program), "zeus.bmp"), directory)
        program, window = start_and_wait_for_drawing(path=loader, args=("./corvalune",), preexec_fn=in_directory)
        pointer_into(window)
        press_up(program)
        os.unlink(os.path.join(directory, "zeus.bmp"))
        expected = f"Error: Can't Find Bitmap ({os.path.realpath(directory)}/zeus.bmp: No such file or directory)"
        for how, (path, *args) in starts.items():
            program = desktop.start_program(path, args=args, preexec_fn=in_directory)
            # Told apart by their sizes: without /proc, AddressSanitizer writes to standard error first.
            first = dismiss_error_box(program, None, 0)
            dismiss_error_box(program, None, 1, previous=first)
            expect_status(program, f"both error boxes, started {how}", 1)
            lines = desktop.program_stderr().splitlines()
            if expected not in lines:
                fail(f"started {how}, standard error holds {lines}, not {expected!r}")
    finally:
        shutil.rmtree(directory)


# 14


def toolkit_failure(server_options):
    """Where the toolkit cannot make its window on a display that opens (no GLX), the box shows
    its message there, standard error holds it, and the program ends with status 1. With
    `server_options`, on a second Xvfb without GLX, named by DISPLAY and, while DISPLAY names the
    case's own (with GLX), by -display; else on the case's own (an 8-bit screen, SCREENS)."""
    if server_options:
        without_glx = desktop.start_x_server(*server_options)
        with_glx = os.environ["DISPLAY"]
        os.environ["DISPLAY"] = without_glx  # where the helpers look for the box
        starts = {"DISPLAY": (dict(os.environ), ()),
                  "-display": (dict(os.environ, DISPLAY=with_glx), ("-display", without_glx))}
    else:
        starts = {"DISPLAY": (None, ())}
    for how, (env, args) in starts.items():
        program = desktop.start_program(_args.program, env=env, args=args)
        dismiss_error_box(program, "Can't Open Window", 0)
        expect_status(program, f"the box, the display named by {how}", 1)
        lines = desktop.program_stderr().splitlines()
        if len(lines) != 1 or "freeglut: OpenGL GLX extension not supported by display" not in lines[0]:
            fail(f"the display named by {how}, standard error holds {lines}, not the toolkit's message alone")


# 15


def frame_pacing_with_fault(fault, refresh_hz, paced_hz):
    """With pacing_faults' PACING_FAULT, on a display at `refresh_hz` (None: Xvfb's first mode), the
    program paces to `paced_hz`, checked pass by pass as frame_pacing checks it: where its own
    connection cannot be opened, it reads the rate on the toolkit's; where the display is switched
    while it reads the rate, it reads it again."""
    frame_pacing({"PACING_FAULT": fault}, [(refresh_hz, paced_hz)], preloads=(_args.pacing_faults,))


CASES = {
    "window_spins": window_spins,
    "menu_opens_at_pointer_and_quits": menu_opens_at_pointer_and_quits,
    "keys": keys,
    "lighting_toggles": lighting_toggles,
    "change_filter_four_times": change_filter_four_times,
    "window_matches_references": window_matches_references,
    "window_close": window_close,
    "window_close.by_window_manager": window_close_by_window_manager,
    "menu_quick_click_off_the_corner": menu_quick_click_off_the_corner,
    "menu_leaves_no_release.dragging": lambda: menu_leaves_no_release(False),
    "menu_leaves_no_release.clicking": lambda: menu_leaves_no_release(True),
    "menu_other_buttons_choose_nothing": menu_other_buttons_choose_nothing,
    "resize_keeps_cube_centred": resize_keeps_cube_centred,
    "no_display": no_display,
    "frame_pacing.hidden_window_rests": hidden_window_rests,
    "error_box.fits_a_small_screen": error_box_fits_a_small_screen,
    "error_box.draws_utf8_as_characters": error_box_draws_utf8_as_characters,
    "error_box.draws_right_to_left_names_as_read": error_box_draws_right_to_left_names_as_read,
    "error_box.isolates_each_name": error_box_isolates_each_name,
    "error_box.wraps_without_hyphens": error_box_wraps_without_hyphens,
    "error_box.missing": error_box_missing,
    "error_box.with_the_program_as_process_1": error_box_with_the_program_as_process_1,
    "error_box.dismissed_each_way": error_box_dismissed_each_way,
    "error_box.only_for_its_parent": error_box_only_for_its_parent,
    "error_box.goes_with_its_program": error_box_goes_with_its_program,
    "error_box.at_depth_16": error_box_at_depth,
    "error_box.at_depth_30": error_box_at_depth,
    "error_box.at_twice_the_dpi": error_box_at_twice_the_dpi,
    "error_box.on_a_handheld_screen": error_box_on_a_handheld_screen,
    "error_box.reads_a_name_as_it_is": error_box_reads_a_name_as_it_is,
    "error_box.read_by_a_screen_reader": error_box_read_by_a_screen_reader,
    "long_path_through_a_link": long_path_through_a_link,
    "started_by_another_name": started_by_another_name,
    "toolkit_failure.no_glx": lambda: toolkit_failure(("-extension", "GLX")),
    "toolkit_failure.8_bit_screen": lambda: toolkit_failure(()),
    "frame_pacing.rate_read_where_its_own_connection_fails":
        lambda: frame_pacing_with_fault("second_connection", 30, 30),
    "frame_pacing.rate_switched_during_its_round_trips":
        lambda: frame_pacing_with_fault("switch_during_round_trips:30", None, 30),
}
for _name, _desktop in MENU_DESKTOPS.items():
    CASES["menu_on_desktop." + _name] = lambda d=_desktop: menu_on_desktop(*d)
for _name, (_prepare, _message) in STARTUP_FAILURES.items():
    CASES["startup_failure." + _name] = lambda p=_prepare, m=_message: startup_failure(p, m)
for _name, _pacing in FRAME_PACING.items():
    CASES["frame_pacing." + _name] = lambda p=_pacing: frame_pacing(*p)
for _name in BOX_WINDOW_MANAGERS:
    CASES["error_box.under." + _name] = lambda n=_name: error_box_under_window_manager(n)
for _name, _descriptor in CLOSED_STREAMS.items():
    CASES["closed_stream." + _name] = lambda d=_descriptor: startup_failure(no_bitmap, "Can't Find Bitmap", d)

# The X server each case runs against, where it is not a private Xvfb with the default screen: the
# screen Xvfb gets (XVFB_SCREEN of testing/with_xvfb), or None for no server at all.
SCREENS = {
    "error_box.fits_a_small_screen": "640x480x24",
    "toolkit_failure.8_bit_screen": "640x480x8",
    "error_box.at_depth_16": "1024x768x16",
    "error_box.at_depth_30": "1024x768x30",
    "error_box.on_a_handheld_screen": "320x240x24",
    "error_box.at_twice_the_dpi": "1600x1200x24",  # room for the box at twice its size
    "no_display": None,
}


def list_cases():
    """One line a case for the build, which makes a test of each: its name, and the screen of its
    Xvfb ("default"), or "none" where it runs without an X server."""
    for name in sorted(CASES):
        screen = SCREENS.get(name, "default")
        print(name, screen or "none")


def main():
    global _args
    if sys.argv[1:] == ["--list"]:
        list_cases()
        return 0
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--program", required=True)
    parser.add_argument("--close-window", required=True)
    parser.add_argument("--report-clicks", required=True)
    parser.add_argument("--count-swaps", required=True)
    parser.add_argument("--record-texture-binds", required=True)
    parser.add_argument("--pin-spin", required=True)
    parser.add_argument("--max-texture-size", required=True)
    parser.add_argument("--no-max-texture-size", required=True)
    parser.add_argument("--pacing-faults", required=True)
    parser.add_argument("--out", required=True)
    _args = parser.parse_args()
    return desktop.run_case(_args.case, CASES[_args.case], _args.out)


if __name__ == "__main__":
    sys.exit(main())
