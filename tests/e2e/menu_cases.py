"""The popup menu on the left button: opened, chosen by dragging and by clicking, closed, under a
window manager or none, and leaving no button event to another client."""

import os

import desktop
from desktop import fail
from harness import (CHANGE_FILTER, QUIT, TOGGLE_LIGHTING, built, expect_drawing, expect_lit, expect_reads,
    expect_status, grey_share, inside, press_up, start_and_wait_for_drawing, start_on_desktop, texture_binds)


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


# Name: whether twm runs, and the program's -geometry.
MENU_DESKTOPS = {
    "twm": (True, "300x300+200+150"),
    "twm_640x480": (True, "640x480+40+30"),
    "no_window_manager": (False, "300x300+100+80"),
}

# Where the menu is opened, in the window.
MENU_OPENED_AT = (20, 20)


def menu_on_desktop(window_manager, geometry):
    """Each entry chosen by pressing, dragging onto it and releasing, and by clicking to open the
    menu and then clicking the entry. Releasing beside the menu chooses nothing and leaves it open;
    a press beside it in the window, or outside the window, chooses nothing and closes it, whether
    the menu was opened by a press or by a click. A toolkit that took a button's position in the
    window for one on the screen would choose, beside the menu, the entry as far from the menu's
    corner as the pointer is from the window's: the case releases and presses just there."""
    record = os.path.join(built.out, "texture-binds.txt")
    preload = " ".join(filter(None, (built.record_texture_binds, os.environ.get("LD_PRELOAD"))))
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


JWM_CONFIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "jwmrc")

# Name: the window manager (twm with the focus following the pointer, jwm with the focus given by a
# click, or none: the focus is where the pointer is), and where the pointer rests.
UP_WITH_MENU_OPEN = {
    "no_window_manager.on_the_menu": (None, "on the menu"),
    "no_window_manager.outside_the_window": (None, "outside the window"),
    "twm.on_the_menu": ("twm", "on the menu"),
    "twm.outside_the_window": ("twm", "outside the window"),
    "jwm.beside_the_menu": ("jwm", "beside the menu"),
}


def start_under(window_manager):
    """Starts the window manager named ("twm", "jwm" or None for none), then the program in a window
    off the screen's corner; returns the program and its window."""
    geometry = "300x300+100+80"
    if window_manager != "jwm":
        return start_on_desktop(window_manager == "twm", geometry)
    desktop.start_jwm(JWM_CONFIG)
    return start_and_wait_for_drawing(args=("-geometry", geometry), framed=True)


def menu_up_quits(window_manager, rest):
    """With the menu open, the Up key ends the program, wherever the pointer rests."""
    program, window = start_under(window_manager)
    menu, shown = click_menu_open(window, *MENU_OPENED_AT)
    g = desktop.geometry(window)
    width, height = desktop.screen_size()
    point = {"on the menu": (shown.x + shown.width // 2, shown.y + desktop.entry_row(shown, CHANGE_FILTER)),
             "beside the menu": (g.x + g.width - 20, g.y + g.height - 20),
             "outside the window": (width - 20, height - 20)}[rest]
    if inside(point, g) == (rest == "outside the window") or inside(point, shown) != (rest == "on the menu"):
        fail(f"test fault: {point} does not lie {rest}")
    desktop.step(f"the pointer {rest}, at {point}")
    desktop.move_pointer(*point)
    expect_drawing(program, window, f"the pointer {rest}")
    if not menu_shown(menu):
        fail(f"the menu closed with the pointer {rest}")
    press_up(program)


# Name: how the menu is opened (a click, or a press held), the window manager (as start_under).
MENU_OPENED_BY = {
    "by_click": (desktop.click_button, None),
    "by_press_under_twm": (desktop.press_button, "twm"),
    "by_click_under_jwm": (desktop.click_button, "jwm"),
}


def menu_drawn_when_opened(open_menu, window_manager):
    """The menu shows its three entries as soon as it opens, with the pointer still where it opened
    it: within the few passes of the program's loop that show and draw it, not once the pointer
    moves."""
    program, window = start_under(window_manager)
    g = desktop.geometry(window)
    desktop.move_pointer(g.x + 20, g.y + 20)
    menu = desktop.menu_window()
    open_menu()
    desktop.wait_for("the menu to open", lambda: menu_shown(menu))
    desktop.wait_for_new_frames(window, 4, "the menu shown")
    expect_reads("Change Filter Toggle Lighting Quit", menu)
    desktop.expect_running(program, "opening the menu")


# Name: whether the menu is opened by a click (else by a press, released on the other screen), and
# the window manager (as start_under).
OTHER_SCREEN_OPENINGS = {
    "by_click": (True, None),
    "by_dragging_under_twm": (False, "twm"),
    "by_click_under_jwm": (True, "jwm"),
}


def menu_on_another_screen(by_click, window_manager):
    """With the menu open on the display's first screen, a release on the second leaves it open and
    a press there closes it; neither chooses anything, though each lies where "Toggle Lighting" or
    "Quit" is on the first (the server reports them with the second screen's root position)."""
    program, window = start_under(window_manager)
    x, y = MENU_OPENED_AT
    menu, shown = (click_menu_open if by_click else desktop.open_menu)(window, x, y)

    def on_other_screen(entry):
        point = (shown.x + shown.width // 2, shown.y + desktop.entry_row(shown, entry))
        desktop.step(f"the pointer on the second screen at {point}, where entry {entry} is on the first")
        desktop.move_pointer(*point, screen=1)

    if not by_click:
        on_other_screen(TOGGLE_LIGHTING)
        desktop.release_button()
        expect_drawing(program, window, "a release on the other screen")
        if not menu_shown(menu):
            fail("a release on the other screen closed the menu")
    on_other_screen(QUIT)
    desktop.press_button()
    desktop.release_button()
    desktop.wait_for("the menu to close after a press on the other screen", lambda: not menu_shown(menu))
    expect_drawing(program, window, "a press on the other screen")
    expect_lit(window, "after a press on the other screen")


# The buttons that the menu is not on; the wheel turns as buttons 4 and 5.
OTHER_BUTTONS = {"right click": 3, "middle click": 2, "wheel up": 4, "wheel down": 5}


def start_beside_another_client():
    """The program under jwm, and another client's window to its right. Returns the program, its
    window, and a function that clicks in the other window and fails unless that click is all it
    got since the last one: nothing stray before it, and nothing holding the pointer."""
    desktop.start_jwm(JWM_CONFIG)
    env = dict(os.environ, LD_PRELOAD=" ".join(filter(None, (built.record_texture_binds, os.environ.get("LD_PRELOAD")))),
               RECORD_TEXTURE_BINDS=os.path.join(built.out, "texture-binds.txt"))
    program, window = start_and_wait_for_drawing(env, args=("-geometry", "300x300+40+60"), framed=True)
    g = desktop.geometry(window)
    log = os.path.join(built.out, "clicks.txt")
    reporter = desktop.start_program(built.report_clicks, name="report_clicks",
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


# Name: whether entries are clicked (else dragged onto), and the button held as a chord, if any.
NO_RELEASE_WAYS = {
    "dragging": (False, None),
    "clicking": (True, None),
    "chord_dragging": (False, 2),
    "chord_clicking": (True, 3),
}


def menu_leaves_no_release(by_click, chord):
    """Each entry chosen, over another client's window, by dragging onto it and releasing or by
    clicking it in a menu opened by a click, and a menu closed by a press on that window: with each
    press held until the program has read it, its release reaches no other client (before the
    program has gone, for "Quit"), and the next click on that window reaches it. With `chord`,
    that button is pressed there before the left one and released after it: its release reaches no
    other client either."""
    program, window, other, expect_click_reaches_other = start_beside_another_client()
    record = os.path.join(built.out, "texture-binds.txt")
    binds = len(texture_binds(record))
    how = ("clicking" if by_click else "dragging") + (f" with button {chord} held" if chord else "")

    def press_chord(where):
        if chord:
            desktop.press_button(chord)
            hold_until_read(program, window, f"the press of button {chord} {where}")

    def release():
        desktop.release_button()
        if chord:
            hold_until_read(program, window, "the release of the left button")
            desktop.release_button(chord)

    def choose(entry):
        menu, shown = (click_menu_open if by_click else desktop.open_menu)(window, *at_right_edge(window))
        desktop.point_at_entry(menu, shown, entry)
        if not inside(desktop.pointer_position(), desktop.geometry(other)):
            fail(f"test fault: the menu {shown} does not overhang the other client's window")
        press_chord("on the entry")
        if by_click:
            desktop.press_button()
            hold_until_read(program, window, "the press on the entry")
        release()

    choose(CHANGE_FILTER)
    desktop.wait_for(f'a bind after choosing "Change Filter" by {how}', lambda: texture_binds(record, binds + 1))
    expect_click_reaches_other(f'"Change Filter" chosen by {how}')
    choose(TOGGLE_LIGHTING)
    desktop.wait_for("the lit look to go", lambda: not grey_share(desktop.screenshot(window, "toggled")))
    expect_click_reaches_other(f'"Toggle Lighting" chosen by {how}')

    menu, _ = click_menu_open(window, *at_right_edge(window))
    o = desktop.geometry(other)
    desktop.move_pointer(o.x + o.width - 20, o.y + o.height - 60)
    press_chord("outside the menu")
    desktop.press_button()
    hold_until_read(program, window, "the press outside the menu")
    release()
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
    record = os.path.join(built.out, "texture-binds.txt")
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


# The buttons held down while the left one goes up, as chords.
CHORD_BUTTONS = {"right": 3, "middle": 2}


def menu_held_after_a_chord(button):
    """The menu opened by a press, another button pressed and the left one released, then the other:
    the menu stays open, and holds the pointer as after a release of the left button alone, so that a
    press on another client's window closes it and reaches no other client."""
    program, window, other, expect_click_reaches_other = start_beside_another_client()
    menu, _ = desktop.open_menu(window, *at_right_edge(window))
    desktop.press_button(button)
    hold_until_read(program, window, f"the press of button {button}")
    desktop.release_button()
    hold_until_read(program, window, "the release of the left button")
    desktop.release_button(button)
    expect_drawing(program, window, f"the release of button {button}")
    if not menu_shown(menu):
        fail("the chord closed the menu")
    o = desktop.geometry(other)
    desktop.move_pointer(o.x + o.width - 20, o.y + o.height - 60)
    desktop.press_button()
    hold_until_read(program, window, "the press on the other client's window")
    desktop.release_button()
    desktop.wait_for("the menu to close", lambda: not menu_shown(menu))
    expect_lit(window, "after the press on the other client's window")
    expect_click_reaches_other("the menu closed by a press on that window")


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


CASES = {
    "menu_opens_at_pointer_and_quits": menu_opens_at_pointer_and_quits,
    "menu_quick_click_off_the_corner": menu_quick_click_off_the_corner,
    "menu_other_buttons_choose_nothing": menu_other_buttons_choose_nothing,
}
for _name, _rest in UP_WITH_MENU_OPEN.items():
    CASES["menu_up_quits." + _name] = lambda r=_rest: menu_up_quits(*r)
for _name, _way in NO_RELEASE_WAYS.items():
    CASES["menu_leaves_no_release." + _name] = lambda w=_way: menu_leaves_no_release(*w)
for _name, _button in CHORD_BUTTONS.items():
    CASES["menu_held_after_a_chord." + _name] = lambda b=_button: menu_held_after_a_chord(b)
for _name, _desktop in MENU_DESKTOPS.items():
    CASES["menu_on_desktop." + _name] = lambda d=_desktop: menu_on_desktop(*d)
for _name, _opening in MENU_OPENED_BY.items():
    CASES["menu_drawn_when_opened." + _name] = lambda o=_opening: menu_drawn_when_opened(*o)

SCREENS = {}
for _name, _opening in OTHER_SCREEN_OPENINGS.items():
    CASES["menu_on_another_screen." + _name] = lambda o=_opening: menu_on_another_screen(*o)
    SCREENS["menu_on_another_screen." + _name] = "1024x768x24,1024x768x24"
