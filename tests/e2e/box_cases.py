"""The error box: shown, laid out, dismissed each way and gone with its program, on every screen,
under window managers, in every script, and read by OCR and by a screen reader."""

import os
import shlex
import shutil
import signal
import struct
import subprocess
import tempfile

import desktop
from desktop import fail
from harness import (TITLE, built, copy_program_into, dismiss_error_box, error_box, expect_reads, expect_status,
    inside, start_copy_in, text_shown)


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
        shutil.copy2(built.program, program_copy)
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
BOX_WINDOW_MANAGERS = ("fluxbox", "evilwm", "openbox", "jwm", "twm", "icewm")


def error_box_under_window_manager(name, fonts=True, runs=1):
    """Without `fonts`, in the server's core font; `runs` times over, for what goes wrong only at times."""
    directory = tempfile.mkdtemp(prefix="corvalune-e2e-")
    try:
        desktop.start_named_window_manager(name)
        for _ in range(runs):
            program = start_copy_in(directory, env=None if fonts else without_fonts(directory))
            first = dismiss_error_box(program, "Can't Find Bitmap", 0, framed=True, while_shown=expect_framed_on_screen)
            dismiss_error_box(program, "Error loading textures", 1, framed=True, previous=first, dismiss=click_ok)
            expect_status(program, "both error boxes", 1)
            # Off the OK button, which the next run's pointer is moved to.
            desktop.move_pointer(0, 0)
    finally:
        shutil.rmtree(directory)


def without_fonts(directory):
    """The environment with a fontconfig that finds no font at all: the box in the server's core font."""
    config = os.path.join(directory, "no-fonts.conf")
    with open(config, "w") as f:
        f.write(f'<?xml version="1.0"?>\n<fontconfig><cachedir>{directory}/font-cache</cachedir></fontconfig>\n')
    return dict(os.environ, FONTCONFIG_FILE=config)


def expect_framed_on_screen():
    """The one box shown and its window manager's frame come to lie inside the work area, the
    screen where the window manager names none (the box fits itself to the frame once the window
    manager has made it)."""
    box = desktop.find_windows("Error")[0]
    left, top, width, height = desktop.work_area()

    def inside():
        outer = desktop.geometry(desktop.frame(box) or box)
        desktop.step(f"the box's frame: {outer.width} x {outer.height} at {outer.x},{outer.y}, border {outer.border}")
        return (outer.x - outer.border >= left and outer.y - outer.border >= top
                and outer.x + outer.width + outer.border <= left + width
                and outer.y + outer.height + outer.border <= top + height)
    desktop.wait_for(f"the box's frame to lie inside the {width} x {height} work area at {left},{top}", inside)


def click_ok(box):
    """Clicks the box's OK button where it lies once the box and its frame stand still: a window
    manager may still grow its frame and move the box after the box is framed on the screen (icewm
    adds its title bar so), and a click where the box was would miss."""
    def placement():
        frame = desktop.frame(box)
        return desktop.geometry(box), frame and desktop.geometry(frame)

    def still():
        before = placement()
        button = ok_button(box)
        return (before[0], button) if button and placement() == before else None
    g, (x, y) = desktop.wait_for("the box's OK button, the box and its frame still", still)
    desktop.step(f"clicking OK at {x},{y} in the box at {g.x},{g.y}")
    desktop.move_pointer(g.x + x, g.y + y)
    desktop.click_button()


def close_by_window_manager(box):
    desktop.step("closing the box as a window manager does")
    desktop.run(built.close_window, str(box))


def destroy_by_another_client(box):
    desktop.step("destroying the box's window from another client")
    desktop.destroy_window(box)


def error_box_dismissed_each_way(fonts=True):
    """Escape dismisses the first box, the window manager's close (WM_DELETE_WINDOW) the second; a
    run after, another client destroys the first box's window: the program goes on to the second.
    Without `fonts`, the same of the box in the server's core font."""
    directory = tempfile.mkdtemp(prefix="corvalune-e2e-")
    try:
        env = None if fonts else without_fonts(directory)
        program = start_copy_in(directory, env=env)
        first = dismiss_error_box(program, "Can't Find Bitmap", 0, dismiss=lambda box: desktop.press_key("Escape"))
        dismiss_error_box(program, "Error loading textures", 1, previous=first, dismiss=close_by_window_manager)
        expect_status(program, "both error boxes", 1)
        program = start_copy_in(directory, name="destroyed", env=env)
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


def presented_size(directory):
    """The size of the first box for a copy of the program in `directory`, once the box has laid
    itself out and taken the focus; the program and its box gone after."""
    program = start_copy_in(directory)
    box = desktop.wait_for_window("Error", program)
    desktop.wait_for("the box to take the keyboard focus", lambda: desktop.focused_window() == box)
    size = desktop.geometry(box)[2:4]
    program.kill()
    program.wait()
    desktop.wait_for("the box to go with its program", lambda: not desktop.find_windows("Error"))
    return size


def error_box_scaled_by_a_settings_daemon():
    """A settings daemon's scale is the desktop's, whatever Xft.dpi says: with a daemon that says 1
    and Xft.dpi 192, the box is as at 96 dpi without one, not twice the size."""
    directory = tempfile.mkdtemp(prefix="corvalune-e2e-")
    try:
        alone = presented_size(directory)
        subprocess.run(["xrdb", "-merge"], input="Xft.dpi: 192\n", text=True, check=True, timeout=15)
        config = os.path.join(directory, "xsettingsd.conf")
        with open(config, "w") as f:
            f.write("Gdk/WindowScalingFactor 1\nXft/DPI 98304\n")
        desktop.start_program("xsettingsd", name="xsettingsd", args=("-c", config))
        desktop.wait_for("the settings daemon", lambda: desktop.selection_owner("_XSETTINGS_S0"))
        with_daemon = presented_size(directory)
    finally:
        shutil.rmtree(directory)
    desktop.step(f"the box is {alone} alone, {with_daemon} with the daemon")
    if with_daemon != alone:
        fail(f"with a settings daemon at scale 1 the box is {with_daemon}, not {alone} as at 96 dpi")


def error_box_ignores_resolutions_no_screen_has():
    """With Xft.dpi no resolution that a screen has (infinite, not a number, 1e10, ten times 96 dpi,
    below half of it) the box is drawn as at 96 dpi, the same size."""
    directory = tempfile.mkdtemp(prefix="corvalune-e2e-")
    try:
        sizes = {}
        for dpi in ("96", "inf", "nan", "1e10", "960", "40"):
            subprocess.run(["xrdb", "-merge"], input=f"Xft.dpi: {dpi}\n", text=True, check=True, timeout=15)
            sizes[dpi] = presented_size(directory)
    finally:
        shutil.rmtree(directory)
    desktop.step(f"the box's sizes: {sizes}")
    unlike = {dpi: size for dpi, size in sizes.items() if size != sizes["96"]}
    if unlike:
        fail(f"at 96 dpi the box is {sizes['96']}, but {unlike}")


# Twice the resolution doubles the text, the margins and the button; what the window manager adds
# does not change, nor do a few pixels of rounding.
MIN_DPI_RATIO = 1.8


def error_box_on_a_handheld_screen(window_manager):
    """320 x 240 under `window_manager`, a path of 4,000 bytes: the box and its frame lie inside the
    screen, and inside the work area that the window manager leaves (icewm's taskbar takes 26 rows)."""
    directory = tempfile.mkdtemp(prefix="corvalune-e2e-")
    try:
        path = make_long_path(directory, 4000, "long-directory-name-" + "d" * 200)
        desktop.start_named_window_manager(window_manager)
        program = start_copy_in(path)
        first = dismiss_error_box(program, "Can't Find Bitmap", 0, framed=True, while_shown=expect_framed_on_screen,
                                  dismiss=click_ok)
        dismiss_error_box(program, "Error loading textures", 1, framed=True, previous=first)
        expect_status(program, "both error boxes", 1)
    finally:
        shutil.rmtree(directory)


def error_box_keeps_the_file_name_and_the_reason():
    """A bitmap refused for a reason that holds ": " (its header's size), at the end of a path of
    4,000 bytes on a 320 x 240 screen: the shortened box keeps the file's name and the whole reason."""
    directory = tempfile.mkdtemp(prefix="corvalune-e2e-")
    try:
        path = make_long_path(directory, 4000, "long-directory-name-" + "d" * 200)
        with open(os.path.join(path, "zeus.bmp"), "wb") as f:
            f.write(b"BM" + bytes(12) + struct.pack("<I", 8) + bytes(40))
        program = start_copy_in(path)
        box = desktop.wait_for_window("Error", program)
        desktop.wait_for("the text in the box", lambda: text_shown(box, "header size"))
        expect_reads("zeus.bmp: an information header of 8 bytes is not supported (Windows: 40, 52, 56, 108 or 124; "
                     "OS/2: 12, or 16 to 64 ending with a field)", box)
    finally:
        shutil.rmtree(directory)


def error_box_over_a_cleared_window():
    """Behind the first box the program's window is black, not what lay where it opened: a patterned
    root, and another client's white window beneath it."""
    directory = tempfile.mkdtemp(prefix="corvalune-e2e-")
    try:
        desktop.run("xsetroot", "-mod", "3", "3", "-fg", "white", "-bg", "red")
        for beneath in ("the root", "another window"):
            if beneath == "another window":
                other = desktop.start_program(built.report_clicks, name="report_clicks",
                                              args=(os.path.join(directory, "clicks"), "400x400+0+0"))
                desktop.wait_for_window("report_clicks", other)
            program = start_copy_in(directory, args=("-geometry", "300x300+0+0"))
            window = desktop.wait_for_window(TITLE, program)
            box = desktop.wait_for_window("Error", program)
            desktop.wait_for("the text in the box", lambda: text_shown(box, "the box"))
            w, g = desktop.geometry(window), desktop.geometry(box)
            covered = (g.x - g.border - w.x, g.y - g.border - w.y, g.width + 2 * g.border, g.height + 2 * g.border)
            shown = [p for p in desktop.pixels(desktop.screenshot(window, f"the window over {beneath}"))
                     if not inside(p[:2], covered)]
            if shown:
                fail(f"over {beneath}, {len(shown)} pixels of the window beside the box are not black, as {shown[0]}")
            program.kill()
            program.wait()
            desktop.wait_for("the box to go with its program", lambda: not desktop.find_windows("Error"))
    finally:
        shutil.rmtree(directory)


def error_box_copies_names_as_they_are():
    """The box opens with nothing selected; Tab takes the focus from OK to the detail, which selects
    it (PRIMARY), and Ctrl+C copies it (CLIPBOARD): both hold the path as it is, for a plain name and
    for a Hebrew one, with nothing added around its names."""
    directory = tempfile.mkdtemp(prefix="corvalune-e2e-")
    try:
        for name in ("plain", "\u05e9\u05dc\u05d5\u05dd/1"):
            path = os.path.join(directory, name)
            os.makedirs(path)
            program = start_copy_in(path)
            box = desktop.wait_for_window("Error", program)
            desktop.wait_for("the box to take the keyboard focus", lambda: desktop.focused_window() == box)
            # OK has the focus, not the detail, which would be selected whole.
            if selection_text("primary"):
                fail(f"the box opens with {selection_text('primary')!r} selected")
            desktop.press_key("Tab")
            desktop.press_key("ctrl+c")
            wanted = f"{path}/zeus.bmp: No such file or directory"
            for selection in ("primary", "clipboard"):
                copied = desktop.wait_for(f"{selection} to hold the detail",
                                          lambda: selection_text(selection) or None)
                desktop.step(f"{selection} holds {copied!r}")
                if copied != wanted:
                    fail(f"{selection} holds {copied!r}, not {wanted!r}")
            program.kill()
            program.wait()
            desktop.wait_for("the box to go with its program", lambda: not desktop.find_windows("Error"))
    finally:
        shutil.rmtree(directory)


def selection_text(selection):
    """The text that the X selection `selection` holds as UTF-8; empty where none does."""
    done = subprocess.run(["xclip", "-o", "-selection", selection, "-target", "UTF8_STRING"], capture_output=True,
                          timeout=desktop.TIMEOUT)
    return done.stdout.decode() if done.returncode == 0 else ""


def error_box_with_the_users_backend():
    """With GDK_BACKEND naming backends that open no display here (no Wayland compositor), alone or
    before x11: both boxes show all the same, on the program's X display, and standard error holds
    the two messages alone."""
    directory = tempfile.mkdtemp(prefix="corvalune-e2e-")
    try:
        for backends in ("wayland", "wayland,x11", "broadway"):
            program = start_copy_in(directory, env=dict(os.environ, GDK_BACKEND=backends))
            first = dismiss_error_box(program, "Can't Find Bitmap", 0)
            dismiss_error_box(program, "Error loading textures", 1, previous=first)
            expect_status(program, f"both error boxes with GDK_BACKEND={backends}", 1)
            expect_only_the_messages(f"GDK_BACKEND={backends}")
    finally:
        shutil.rmtree(directory)


def ungenerated_locale():
    """The environment with LANG a locale that is not generated here, for which GTK would warn."""
    if "de_DE.utf8" in desktop.run("locale", "-a").split():
        fail("de_DE.UTF-8 is generated here: the case needs a locale that is not")
    env = {k: v for k, v in os.environ.items() if not k.startswith("LC_") and k != "LANGUAGE"}
    return dict(env, LANG="de_DE.UTF-8")


def fonts_with_a_warning(directory):
    """The environment with a fontconfig configuration, the one in use and an element that fontconfig
    warns about as it reads it."""
    config = os.path.join(directory, "fonts.conf")
    with open(config, "w") as f:
        f.write(f'<?xml version="1.0"?>\n<fontconfig><include>{os.environ.get("FONTCONFIG_FILE", "/etc/fonts/fonts.conf")}'
                '</include><unknown-element/></fontconfig>\n')
    return dict(os.environ, FONTCONFIG_FILE=config)


def error_box_writes_only_the_messages():
    """Standard error holds the two messages alone: with a locale that is not generated, with a
    fontconfig configuration that fontconfig warns about, and on a session bus that starts no
    accessibility bus."""
    directory = tempfile.mkdtemp(prefix="corvalune-e2e-")
    try:
        settings = {"an ungenerated locale": ungenerated_locale,
                    "a fontconfig warning": lambda: fonts_with_a_warning(directory),
                    "a session bus without at-spi": lambda: desktop.start_session_bus(services=False)
                    or whole_stacks(os.environ)}
        for what, env in settings.items():
            program = start_copy_in(directory, env=env())
            # Standard error read once both boxes are gone.
            first = dismiss_error_box(program, None, 0)
            dismiss_error_box(program, None, 1, previous=first)
            expect_status(program, f"both error boxes with {what}", 1)
            expect_only_the_messages(what)
    finally:
        shutil.rmtree(directory)


def whole_stacks(env):
    """`env`, under the leak check with whole stacks for every allocation: what a library leaks
    through GLib is then known by the library's own frame, which testing/leaks.supp can name."""
    if "LSAN_OPTIONS" not in env:
        return env
    return dict(env, LSAN_OPTIONS=env["LSAN_OPTIONS"] + ":fast_unwind_on_malloc=0")


def error_box_with_standard_error_gone():
    """`corvalune 2>&1 | head -1` with an ungenerated locale and a fontconfig warning, for which the
    box would write: after the first line no one reads standard error, and both boxes show all the
    same, and status 1."""
    directory = tempfile.mkdtemp(prefix="corvalune-e2e-")
    try:
        env = dict(fonts_with_a_warning(directory), **ungenerated_locale())
        program = desktop.start_program("bash", env=env, args=("-c", 'set -o pipefail; "$0" 2>&1 | head -1 >/dev/null',
                                                               copy_program_into(directory)))
        first = dismiss_error_box(program, None, 0)
        dismiss_error_box(program, None, 1, previous=first)
        expect_status(program, "both error boxes", 1)
    finally:
        shutil.rmtree(directory)


def expect_only_the_messages(why):
    """The program's standard error holds the two messages and nothing else."""
    lines = desktop.program_stderr().splitlines()
    if len(lines) != 2 or not lines[0].startswith("Error: Can't Find Bitmap") or lines[1] != "Error: Error loading textures":
        fail(f"with {why}, standard error holds {lines}, not the two messages alone")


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
        # The names as they are, as standard error has them.
        detail = f"{directory}/zeus.bmp: No such file or directory"
        if ("label", detail) not in nodes:
            fail(f"no label on the accessibility bus reads {detail!r}: {nodes}")
    finally:
        shutil.rmtree(directory)


# Where libdbus looks for dbus-launch first; only where it finds none there does it look on PATH.
DBUS_LAUNCH = "/usr/bin/dbus-launch"


def error_box_starts_no_session_bus():
    """Where no session bus runs (no DBUS_SESSION_BUS_ADDRESS, no $XDG_RUNTIME_DIR/bus), both boxes
    show and neither runs dbus-launch, which on a desktop with dbus-x11 would start a bus and
    accessibility services that outlive the box: a dbus-launch first on PATH notes any run, and
    where dbus-x11 is installed, whose dbus-launch libdbus runs before any on PATH, it takes that
    one's place in a mount namespace of the case's own."""
    directory = tempfile.mkdtemp(prefix="corvalune-e2e-")
    try:
        ran = os.path.join(directory, "dbus-launch-ran")
        stub = os.path.join(directory, "dbus-launch")
        with open(stub, "w") as f:
            f.write(f'#!/bin/sh\necho "$*" >>{shlex.quote(ran)}\nexit 1\n')
        os.chmod(stub, 0o755)
        env = {k: v for k, v in os.environ.items()
               if k not in ("DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "AT_SPI_BUS_ADDRESS")}
        env["PATH"] = directory + os.pathsep + env.get("PATH", os.defpath)
        # Under the leak check, what the bridge leaks where it finds no bus is known by its frame.
        env = whole_stacks(env)
        if os.path.exists(DBUS_LAUNCH):
            # As root, a namespace of mounts alone; otherwise one of users too, in which the user is root.
            as_user = () if os.geteuid() == 0 else ("--map-root-user",)
            program = desktop.start_program("unshare", env=env, args=(
                *as_user, "--mount", "sh", "-c", 'mount --bind "$0" "$1" && exec "$2"', stub, DBUS_LAUNCH,
                copy_program_into(directory)))
        else:
            program = start_copy_in(directory, env=env)
        first = dismiss_error_box(program, "Can't Find Bitmap", 0)
        dismiss_error_box(program, "Error loading textures", 1, previous=first)
        expect_status(program, "both error boxes", 1)
        if os.path.exists(ran):
            with open(ran) as f:
                fail(f"without a session bus the box ran dbus-launch {f.read().strip()!r}")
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


CASES = {
    "error_box.fits_a_small_screen": error_box_fits_a_small_screen,
    "error_box.draws_utf8_as_characters": error_box_draws_utf8_as_characters,
    "error_box.draws_right_to_left_names_as_read": error_box_draws_right_to_left_names_as_read,
    "error_box.isolates_each_name": error_box_isolates_each_name,
    "error_box.wraps_without_hyphens": error_box_wraps_without_hyphens,
    "error_box.missing": error_box_missing,
    "error_box.with_the_program_as_process_1": error_box_with_the_program_as_process_1,
    "error_box.dismissed_each_way": error_box_dismissed_each_way,
    "error_box.dismissed_each_way.in_the_core_font": lambda: error_box_dismissed_each_way(fonts=False),
    # The focus asked for before fluxbox has shown the box is refused, 2 times in 3.
    "error_box.under.fluxbox.in_the_core_font": lambda: error_box_under_window_manager("fluxbox", fonts=False, runs=3),
    "error_box.only_for_its_parent": error_box_only_for_its_parent,
    "error_box.goes_with_its_program": error_box_goes_with_its_program,
    "error_box.at_depth_16": error_box_at_depth,
    "error_box.at_depth_30": error_box_at_depth,
    "error_box.at_twice_the_dpi": error_box_at_twice_the_dpi,
    "error_box.scaled_by_a_settings_daemon": error_box_scaled_by_a_settings_daemon,
    "error_box.ignores_resolutions_no_screen_has": error_box_ignores_resolutions_no_screen_has,
    "error_box.reads_a_name_as_it_is": error_box_reads_a_name_as_it_is,
    "error_box.with_the_users_backend": error_box_with_the_users_backend,
    "error_box.writes_only_the_messages": error_box_writes_only_the_messages,
    "error_box.with_standard_error_gone": error_box_with_standard_error_gone,
    "error_box.copies_names_as_they_are": error_box_copies_names_as_they_are,
    "error_box.over_a_cleared_window": error_box_over_a_cleared_window,
    "error_box.keeps_the_file_name_and_the_reason": error_box_keeps_the_file_name_and_the_reason,
    "error_box.read_by_a_screen_reader": error_box_read_by_a_screen_reader,
    "error_box.starts_no_session_bus": error_box_starts_no_session_bus,
}
for _name in BOX_WINDOW_MANAGERS:
    CASES["error_box.under." + _name] = lambda n=_name: error_box_under_window_manager(n)
    CASES["error_box.on_a_handheld_screen." + _name] = lambda n=_name: error_box_on_a_handheld_screen(n)

# The X server each case runs against, where it is not a private Xvfb with the default screen (see
# cases.py).
SCREENS = {
    "error_box.fits_a_small_screen": "640x480x24",
    "error_box.at_depth_16": "1024x768x16",
    "error_box.at_depth_30": "1024x768x30",
    "error_box.keeps_the_file_name_and_the_reason": "320x240x24",
    "error_box.at_twice_the_dpi": "1600x1200x24",  # room for the box at twice its size
    "error_box.scaled_by_a_settings_daemon": "1600x1200x24",
}
SCREENS.update({"error_box.on_a_handheld_screen." + _name: "320x240x24" for _name in BOX_WINDOW_MANAGERS})
