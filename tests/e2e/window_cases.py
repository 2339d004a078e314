"""The window: the cube spinning and drawn lit or tinted, keys, the four texture objects, closing
and resizing."""

import os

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


CASES = {
    "window_spins": window_spins,
    "keys": keys,
    "lighting_toggles": lighting_toggles,
    "change_filter_four_times": change_filter_four_times,
    "window_close": window_close,
    "window_close.by_window_manager": window_close_by_window_manager,
    "resize_keeps_cube_centred": resize_keeps_cube_centred,
}


SCREENS = {}
