"""The web page in a real browser, headless chromium, as a person uses it: its frames read back from
the canvas and compared with the contact sheet that the same scene and texture code draws in the
same browser, and that sheet with the desktop's reference picture.

cases.py --list, or cases.py --case NAME --page DIR --sheet DIR --reference PNG --work DIR

Most cases hold the page's requestAnimationFrame callbacks and run them one pass at a time, so that
each frame's angles are known (2 and 3 degrees a pass) and each frame is read in the task that drew
it."""
import argparse
import base64
import io
import os
import shutil
import struct
import sys
import tempfile

from PIL import Image, ImageChops, ImageStat

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402

# Runs before the page's own scripts: rAF callbacks are held until stepFrames runs them, and a frame
# is read from the WebGL canvas right after the pass that drew it.
STEPPING = r"""
(() => {
  const held = [];
  window.requestAnimationFrame = (callback) => held.push(callback);
  window.stepFrames = (count) => {
    for (let i = 0; i < count; ++i) held.splice(0).forEach((callback) => callback(performance.now()));
  };
  window.heldFrames = () => held.length;
  window.readFrame = () => {
    const gl = Module.ctx, width = gl.drawingBufferWidth, height = gl.drawingBufferHeight;
    const pixels = new Uint8Array(width * height * 4);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    let text = '';
    for (let i = 0; i < pixels.length; i += 0x8000) text += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
    return {width, height, rgba: btoa(text)};
  };
})();
"""

# The contact sheet's layout (pictures/offscreen_pictures.cpp): cells of 240 pixels, 10 apart, under
# the headings; rows lit, unlit, lit far, unlit far.
CELL, GAP, CAPTION, ROWS = 240, 10, 24, 4
LIT, UNLIT = 0, 1

# How near two pictures of the same thing drawn by two GLs must be: the mean difference of a
# channel, out of 255, and the share of pixels that differ by more than a quarter in any channel.
REFERENCE_MEAN = 2.0
REFERENCE_FAR_PIXELS = 0.01
# Two frames of the same GL and the same state.
SAME_MEAN = 0.5

MENU_LABELS = ["Change Filter", "Toggle Lighting", "Quit"]

def red_rle8(width, height):
    """A BMP of one red, in runs of RLE8: the reader takes its data in slices at offsets past the
    headers."""
    runs = b"".join(bytes([255, 0]) * (width // 255) + bytes([width % 255, 0, 0, 0]) for _ in range(height))
    data = runs[:-2] + bytes([0, 1])  # the last row's end is the bitmap's
    palette = bytes([30, 30, 220, 0]) * 256
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(data), 2835, 2835, 256, 0)
    return header + info + palette + data


LARGE_PICTURE = (4000, 3000)
# Before the page's scripts: the browser gives the program no more memory than it starts with.
REFUSE_MEMORY = "WebAssembly.Memory.prototype.grow = () => { throw new RangeError('refused'); };"


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def cell(sheet, texture, row):
    """One cube of the sheet."""
    heading = sheet.height - GAP - ROWS * (CELL + CAPTION + GAP)
    left = GAP + texture * (CELL + GAP)
    top = GAP + heading + row * (CELL + CAPTION + GAP)
    return sheet.crop((left, top, left + CELL, top + CELL))


def mean_difference(a, b):
    return sum(ImageStat.Stat(ImageChops.difference(a, b)).mean) / 3


def far_pixels(a, b):
    """The share of pixels that differ by more than 64 in some channel."""
    difference = ImageChops.difference(a, b).point(lambda v: 255 if v > 64 else 0)
    r, g, b_ = difference.split()
    worst = ImageChops.lighter(ImageChops.lighter(r, g), b_)
    return worst.histogram()[255] / (a.width * a.height)


class Session:
    """A served directory with the page (and the sheet) and a browser on it."""

    def __init__(self, args, bitmap="default", canvas=None, drop=None, flags=()):
        self.args = args
        self.root = tempfile.mkdtemp(prefix="web-", dir=args.work)
        page = os.path.join(self.root, "page")
        shutil.copytree(args.page, page)
        shutil.copytree(args.sheet, os.path.join(self.root, "sheet"))
        bitmap_path = os.path.join(page, "zeus.bmp")
        if bitmap == "missing":
            os.remove(bitmap_path)
        elif bitmap == "malformed":
            with open(bitmap_path, "wb") as f:
                f.write(b"BM not a bitmap")
        elif bitmap == "empty":
            open(bitmap_path, "wb").close()
        elif bitmap == "rle":
            with open(bitmap_path, "wb") as f:
                f.write(red_rle8(64, 64))
        elif bitmap == "large":  # a 12-megapixel photo's size, 36 MB, in red
            Image.new("RGB", LARGE_PICTURE, (200, 40, 40)).save(bitmap_path)
        if canvas:
            browser.hold_view(page, *canvas)
        self.server = browser.Server(self.root, drop)
        self.browser = browser.BROWSERS[args.browser](*([flags] if flags else []))  # flags: chromium's
        self.passes = 0

    def close(self):
        self.browser.close()
        self.server.close()

    def __enter__(self):
        return self

    def __exit__(self, kind, *rest):
        self.close()
        if kind is None:
            shutil.rmtree(self.root, ignore_errors=True)

    def page_url(self):
        return self.server.url + "page/index.html"

    def sheet(self, x=None, y=None):
        """The contact sheet drawn in this browser, with the cubes at the given angles."""
        query = "" if x is None else "?x=%g&y=%g" % (x, y)
        self.browser.navigate(self.server.url + "sheet/sheet.html" + query)
        self.browser.wait_for("window.sheet || document.getElementById('status').textContent", "the sheet")
        drawn = self.browser.evaluate("window.sheet")
        check(drawn, "the sheet was not drawn: " + repr(self.browser.console))
        return Image.frombytes("RGB", (drawn["width"], drawn["height"]), base64.b64decode(drawn["rgb"]))

    def open_page(self, stepping=True):
        self.browser.navigate(self.page_url(), before_load=STEPPING if stepping else None)
        self.passes = 0

    def wait_running(self):
        self.browser.wait_for("window.heldFrames && heldFrames() > 0", "the program's first frame")

    def step(self, count=1):
        self.browser.evaluate("stepFrames(%d)" % count)
        self.passes += count

    def frame(self):
        """Runs one pass and reads the frame it drew, with the angles it was drawn at."""
        frame = self.browser.evaluate("stepFrames(1), readFrame()")
        angles = (2 * self.passes, 3 * self.passes)
        self.passes += 1
        picture = Image.frombytes("RGBA", (frame["width"], frame["height"]), base64.b64decode(frame["rgba"]))
        return picture.convert("RGB").transpose(Image.FLIP_TOP_BOTTOM), angles

    def rect(self, selector):
        return self.browser.evaluate("(() => { const r = document.querySelector(%r).getBoundingClientRect();"
                                     " return {x: r.left, y: r.top, width: r.width, height: r.height}; })()"
                                     % selector)

    def item_centre(self, label):
        index = MENU_LABELS.index(label) + 1
        r = self.rect("#menu [role=menuitem]:nth-child(%d)" % index)
        return r["x"] + r["width"] / 2, r["y"] + r["height"] / 2

    def menu_open(self):
        return self.browser.evaluate("!document.getElementById('menu').hidden")

    def ended(self):
        return self.browser.evaluate("document.getElementById('status').textContent")


# The first frame that the menu's cases look at: turned far enough (30 and 45 degrees) to show the
# left face, where repeating and clamping differ, beside the front one.
FIRST_CHECKED_PASS = 15


def sheets_for(session, first, count):
    """The sheets at the angles of `count` passes from the pass after `first` passes."""
    return {(2 * p, 3 * p): session.sheet(2 * p, 3 * p) for p in range(first, first + count)}


def which_view(frame, sheets, angles):
    """The (texture object, lit or unlit) of the sheet's near cells that the frame matches best, and
    how far it is from it."""
    sheet = sheets[angles]
    scores = {(t, row): mean_difference(frame, cell(sheet, t, row)) for t in range(4) for row in (LIT, UNLIT)}
    best = min(scores, key=scores.get)
    return best, scores[best]


def expect_view(session, sheets, texture, row, what):
    frame, angles = session.frame()
    view, score = which_view(frame, sheets, angles)
    check(view == (texture, row) and score < SAME_MEAN,
          "%s: the frame at %s is texture object %d %s (mean difference %.2f), not %d %s" %
          (what, angles, view[0] + 1, "lit" if view[1] == LIT else "unlit", score, texture + 1,
           "lit" if row == LIT else "unlit"))


def expect_ended(session, what):
    session.browser.wait_for("document.getElementById('status').textContent.includes('ended')", what)
    session.step(1)
    check(session.browser.evaluate("heldFrames()") == 0, what + ": the loop still asks for frames")
    check(not session.menu_open(), what + ": the menu is still open")
    # The blank canvas no button to focus any more: the focus on the words that say it has ended
    # (once a dialog has closed).
    session.browser.wait_for("document.activeElement.id === 'status' && document.getElementById('canvas').tabIndex < 0",
                             what + ": the focus to leave the ended canvas")


def expect_no_errors(session):
    errors = session.browser.errors()
    check(not errors, "the console has errors: %r" % errors)


# Each way of choosing an entry: opens the menu at `at` (a point on the canvas) and chooses `label`.
def choose_by_drag(session, at, label):
    b = session.browser
    b.mouse("mousePressed", *at)
    check_menu_at(session, at)
    x, y = session.item_centre(label)
    b.mouse("mouseMoved", x, y)
    b.mouse("mouseReleased", x, y, buttons=0)


def choose_by_two_clicks(session, at, label):
    session.browser.click(*at)
    check_menu_at(session, at)
    session.browser.click(*session.item_centre(label))


def choose_by_taps(session, at, label):
    session.browser.tap(*at)
    check_menu_at(session, at)
    session.browser.tap(*session.item_centre(label))


def choose_by_keyboard(session, at, label):
    b = session.browser
    b.evaluate("document.getElementById('canvas').focus()")
    b.key("Enter", "Enter", 13)
    check(session.menu_open(), "Enter on the canvas did not open the menu")
    check(b.evaluate("document.activeElement.textContent") == MENU_LABELS[0], "the first entry has no focus")
    # Up from the first entry wraps round to the last (and is no Up key for the program), then down.
    b.key("ArrowUp", "ArrowUp", 38)
    for _ in range(MENU_LABELS.index(label) + 1):
        b.key("ArrowDown", "ArrowDown", 40)
    check(b.evaluate("document.activeElement.textContent") == label, "the arrows did not reach " + label)
    b.key("Enter", "Enter", 13)
    if label != "Quit":  # the focus back where the keyboard opened the menu, for the next choice
        check(b.evaluate("document.activeElement.id") == "canvas", "the focus is not back on the cube")


def check_menu_at(session, at):
    check(session.menu_open(), "the menu did not open")
    r = session.rect("#menu")
    check(abs(r["x"] - at[0]) <= 1 and abs(r["y"] - at[1]) <= 1,
          "the menu's corner is at (%g, %g), not at the pointer %r" % (r["x"], r["y"], at))
    check(session.browser.evaluate("document.getElementById('menu').getAttribute('role')") == "menu",
          "the menu has no role 'menu'")
    labels = session.browser.evaluate("Array.from(document.querySelectorAll('#menu [role=menuitem]'))"
                                      ".map((item) => item.textContent)")
    check(labels == MENU_LABELS, "the menu lists %r" % labels)


CHOOSERS = {"drag": choose_by_drag, "two_clicks": choose_by_two_clicks, "taps": choose_by_taps,
            "keyboard": choose_by_keyboard}


def start_for_menu(session):
    """The sheets for the next three frames, the page started and turned to the first of them, the
    canvas's place and a point on it to open the menu at."""
    sheets = sheets_for(session, FIRST_CHECKED_PASS, 3)
    session.open_page()
    session.wait_running()
    session.step(FIRST_CHECKED_PASS)
    canvas = session.rect("#canvas")
    return sheets, canvas, (canvas["x"] + 60, canvas["y"] + 50)


def menu_case(way):
    def run(args):
        with Session(args, canvas=(CELL, CELL)) as session:
            sheets, canvas, at = start_for_menu(session)
            expect_view(session, sheets, 0, LIT, "at the start")
            CHOOSERS[way](session, at, "Change Filter")
            check(not session.menu_open(), "the menu stayed open after Change Filter")
            expect_view(session, sheets, 1, LIT, "after Change Filter")
            CHOOSERS[way](session, at, "Toggle Lighting")
            expect_view(session, sheets, 1, UNLIT, "after Toggle Lighting")
            CHOOSERS[way](session, at, "Quit")
            expect_ended(session, "after Quit")
            expect_no_errors(session)
    return run


# Runs in the page once the context is lost, before it is given back: a GL that has no room for
# any texture, which the program cannot draw on.
NO_TEXTURES = """(() => { const gl = Module.ctx, get = gl.getParameter.bind(gl);
  gl.getParameter = (name) => name === gl.MAX_TEXTURE_SIZE ? 0 : get(name); })()"""


def context_case(restorable):
    """The WebGL context lost: the loop pauses; given back, the cube returns with the texture object
    and the lighting chosen, at the angle where it stopped; where it cannot be drawn again, the page
    says so and the program ends."""
    def run(args):
        with Session(args, canvas=(CELL, CELL)) as session:
            b = session.browser
            sheets, canvas, at = start_for_menu(session)
            expect_view(session, sheets, 0, LIT, "at the start")
            choose_by_two_clicks(session, at, "Change Filter")
            choose_by_two_clicks(session, at, "Toggle Lighting")
            b.evaluate("window.loseContext = Module.ctx.getExtension('WEBGL_lose_context'), loseContext.loseContext()")
            b.wait_for("document.getElementById('status').textContent.includes('lost')", "the page to say so")
            b.evaluate("stepFrames(5)")  # not counted: the cube stands still
            if not restorable:
                b.evaluate(NO_TEXTURES)
            b.evaluate("loseContext.restoreContext()")
            if restorable:
                b.wait_for("!document.getElementById('status').textContent.includes('lost')", "the context back")
                expect_view(session, sheets, 1, UNLIT, "with the context back")
                expect_no_errors(session)
            else:
                shown = []
                while "The cube cannot come back" not in shown and len(shown) < 3:  # after the reader's own
                    b.wait_for("document.getElementById('error').open", "a dialog")
                    shown.append(b.evaluate("document.getElementById('error-text').textContent"))
                    b.evaluate("document.querySelector('#error button').click()")
                    b.wait_for("!document.getElementById('error').open || "
                               "document.getElementById('error-text').textContent !== %r" % shown[-1], "the next")
                check(shown[-1] == "The cube cannot come back", "the dialogs say %r" % shown)
                expect_ended(session, "without the context back")
    return run


def case_menu_opens_only_so(args):
    """Only the left button opens the menu (the others not); the keyboard opens it with Shift+F10
    and the menu key, and Tab closes it, as Escape does."""
    with Session(args, canvas=(CELL, CELL)) as session:
        b = session.browser
        session.open_page()
        session.wait_running()
        canvas = session.rect("#canvas")
        at = (canvas["x"] + 60, canvas["y"] + 50)
        for button, buttons in [("right", 2), ("middle", 4)]:
            b.mouse("mousePressed", *at, button=button, buttons=buttons)
            b.mouse("mouseReleased", *at, button=button, buttons=0)
            check(not session.menu_open(), "the %s button opened the menu" % button)
        for key, code, number, modifiers in [("F10", "F10", 121, 8), ("ContextMenu", "ContextMenu", 93, 0)]:
            b.evaluate("document.getElementById('canvas').focus()")
            b.key(key, code, number, modifiers)
            check(session.menu_open(), "%s did not open the menu" % key)
            b.key("Tab", "Tab", 9)
            check(not session.menu_open(), "Tab did not close the menu")
        session.step(1)
        check("ended" not in session.ended(), "the program ended")
        expect_no_errors(session)


def case_opened_as_file(args):
    """The page opened from the disk, not a server: a message that says how to serve it."""
    with Session(args) as session:
        b = session.browser
        b.navigate("file://" + os.path.join(session.root, "page", "index.html"))
        b.wait_for("document.getElementById('error').open", "the dialog")
        shown = b.evaluate("[document.getElementById('error-text').textContent,"
                           " document.getElementById('error-detail').textContent]")
        check(shown[0] == "Corvalune could not start" and "python3 -m http.server" in shown[1],
              "the dialog shows %r" % shown)


AXE = "/usr/local/lib/corvalune-npm/node_modules/axe-core/axe.min.js"  # by tools/setup web


def expect_accessible(session, what):
    b = session.browser
    check(os.path.exists(AXE), "no axe-core at %s: run tools/setup web" % AXE)
    if not b.evaluate("'axe' in window"):
        b.evaluate(open(AXE).read() + "; true")
    violations = b.evaluate("axe.run(document).then((r) => r.violations.map((v) =>"
                            " [v.id, v.impact, v.nodes.map((n) => n.target.join(' '))]))")
    check(not violations, "%s: axe-core finds %r" % (what, violations))


def case_accessible(args):
    """axe-core finds nothing amiss in the page while it loads and runs, with the menu open, after
    the end, and in the error dialog; the status says "Loading…" until the first frame."""
    with Session(args) as session:
        b = session.browser
        session.open_page()
        session.wait_running()
        check(session.ended() == "Loading…", "before the first frame the status says %r" % session.ended())
        expect_accessible(session, "before the first frame")
        session.step(1)
        check(session.ended() == "", "after the first frame the status says %r" % session.ended())
        expect_accessible(session, "the running page")
        canvas = session.rect("#canvas")
        b.click(canvas["x"] + 50, canvas["y"] + 50)
        expect_accessible(session, "the open menu")
        b.click(*session.item_centre("Quit"))
        expect_ended(session, "after Quit")
        expect_accessible(session, "after Quit")
    with Session(args, bitmap="missing") as session:
        session.open_page()
        session.browser.wait_for("document.getElementById('error').open", "the dialog")
        expect_accessible(session, "the error dialog")


def case_menu_closes(args):
    """Escape, and a press outside the menu, close it choosing nothing."""
    with Session(args, canvas=(CELL, CELL)) as session:
        sheets, canvas, at = start_for_menu(session)
        b = session.browser
        closers = [("Escape", lambda: b.key("Escape", "Escape", 27)),
                   ("a press on the canvas outside the menu", lambda: b.click(canvas["x"] + 5, canvas["y"] + 200)),
                   ("a press outside the canvas", lambda: b.click(canvas["x"] + 400, canvas["y"] + 100))]
        # From the menu opened by the pointer, Down goes to the first entry, Up to the last.
        arrows = [("ArrowDown", 40, MENU_LABELS[0]), ("ArrowUp", 38, MENU_LABELS[-1]), ("ArrowDown", 40, MENU_LABELS[0])]
        for (what, close), (key, number, reached) in zip(closers, arrows):
            b.click(*at)
            check(session.menu_open(), "the menu did not open")
            b.key(key, key, number)
            check(b.evaluate("document.activeElement.textContent") == reached,
                  "%s in the menu opened by the pointer did not reach %s" % (key, reached))
            close()
            check(not session.menu_open(), what + " left the menu open")
            expect_view(session, sheets, 0, LIT, "after " + what)
        expect_no_errors(session)


def case_menu_near_the_edge(args):
    """On a small screen, a press near its corner opens the menu inside the page, over the pointer;
    the press's own release chooses nothing, the next click does."""
    with Session(args) as session:
        b = session.browser
        width, height = 320, 240
        b.set_viewport(width, height)
        session.open_page()
        session.wait_running()
        b.evaluate("window.scrollTo(0, document.getElementById('canvas').getBoundingClientRect().top + scrollY), true")
        # The page without its scroll bars.
        width, height = b.evaluate("[document.documentElement.clientWidth, document.documentElement.clientHeight]")
        at = (width - 12, height - 12)
        b.click(*at)
        check(session.menu_open(), "the menu did not open")
        r = session.rect("#menu")
        check(r["x"] >= 0 and r["y"] >= 0 and r["x"] + r["width"] <= width and r["y"] + r["height"] <= height,
              "the menu at %r leaves the %dx%d page" % (r, width, height))
        check(r["x"] <= at[0] <= r["x"] + r["width"] and r["y"] <= at[1] <= r["y"] + r["height"],
              "the menu is not over the pointer")
        session.step(1)
        check("ended" not in session.ended() and session.menu_open(), "the opening click chose an entry")
        b.click(*session.item_centre("Quit"))
        expect_ended(session, "after Quit")
        expect_no_errors(session)


def case_page_keys(args):
    """With the focus on the page, not the cube, the keys scroll the page and Up ends nothing."""
    with Session(args, flags=["--disable-smooth-scrolling"]) as session:  # each key's scroll whole at once
        b = session.browser
        b.set_viewport(320, 240)
        session.open_page()
        session.wait_running()
        for key, code, number, down in [("ArrowDown", "ArrowDown", 40, True), ("PageDown", "PageDown", 34, True),
                                        ("ArrowUp", "ArrowUp", 38, False)]:
            before = b.evaluate("scrollY")
            b.key(key, code, number)
            b.wait_for("scrollY %s %d" % (">" if down else "<", before), "the key %s to scroll the page" % key)
        session.step(1)
        check("ended" not in session.ended(), "the Up key ended the program with the page focused")
        expect_no_errors(session)


def case_up_key_ends(args):
    """With the focus on the cube, the Up key ends the program; other keys do nothing."""
    with Session(args) as session:
        session.open_page()
        session.wait_running()
        b = session.browser
        b.evaluate("document.getElementById('canvas').focus()")
        for key, code, number in [("ArrowDown", "ArrowDown", 40), ("ArrowLeft", "ArrowLeft", 37),
                                  ("ArrowRight", "ArrowRight", 39), ("F1", "F1", 112), ("a", "KeyA", 65)]:
            b.key(key, code, number)
            first, _ = session.frame()
            second, _ = session.frame()
            check(mean_difference(first, second) > 1, "the cube stopped after the key " + key)
            check("ended" not in session.ended(), "the key %s ended the program" % key)
        b.key("ArrowUp", "ArrowUp", 38)
        expect_ended(session, "after the Up key")
        expect_no_errors(session)


# The bytes that the page's files but the picture may weigh, gzipped as a server would send them.
MOST_WEIGHT = 45000


def case_light(args):
    """Everything that the running page has loaded, but its picture, within MOST_WEIGHT bytes gzipped."""
    with Session(args) as session:
        session.open_page()
        session.wait_running()
        weights = browser.gzipped_weight(session.browser, session.root)
        print("gzipped: %r, %d bytes in all" % (weights, sum(weights.values())))
        check({"page/index.html", "page/corvalune.js", "page/corvalune.wasm"} <= set(weights),
              "the program's files are not among those loaded: %r" % sorted(weights))
        check(sum(weights.values()) <= MOST_WEIGHT, "the page weighs %d bytes gzipped, more than %d" %
              (sum(weights.values()), MOST_WEIGHT))


def case_draws(args):
    """Unheld, at the browser's own pace: the lit, textured cube, a new picture every frame."""
    with Session(args) as session:
        b = session.browser
        b.navigate(session.page_url(), before_load="""
            window.frames = 0;
            const request = window.requestAnimationFrame.bind(window);
            window.requestAnimationFrame = (callback) => request((time) => { ++window.frames; callback(time); });""")
        # Turned far enough to show three faces, whose texture shows a few hundred colours.
        b.wait_for("window.frames >= %d" % FIRST_CHECKED_PASS, "the first frames")
        clip = session.rect("#canvas")
        first = b.screenshot(clip)
        b.evaluate("new Promise((resolve) => { const until = window.frames + 3;"
                   " const check = () => window.frames >= until ? resolve() : setTimeout(check, 5); check(); })")
        second = b.screenshot(clip)
        check(mean_difference(first, second) > 1, "the canvas did not change from frame to frame")
        for picture in (first, second):
            colours = picture.getcolors(picture.width * picture.height)
            lit = sum(count for count, colour in colours if max(colour) > 40)
            # The cube's size follows the canvas's height (its field of view is vertical).
            check(lit > min(picture.width, picture.height) ** 2 // 10, "the cube covers too little of the canvas")
            check(len(colours) > 200, "the cube shows %d colours, not a texture" % len(colours))
        expect_no_errors(session)


# The canvas on the screen, its drawing buffer, the program's viewport and the page's size.
MEASURE = """(() => {
  const canvas = document.getElementById('canvas'), box = canvas.getBoundingClientRect(), gl = Module.ctx;
  return {css: [box.width, box.height], buffer: [canvas.width, canvas.height],
          viewport: Array.from(gl.getParameter(gl.VIEWPORT)).slice(2),
          page: [document.documentElement.clientWidth, document.documentElement.clientHeight]};
})()"""

# Screens one after the other in one browser (width, height, device pixel ratio, a phone's): a
# phone upright and turned, a desktop's window resized to a tall one.
SCREENS = [(390, 844, 3, True), (844, 390, 3, True), (800, 600, 1, False), (500, 900, 1, False)]


def case_fills_the_screen(args):
    """The canvas fills the page's width on a phone, and half the window or more on a desktop; its
    drawing buffer is its size in device pixels, and the program's viewport follows it."""
    with Session(args) as session:
        b = session.browser
        session.open_page()
        session.wait_running()
        for width, height, ratio, phone in SCREENS:
            b.send("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=ratio,
                   mobile=phone)
            b.wait_for("(() => { const m = %s; return m.page[0] === %d && m.viewport[0] === m.buffer[0] &&"
                       " m.viewport[1] === m.buffer[1] && Math.abs(m.buffer[0] - m.css[0] * %g) <= 1; })()"
                       % (MEASURE, width, ratio), "the viewport at the %dx%d screen's buffer" % (width, height))
            m = b.evaluate(MEASURE)
            what = "at %dx%d, ratio %g: %r" % (width, height, ratio, m)
            for side in (0, 1):
                check(m["buffer"][side] >= (ratio - 0.1) * m["css"][side], "the buffer is blurred " + what)
            if phone:
                check(m["css"][0] >= 0.9 * m["page"][0], "the canvas does not fill the width " + what)
            else:
                check(m["css"][0] * m["css"][1] >= 0.5 * m["page"][0] * m["page"][1], "the canvas is small " + what)
        session.step(1)
        expect_no_errors(session)


def expect_red_cube(session, what):
    """The cube turned to show three faces, in a red picture's colour."""
    session.step(15)
    frame, _ = session.frame()
    lit = [colour for count, colour in frame.getcolors(frame.width * frame.height) if max(colour) > 40
           for _ in range(count)]
    check(len(lit) > min(frame.width, frame.height) ** 2 // 10, what + ": the cube covers too little of the canvas")
    red = sum(colour[0] for colour in lit) / len(lit)
    green = sum(colour[1] for colour in lit) / len(lit)
    check(red > 2 * green, "%s: the cube is not red: mean red %.0f, green %.0f" % (what, red, green))


def case_large_picture(args):
    """A picture of 4000 x 3000 on the cube: the memory grows for it."""
    with Session(args, bitmap="large") as session:
        session.open_page()
        session.wait_running()
        expect_red_cube(session, "the large picture")
        expect_no_errors(session)


def case_rle_picture(args):
    """An RLE picture, which the reader takes in slices from past its headers, on the cube."""
    with Session(args, bitmap="rle") as session:
        session.open_page()
        session.wait_running()
        expect_red_cube(session, "the RLE picture")
        expect_no_errors(session)


def bmp(size, colour):
    out = io.BytesIO()
    Image.new("RGB", size, colour).save(out, "BMP")
    return out.getvalue()


# Gives the page a file of the user's, by the file input or dropped on the cube.
OFFER_FILE = """((data, name, way) => {
  const file = new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name);
  const transfer = new DataTransfer();
  transfer.items.add(file);
  if (way === 'input') {
    const input = document.getElementById('picture');
    input.files = transfer.files;
    input.dispatchEvent(new Event('change'));
  } else {
    document.getElementById('canvas').dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, cancelable: true}));
  }
})(%r, %r, %r)"""


def case_own_picture(args):
    """The user's own picture, chosen or dropped: the program restarts on it, and a bad one gets the
    reader's message, under its own name."""
    with Session(args) as session:
        b = session.browser
        for way, name, data in [("input", "red.bmp", bmp((64, 64), (220, 30, 30))),
                                ("drop", "red.bmp", bmp((64, 64), (220, 30, 30))),
                                ("input", "bad.bmp", b"BM not a bitmap")]:
            session.open_page()
            session.wait_running()
            b.await_load(lambda: b.evaluate(OFFER_FILE % (base64.b64encode(data).decode(), name, way)))
            session.passes = 0
            if name == "bad.bmp":
                b.wait_for("document.getElementById('error').open", "the dialog")
                shown = b.evaluate("[document.getElementById('error-text').textContent,"
                                   " document.getElementById('error-detail').textContent]")
                check(shown[0] == "Incorrect texture type" and shown[1].startswith(name + ": "),
                      "the dialog shows %r" % shown)
            else:
                session.wait_running()
                expect_red_cube(session, "the picture by " + way)
                expect_no_errors(session)


def case_webgl_1(args):
    """A browser that refuses WebGL 2 contexts: the cube on WebGL 1."""
    with Session(args, flags=["--disable-webgl2"]) as session:
        session.open_page()
        session.wait_running()
        check(not session.browser.evaluate("Module.ctx instanceof WebGL2RenderingContext"), "the page has WebGL 2")
        session.step(15)
        frame, _ = session.frame()
        lit = sum(count for count, colour in frame.getcolors(frame.width * frame.height) if max(colour) > 40)
        check(lit > min(frame.width, frame.height) ** 2 // 10, "the cube covers too little of the canvas")
        expect_no_errors(session)


def case_no_webgl(args):
    """A browser without WebGL: a message that says what can help, and the end, with no reload offered."""
    with Session(args, flags=["--disable-webgl"]) as session:
        b = session.browser
        session.open_page()
        b.wait_for("document.getElementById('error').open", "the dialog")
        shown = b.evaluate("[document.getElementById('error-text').textContent,"
                           " document.getElementById('error-detail').textContent]")
        check(shown[0] == "No WebGL" and "another browser" in shown[1], "the dialog shows %r" % shown)
        b.evaluate("document.querySelector('#error button').click()")
        b.wait_for("document.getElementById('status').textContent.includes('status 1')", "the end, status 1")
        check("Reload" not in session.ended(), "the status offers a reload: " + session.ended())


def case_offline(args):
    """Once the page has been opened, it starts again with its server gone, and draws; it can be
    installed (a manifest with a name, icons and a display of its own)."""
    with Session(args) as session:
        b = session.browser
        session.open_page()
        session.wait_running()
        manifest = b.evaluate("fetch(document.querySelector('link[rel=manifest]').href).then((r) => r.json())")
        check(manifest["name"] == "Corvalune" and manifest["display"] == "standalone" and
              any(int(icon["sizes"].split("x")[0]) >= 144 for icon in manifest["icons"]),
              "the manifest does not make the page installable: %r" % manifest)
        b.wait_for("window.kept === true || (navigator.serviceWorker.ready.then(() => { window.kept = true; }), false)",
                   "the page's files to be kept")
        session.server.close()
        b.await_load(lambda: b.send("Page.reload"))
        session.wait_running()
        session.passes = 0
        session.step(15)
        frame, _ = session.frame()
        colours = frame.getcolors(frame.width * frame.height)
        lit = sum(count for count, colour in colours if max(colour) > 40)
        check(lit > min(frame.width, frame.height) ** 2 // 10 and len(colours) > 200, "no textured cube offline")


def bitmap_case(bitmap, first_message, reason, before_load=None):
    def run(args):
        with Session(args, bitmap=bitmap) as session:
            b = session.browser
            b.navigate(session.page_url(), before_load=before_load)
            url = session.server.url + "page/zeus.bmp"
            for text, detail in [(first_message, url + ": " + reason), ("Error loading textures", "")]:
                b.wait_for("document.getElementById('error').open", "the dialog '%s'" % text)
                shown = b.evaluate("[document.getElementById('error-text').textContent,"
                                   " document.getElementById('error-detail').textContent,"
                                   " document.querySelector('#error button').textContent]")
                check(shown[0] == text and shown[1].startswith(detail) and shown[2] == "OK",
                      "the dialog shows %r, not %r" % (shown, [text, detail, "OK"]))
                check(b.evaluate("document.getElementById('error').matches(':modal')"), "the dialog is not modal")
                b.evaluate("document.querySelector('#error button').click()")
                b.wait_for("!document.getElementById('error').open || "
                           "document.getElementById('error-text').textContent !== %r" % text, "the dialog to close")
            check(not b.evaluate("document.getElementById('error').open"), "a third dialog showed")
            b.wait_for("document.getElementById('status').textContent.includes('status 1')", "the end, status 1")
            lines = [text for level, text in b.console if level == "error" and text.startswith("Error: ")]
            check(len(lines) == 2 and lines[0].startswith("Error: " + first_message + " (" + url) and
                  lines[1] == "Error: Error loading textures", "the console says %r" % lines)
    return run


def case_fetch_fails(args):
    """A server that drops the connection: a clear message, then the program ends."""
    with Session(args, drop="/page/zeus.bmp") as session:
        b = session.browser
        session.open_page()
        b.wait_for("document.getElementById('error').open", "the first dialog")
        shown = b.evaluate("[document.getElementById('error-text').textContent,"
                           " document.getElementById('error-detail').textContent]")
        check(shown[0] == "Can't Find Bitmap" and "the browser could not fetch it" in shown[1],
              "the dialog shows %r" % shown)


def case_pictures_match_reference(args):
    """The sheet drawn in the browser beside the desktop's reference, cube by cube."""
    with Session(args) as session:
        sheet = session.sheet()
        reference = Image.open(args.reference).convert("RGB")
        check(sheet.size == reference.size, "the sheet is %r, the reference %r" % (sheet.size, reference.size))
        worst = []
        for texture in range(4):
            for row in range(ROWS):
                ours, theirs = cell(sheet, texture, row), cell(reference, texture, row)
                mean, far = mean_difference(ours, theirs), far_pixels(ours, theirs)
                print("texture object %d, row %d: mean difference %.2f, %.2f%% of pixels far off" %
                      (texture + 1, row + 1, mean, 100 * far))
                if mean > REFERENCE_MEAN or far > REFERENCE_FAR_PIXELS:
                    worst.append((texture + 1, row + 1, round(mean, 2), round(far, 4)))
        if worst:
            sheet.save(os.path.join(args.work, "sheet.png"))
        check(not worst, "cubes beyond the tolerance (texture, row, mean, share): %r" % worst)
        expect_no_errors(session)


CASES = {
    "draws": case_draws,
    "fills_the_screen": case_fills_the_screen,
    "light": case_light,
    "menu_closes": case_menu_closes,
    "menu_near_the_edge": case_menu_near_the_edge,
    "up_key_ends": case_up_key_ends,
    "page_keys": case_page_keys,
    "missing_bitmap": bitmap_case("missing", "Can't Find Bitmap", "HTTP 404"),
    "malformed_bitmap": bitmap_case("malformed", "Incorrect texture type", ""),
    "large_picture": case_large_picture,
    "own_picture": case_own_picture,
    "offline": case_offline,
    "accessible": case_accessible,
    "rle_picture": case_rle_picture,
    "menu_opens_only_so": case_menu_opens_only_so,
    "opened_as_file": case_opened_as_file,
    "empty_bitmap": bitmap_case("empty", "Incorrect texture type", 'not a BMP file: it does not begin with "BM"'),
    "webgl_1": case_webgl_1,
    "no_webgl": case_no_webgl,
    "context_restored": context_case(True),
    "context_not_restored": context_case(False),
    "memory_refused": bitmap_case("large", "Out of Memory", "cannot allocate", REFUSE_MEMORY),
    "fetch_fails": case_fetch_fails,
    "pictures_match_reference": case_pictures_match_reference,
}
CASES.update({"menu_" + way: menu_case(way) for way in CHOOSERS})

# Cases that need what only chromium's DevTools give (emulated screens, command-line switches,
# reloads and loads watched as events) or were tried in chromium only.
CHROMIUM_ONLY = {"fills_the_screen", "large_picture", "memory_refused", "webgl_1", "no_webgl", "context_restored",
                 "context_not_restored", "page_keys", "own_picture", "offline", "accessible", "rle_picture",
                 "menu_opens_only_so", "opened_as_file", "empty_bitmap"}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--case")
    parser.add_argument("--page")
    parser.add_argument("--sheet")
    parser.add_argument("--reference")
    parser.add_argument("--work")
    parser.add_argument("--browser", choices=sorted(browser.BROWSERS), default="chromium")
    args = parser.parse_args()
    if args.list:
        print("\n".join(sorted(case for case in CASES if args.browser == "chromium" or case not in CHROMIUM_ONLY)))
        return 0
    os.makedirs(args.work, exist_ok=True)
    try:
        CASES[args.case](args)
    except (Failure, browser.BrowserError) as failure:
        print("FAIL: %s" % failure)
        return 1
    print("%s: passed" % args.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
