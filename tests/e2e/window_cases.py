"""The window: the cube spinning and drawn lit or tinted, keys, the four texture objects, closing
and resizing, and the window's pictures against the references."""

import os
import subprocess

import desktop
from desktop import fail
from harness import (CHANGE_FILTER, MIN_CUBE_SHARE, TOGGLE_LIGHTING, built, cube_share, expect_drawing, expect_lit,
    expect_status, grey_share, pointer_into, press_up, start_and_wait_for_drawing, start_on_desktop, texture_binds)


# With lighting off the texture is modulated by pure red, green or blue, and nothing blends or
# smooths edges, so the other two channels come out exactly 0. Allow only the rounding of a
# dithering driver, not a visible mixture.
TINT_NOISE = 2

# The centre of the cube's pixels moves a little with its perspective as it spins (up to about 3.5 %
# of the window's height); a viewport left at the old size moves it by 7 % of 320 and 50 % of 200.
CENTRE_TOLERANCE = 0.06


def window_spins():
    _, window = start_and_wait_for_drawing()
    moved = desktop.wait_for_new_frames(window, 1, "the cube moving")
    if cube_share(moved) < MIN_CUBE_SHARE:
        fail(f"only {cube_share(moved):.1%} of the window is cube after it moved")


def keys():
    program, window = start_and_wait_for_drawing()
    pointer_into(window)
    for key in ("Left", "Right", "Down", "F1", "a", "Escape"):
        desktop.press_key(key)
        expect_drawing(program, window, f"the {key} key")
    press_up(program)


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


def change_filter_four_times():
    record = os.path.join(built.out, "texture-binds.txt")
    preload = " ".join(filter(None, (built.record_texture_binds, os.environ.get("LD_PRELOAD"))))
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


def window_close():
    program, window = start_and_wait_for_drawing()
    desktop.run(built.close_window, str(window))
    expect_status(program, "WM_DELETE_WINDOW", 0)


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
# The contact sheet turns its cubes so (SHEET_ANGLES in pictures/offscreen_pictures.h), and lays out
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
    reference = desktop.read_picture(REFERENCE_SHEET)
    width, height, sheet = reference.width, reference.height, reference.rgb
    size, lefts, tops = sheet_cells(width, height, sheet)
    frames = os.path.join(built.out, "frames")
    preload = " ".join(filter(None, (built.pin_spin, os.environ.get("LD_PRELOAD"))))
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
        path = os.path.join(built.out, f"expected-{texture + 1}-{'lit' if row == LIT_ROW else 'unlit'}.png")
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


CASES = {
    "window_spins": window_spins,
    "keys": keys,
    "lighting_toggles": lighting_toggles,
    "change_filter_four_times": change_filter_four_times,
    "window_close": window_close,
    "window_close.by_window_manager": window_close_by_window_manager,
    "resize_keeps_cube_centred": resize_keeps_cube_centred,
    "window_matches_references": window_matches_references,
}


SCREENS = {}
