"""The web page against the desktop program on the same machine: frames per second at the default
size (300x300), paced (the browser's requestAnimationFrame; the desktop's display refresh under
Xvfb) and unpaced (the page's passes run back to back, each frame read back by one pixel so that it
is finished before the next, but not presented; the desktop with vblank_mode=0, each frame swapped),
and the time from navigation (the desktop: exec) to the end of the first frame, each printed with
the ratio web / desktop; and the page's download, gzipped, but its picture. Then the page's unpaced
frames against those of the least WebGL page that draws the same cube (web_minimal_cube.html): the
two side by side in one document, their passes run in turns of a few frames, so that a machine
whose load changes slows both alike. The page's view is held at 300x300 (it fills the page's main area
otherwise), and the bench ends, saying so, unless the page's drawing buffer, the minimal page's and
the desktop's window are all that size.

web_bench.py BENCH_BUILD_DIR PAGE_DIR [ROUNDS]"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import browser  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
WITH_XVFB = os.path.join(HERE, "..", "testing", "with_xvfb")
UNPACED_FRAMES = 2000
PACED_FRAMES = 300
SIZE = (300, 300)  # the desktop program's default window, and the minimal page's canvas
MINIMAL_ROUNDS, MINIMAL_FRAMES, TURN_FRAMES = 9, 2000, 50
# The page and the minimal page in two frames of one document.
SIDE_BY_SIDE = """<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>Side by side</title></head>
<body style="margin: 0"><iframe src="page/index.html" width="400" height="460"></iframe><iframe
src="page/minimal.html" width="400" height="460"></iframe></body></html>"""
# Seconds that each frame's passes take, in turns.
IN_TURNS = """(() => {
  const [page, minimal] = Array.from(document.querySelectorAll('iframe'), (frame) => frame.contentWindow);
  page.runPasses(10), minimal.runPasses(10);
  const seconds = [0, 0];
  for (let turn = 0; turn < %d; ++turn) {
    seconds[0] += page.runPasses(%d);
    seconds[1] += minimal.runPasses(%d);
  }
  return seconds;
})()""" % (MINIMAL_FRAMES // TURN_FRAMES, TURN_FRAMES, TURN_FRAMES)

# Counts the page's passes and times the first; with `window.holdFrames` set before the page's
# scripts run, the passes are held for runPasses, which runs them back to back.
PROBE = r"""
(() => {
  const request = window.requestAnimationFrame.bind(window);
  const held = [];
  window.passes = 0;
  window.firstFrameMs = null;
  // The page's WebGL context, whoever makes it.
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (...args) {
    const context = getContext.apply(this, args);
    if (context) window.probedContext = context;
    return context;
  };
  window.requestAnimationFrame = (callback) => {
    const pass = (time) => {
      callback(time);
      if (++window.passes === 1) window.firstFrameMs = performance.now();
    };
    return window.holdFrames ? held.push(pass) : request(pass);
  };
  window.heldPasses = () => held.length;
  window.runPasses = (count) => {
    const start = performance.now();
    const pixel = new Uint8Array(4);
    for (let i = 0; i < count; ++i) {
      held.splice(0).forEach((pass) => pass(performance.now()));
      // The frame finished before the next begins, as the desktop's swap makes it.
      probedContext.readPixels(0, 0, 1, 1, probedContext.RGBA, probedContext.UNSIGNED_BYTE, pixel);
    }
    return (performance.now() - start) / 1000;
  };
})();
"""


def desktop(program, probe, **environment):
    """One line of the frame probe's answer for a run of the desktop program under Xvfb."""
    with tempfile.TemporaryDirectory() as scratch:
        answer = os.path.join(scratch, "answer")
        # Paced unless the run asks for vblank_mode=0.
        env = {name: value for name, value in os.environ.items() if name != "vblank_mode"}
        env.update(LD_PRELOAD=probe, CORVALUNE_PROBE_OUT=answer, MESA_DEBUG="silent")
        env.update({name: str(value) for name, value in environment.items()})
        if "CORVALUNE_PROBE_START_NS" in environment:
            env["CORVALUNE_PROBE_START_NS"] = str(time.monotonic_ns())  # CLOCK_MONOTONIC, as the probe's
        subprocess.run([WITH_XVFB, program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=300)
        return open(answer).read().split()


def same_size(what, size):
    """Ends the bench unless `size` (width, height) is SIZE: its figures would compare unlike frames."""
    if tuple(size) != SIZE:
        sys.exit("web_bench.py: %s is %s, not %dx%d like the others: the frames would not compare"
                 % (what, "x".join(map(str, size)), *SIZE))


# The drawing buffer of the WebGL context that a window's page made.
BUFFER = "[%s.probedContext.drawingBufferWidth, %s.probedContext.drawingBufferHeight]"


def web_first_frame_ms(session, url):
    session.send("Network.setCacheDisabled", cacheDisabled=True)
    session.navigate(url)
    session.wait_for("window.firstFrameMs !== null", "the first frame")
    same_size("the page's drawing buffer after its first frame", session.evaluate(BUFFER % ("window", "window")))
    return session.evaluate("window.firstFrameMs")


def held_seconds(session, url, frames):
    """Seconds that `frames` passes of the page at `url` take back to back, after ten to warm up."""
    session.navigate(url)
    session.wait_for("window.probedContext && window.heldPasses && heldPasses() > 0", "the held page")
    session.evaluate("runPasses(10)")
    same_size("the page's drawing buffer", session.evaluate(BUFFER % ("window", "window")))
    return session.evaluate("runPasses(%d)" % frames)


def main():
    build, page = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    program, probe = os.path.join(build, "corvalune"), os.path.join(build, "libframe_probe.so")
    # The page and, beside it, the minimal page with the page's own picture.
    site = tempfile.mkdtemp(prefix="web-bench-")
    shutil.copytree(page, os.path.join(site, "page"))
    browser.hold_view(os.path.join(site, "page"), *SIZE)
    # The download weighed as built, not as held.
    os.mkdir(os.path.join(site, "as_built"))
    os.symlink(os.path.abspath(page), os.path.join(site, "as_built", "page"))
    shutil.copy(os.path.join(HERE, "web_minimal_cube.html"), os.path.join(site, "page", "minimal.html"))
    server = browser.Server(site)
    with open(os.path.join(site, "side_by_side.html"), "w") as f:
        f.write(SIDE_BY_SIDE)
    url = server.url + "page/index.html"
    minimal_rates = []
    same_size("the desktop program's window", [int(side) for side in desktop(program, probe, CORVALUNE_PROBE_SIZE=1)])
    with browser.Browser() as session:
        session.send("Network.enable")
        session.send("Page.addScriptToEvaluateOnNewDocument", source=PROBE)
        firsts_web, firsts_desktop = [], []
        for _ in range(rounds):
            firsts_web.append(web_first_frame_ms(session, url))
            firsts_desktop.append(float(desktop(program, probe, CORVALUNE_PROBE_START_NS=1)[0]))
        weights = browser.gzipped_weight(session, os.path.join(site, "as_built"))

        session.evaluate("window.passes = 0, true")
        session.wait_for("window.passes >= %d" % PACED_FRAMES, "the paced frames")
        paced_web = session.evaluate("new Promise((resolve) => { const start = performance.now(), from = passes;"
                                     " const check = () => passes - from >= %d ? resolve((passes - from) * 1000 /"
                                     " (performance.now() - start)) : setTimeout(check, 5); check(); })"
                                     % PACED_FRAMES)

        session.send("Page.addScriptToEvaluateOnNewDocument", source="window.holdFrames = true;")
        unpaced_web = UNPACED_FRAMES / held_seconds(session, url, UNPACED_FRAMES)
        minimal_ratios = []
        for _ in range(MINIMAL_ROUNDS):
            session.navigate(server.url + "side_by_side.html")
            session.wait_for("Array.from(document.querySelectorAll('iframe')).every((frame) =>"
                             " frame.contentWindow.heldPasses && frame.contentWindow.heldPasses() > 0)",
                             "the two held pages")
            for name, frame in (("the page's", 0), ("the minimal page's", 1)):
                window = "document.querySelectorAll('iframe')[%d].contentWindow" % frame
                same_size(name + " drawing buffer side by side", session.evaluate(BUFFER % (window, window)))
            rates = [MINIMAL_FRAMES / seconds for seconds in session.evaluate(IN_TURNS)]
            minimal_ratios.append(rates[0] / rates[1])
            minimal_rates.append(rates)
    server.close()

    unpaced = desktop(program, probe, CORVALUNE_PROBE_FRAMES=UNPACED_FRAMES, vblank_mode=0)
    paced = desktop(program, probe, CORVALUNE_PROBE_FRAMES=PACED_FRAMES)
    unpaced_desktop = float(unpaced[0]) / float(unpaced[1])
    paced_desktop = float(paced[0]) / float(paced[1])
    first_web, first_desktop = statistics.median(firsts_web), statistics.median(firsts_desktop)

    print("The web page (headless chromium, SwiftShader WebGL) against the desktop program (Xvfb, Mesa),")
    print("300x300; unpaced web frames are finished but not presented; first frame: median of %d rounds," % rounds)
    print("the page fetched anew each time")
    print("%-40s %12s %12s %8s" % ("", "web", "desktop", "ratio"))
    print("%-40s %12.1f %12.1f %8.2f" % ("frames/s, paced", paced_web, paced_desktop, paced_web / paced_desktop))
    print("%-40s %12.1f %12.1f %8.2f" % ("frames/s, unpaced", unpaced_web, unpaced_desktop,
                                         unpaced_web / unpaced_desktop))
    print("%-40s %12.1f %12.1f %8.2f" % ("ms to the first frame (navigation, exec)", first_web, first_desktop,
                                         first_web / first_desktop))
    print()
    print("Unpaced frames/s against the least WebGL page drawing the same cube, side by side, %d frames"
          % MINIMAL_FRAMES)
    print("each in turns of %d, in each of %d rounds; ratio = median of the rounds' ratios"
          % (TURN_FRAMES, MINIMAL_ROUNDS))
    print("%-40s %12s %12s %8s" % ("", "page", "minimal", "ratio"))
    print("%-40s %12.1f %12.1f %8.2f" % ("frames/s, unpaced", statistics.median(r[0] for r in minimal_rates),
                                         statistics.median(r[1] for r in minimal_rates),
                                         statistics.median(minimal_ratios)))
    shutil.rmtree(site, ignore_errors=True)
    print()
    print("The page's download but zeus.bmp, gzipped (level 9), bytes:")
    for path, weight in sorted(weights.items(), key=lambda item: -item[1]):
        print("  %-38s %12d" % (path, weight))
    print("  %-38s %12d" % ("all", sum(weights.values())))


if __name__ == "__main__":
    main()
