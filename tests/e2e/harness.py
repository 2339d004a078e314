"""What the cases share about the program under test: where its parts were built, starting it and
waiting for its cube, its menu's entries, its look lit and tinted, and its error boxes."""

import os
import shutil
import types

import desktop
from desktop import fail

# The paths of the program and of the tests' own helpers, as cases.py was given them.
built = types.SimpleNamespace()


TITLE = "Corvalune"

GL_TEXTURE_2D = 0x0DE1

# Menu entries, top to bottom.
CHANGE_FILTER, TOGGLE_LIGHTING, QUIT = range(3)

# A share of the window below which there is no cube to speak of (it covers a quarter and more).
MIN_CUBE_SHARE = 0.05

# Lit, the picture's white rings and lines show through: a good share of the cube is grey or white
# (every channel at least half the brightest). With tints, none of it is.
MIN_GREY_SHARE = 0.3


def start_and_wait_for_drawing(env=None, path=None, preexec_fn=None, args=(), framed=False):
    """Starts the program (at `path`, by default the one under test, with `args`), waits for its
    window (with `framed`, in a window manager's frame) and for the cube in it; returns both."""
    program = desktop.start_program(path or built.program, env=env, preexec_fn=preexec_fn, args=args)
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


def texture_binds(record, at_least=0):
    """The names of the texture objects that the program has bound to GL_TEXTURE_2D, in turn; None
    while there are fewer than `at_least`."""
    with open(record) as f:
        calls = [line.split() for line in f]
    if any(target != str(GL_TEXTURE_2D) for target, _ in calls):
        fail(f"the program bound a texture to another target than GL_TEXTURE_2D: {calls}")
    return [int(name) for _, name in calls] if len(calls) >= at_least else None


TWM_CONFIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "twmrc")


def start_on_desktop(window_manager, geometry, env=None):
    if window_manager:
        desktop.start_window_manager(TWM_CONFIG)
    return start_and_wait_for_drawing(env, args=("-geometry", geometry), framed=window_manager)


def inside(point, area):
    x, y, width, height = area[:4]
    return x <= point[0] < x + width and y <= point[1] < y + height


def error_box():
    """The error box's program, which the program starts from beside it."""
    return os.path.join(os.path.dirname(built.program), "corvalune-error-box")


def copy_program_into(directory):
    """Copies the program and its error box into `directory`; returns the program's path there."""
    program_copy = os.path.join(directory, "corvalune")
    # Each put in place by a rename: a copy killed just before may still hold its file busy.
    for source, copy in ((built.program, program_copy), (error_box(), os.path.join(directory, "corvalune-error-box"))):
        shutil.copy2(source, copy + ".new")
        os.replace(copy + ".new", copy)
    return program_copy


def start_copy_in(directory, closed=None, name="program", env=None, preexec_fn=None, args=()):
    """Starts a copy of the program in `directory`, with descriptor `closed` closed if given; the
    rest as desktop.start_program."""
    return desktop.start_program(copy_program_into(directory), name=name, env=env, closed=closed,
                                 preexec_fn=preexec_fn, args=args)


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
