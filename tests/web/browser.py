"""Debian's chromium, headless, driven over its DevTools protocol, and Debian's firefox-esr, headed
(on the display that the caller gives it: its headless mode has no WebGL here), driven over WebDriver
BiDi, both behind the same calls; and a local static server for the page: what the web cases
(cases.py) and the web benchmark run the page in."""
import base64
import functools
import gzip
import http.server
import io
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import urllib.parse
import urllib.request

import websocket
from PIL import Image

# Long enough for a loaded machine; a case that passes waits only as long as its condition takes.
DEADLINE_S = 120


def hold_view(page, width, height):
    """Holds the canvas of the page in the directory `page` at `width` x `height` on the screen, which
    is its drawing buffer's size at a ratio of 1, instead of filling the page's main area."""
    index = os.path.join(page, "index.html")
    text = open(index).read().replace("</style>", "#view { flex: none; width: %dpx; height: %dpx; min-height: 0; }"
                                      "\n</style>" % (width, height))
    with open(index, "w") as f:
        f.write(text)


class Server:
    """python3's http.server on 127.0.0.1 and a free port, serving `root`, in a thread of this process.
    A request for the path `drop` gets no answer: its connection is closed."""

    def __init__(self, root, drop=None):
        handler = functools.partial(type("Handler", (QuietHandler,), {"drop": drop}), directory=root)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]

    def close(self):
        """Stops the server: its port then refuses connections, as without a network."""
        if self.httpd:
            self.httpd.shutdown()
            self.httpd.server_close()
            self.httpd = None


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    drop = None

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path == self.drop:
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        super().do_GET()


def gzipped_weight(session, root, leave_out="zeus.bmp"):
    """What the page open in `session` has loaded from `root`, the directory its server serves (the
    document, its scripts, the program, its icon), but `leave_out`: {path: bytes, gzipped at level 9}."""
    urls = session.evaluate("[location.href, ...performance.getEntriesByType('resource').map((e) => e.name),"
                            " ...Array.from(document.querySelectorAll('link[rel~=icon]'), (link) => link.href)]")
    # The icons that the manifest names: the browser fetches them to install the page, not to run it.
    icons = session.evaluate("(async () => { const link = document.querySelector('link[rel=manifest]');"
                             " if (!link) return [];"
                             " const manifest = await (await fetch(link.href)).json();"
                             " return manifest.icons.map((icon) => new URL(icon.src, link.href).href); })()")
    weights = {}
    for url in urls:
        path = urllib.parse.unquote(urllib.parse.urlsplit(url).path).lstrip("/")
        if os.path.basename(path) != leave_out and url not in icons:
            with open(os.path.join(root, path), "rb") as f:
                weights[path] = len(gzip.compress(f.read(), 9, mtime=0))
    return weights


class BrowserError(Exception):
    pass


class Browser:
    """One headless chromium with one page, and the console messages and exceptions it reported."""

    def __init__(self, flags=()):
        self.profile = tempfile.mkdtemp(prefix="corvalune-chromium-")
        command = ["chromium", "--headless", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                   "--no-first-run", "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", "--user-data-dir=" + self.profile, "--remote-debugging-port=0",
                   "--window-size=800,600"] + list(flags)
        if os.geteuid() == 0:
            command.append("--no-sandbox")  # chromium's sandbox refuses to run as root
        self.process = subprocess.Popen(command + ["about:blank"], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + DEADLINE_S
        while not (os.path.exists(port_file) and open(port_file).read().count("\n") >= 1):
            if self.process.poll() is not None:
                raise BrowserError("chromium ended with status %d: %s" % (self.process.returncode,
                                                                          self.process.stderr.read()))
            if time.monotonic() > deadline:
                raise BrowserError("chromium gave no DevTools port")
            time.sleep(0.05)  # polls for the file that chromium writes once it listens
        port = open(port_file).read().split()[0]
        targets = json.load(urllib.request.urlopen("http://127.0.0.1:%s/json/list" % port))
        page = next(t for t in targets if t["type"] == "page")
        # Longer than a wait in the page (wait_for), which answers once it gives up.
        self.socket = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=2 * DEADLINE_S,
                                                  suppress_origin=True)
        self.next_id = 0
        self.console = []  # (level, text)
        self.exceptions = []
        self.loaded = False
        for domain in ("Runtime", "Page", "Log"):
            self.send(domain + ".enable")

    def close(self):
        try:
            self.socket.close()
        finally:
            self.process.kill()
            self.process.wait()
            shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *args):
        self.close()

    def handle_event(self, message):
        method, params = message.get("method"), message.get("params", {})
        if method == "Page.loadEventFired":
            self.loaded = True
        elif method == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params["args"])
            self.console.append((params["type"], text))
        elif method == "Runtime.exceptionThrown":
            details = params["exceptionDetails"]
            self.exceptions.append(details.get("exception", {}).get("description", details["text"]))
        elif method == "Log.entryAdded":
            entry = params["entry"]
            self.console.append((entry["level"], entry["text"]))

    @staticmethod
    def refusal(answer):
        """What went wrong, from the answer to a command, or None."""
        return answer.get("error")

    def send(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if self.refusal(message):
                    raise BrowserError("%s: %s" % (method, self.refusal(message)))
                return message["result"]
            self.handle_event(message)

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page, awaited when it is a promise."""
        result = self.send("Runtime.evaluate", expression=expression, awaitPromise=True, returnByValue=True)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            raise BrowserError("%s: %s" % (expression[:200], details.get("exception", {}).get("description",
                                                                                          details["text"])))
        return result["result"].get("value")

    def wait_for(self, condition, what):
        """Waits, frame by frame in the page, until the JavaScript `condition` holds."""
        held = self.evaluate("""new Promise((resolve) => {
            const end = performance.now() + %d;
            const check = () => {
                if (%s) resolve(true); else if (performance.now() > end) resolve(false);
                else setTimeout(check, 10);
            };
            check();
        })""" % (DEADLINE_S * 1000, condition))
        if not held:
            raise BrowserError("waited in vain for " + what)

    def navigate(self, url, before_load=None):
        """Opens `url`; `before_load` is JavaScript that runs in the page before its own scripts."""
        if before_load:
            self.send("Page.addScriptToEvaluateOnNewDocument", source=before_load)
        self.await_load(lambda: self.send("Page.navigate", url=url))

    def await_load(self, action):
        """Runs `action`, which loads a new document, and waits for its load event, so that what
        follows runs in it."""
        self.loaded = False
        action()
        try:
            while not self.loaded:
                self.handle_event(json.loads(self.socket.recv()))
        except websocket.WebSocketTimeoutException:
            raise BrowserError("no new page loaded")

    def screenshot(self, clip=None):
        params = {"format": "png"}
        if clip:
            params["clip"] = dict(clip, scale=1)
        data = self.send("Page.captureScreenshot", **params)["data"]
        return Image.open(io.BytesIO(base64.b64decode(data))).convert("RGB")

    def mouse(self, kind, x, y, button="left", buttons=1, clicks=1):
        self.send("Input.dispatchMouseEvent", type=kind, x=x, y=y, button=button, buttons=buttons,
                  clickCount=clicks)

    def click(self, x, y):
        self.mouse("mousePressed", x, y)
        self.mouse("mouseReleased", x, y, buttons=0)

    def tap(self, x, y):
        self.send("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
        self.send("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def key(self, key, code, key_code, modifiers=0):
        """A key pressed and released; `modifiers` as DevTools counts them (Shift 8)."""
        for kind in ("rawKeyDown", "keyUp"):
            self.send("Input.dispatchKeyEvent", type=kind, key=key, code=code, windowsVirtualKeyCode=key_code,
                      modifiers=modifiers)

    def set_viewport(self, width, height):
        self.send("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=1, mobile=False)

    def errors(self):
        """Console errors and uncaught exceptions so far."""
        return [text for level, text in self.console if level == "error"] + self.exceptions


# WebDriver's code points of the keys that the cases press, by their names in KeyboardEvent.key.
WEBDRIVER_KEYS = {"Enter": "\ue007", "Escape": "\ue00c", "Tab": "\ue004", "ArrowLeft": "\ue012",
                  "ArrowUp": "\ue013", "ArrowRight": "\ue014", "ArrowDown": "\ue015", "F1": "\ue031"}
WEBDRIVER_BUTTONS = {"left": 0, "middle": 1, "right": 2}


def bidi_value(remote):
    """A WebDriver BiDi remote value as the Python value that chromium's returnByValue would give."""
    kind, value = remote["type"], remote.get("value")
    if kind == "number" and isinstance(value, str):
        return float(value)  # NaN, -0, Infinity, -Infinity
    if kind == "array":
        return [bidi_value(v) for v in value]
    if kind == "object":
        return {k: bidi_value(v) for k, v in value}
    return value


class Firefox(Browser):
    """One firefox-esr window with one page, on the display in DISPLAY, with the calls of Browser."""

    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="corvalune-firefox-")
        # Scroll bars beside the page, as chromium's, rather than over its edges, where a press
        # would reach the scroll bar, not the page.
        with open(os.path.join(self.profile, "user.js"), "w") as prefs:
            prefs.write('user_pref("widget.gtk.overlay-scrollbars.enabled", false);\n')
        log = os.path.join(self.profile, "stderr")
        with open(log, "w") as stderr:
            self.process = subprocess.Popen(["firefox-esr", "--remote-debugging-port=0", "--profile", self.profile,
                                             "--no-remote", "about:blank"], stdout=subprocess.DEVNULL, stderr=stderr,
                                            start_new_session=True)
        deadline = time.monotonic() + DEADLINE_S
        while not (listening := re.search(r"WebDriver BiDi listening on (ws://\S+)", open(log).read())):
            if self.process.poll() is not None:
                raise BrowserError("firefox ended with status %d: %s" % (self.process.returncode, open(log).read()))
            if time.monotonic() > deadline:
                raise BrowserError("firefox gave no WebDriver BiDi address")
            time.sleep(0.05)  # polls for the line that firefox writes once it listens
        self.socket = websocket.create_connection(listening.group(1) + "/session", timeout=DEADLINE_S,
                                                  suppress_origin=True)
        self.next_id = 0
        self.console = []
        self.exceptions = []
        self.send("session.new", capabilities={})
        self.context = self.send("browsingContext.getTree")["contexts"][0]["context"]
        self.send("session.subscribe", events=["log.entryAdded"])
        self.set_viewport(800, 600)

    def close(self):
        try:
            self.socket.close()
        finally:
            os.killpg(self.process.pid, signal.SIGKILL)  # firefox and the content processes it started
            self.process.wait()
            shutil.rmtree(self.profile, ignore_errors=True)

    def handle_event(self, message):
        if message.get("method") == "log.entryAdded":
            entry = message["params"]
            if entry["type"] == "javascript":
                self.exceptions.append(entry["text"])
            else:
                self.console.append((entry["level"], entry["text"]))

    @staticmethod
    def refusal(answer):
        return "%s: %s" % (answer["error"], answer.get("message")) if answer["type"] == "error" else None

    def evaluate(self, expression):
        result = self.send("script.evaluate", expression=expression, target={"context": self.context},
                           awaitPromise=True, resultOwnership="none")
        if result["type"] == "exception":
            raise BrowserError("%s: %s" % (expression[:200], result["exceptionDetails"]["text"]))
        return bidi_value(result["result"])

    def navigate(self, url, before_load=None):
        if before_load:
            self.send("script.addPreloadScript", functionDeclaration="() => {\n%s\n}" % before_load)
        self.send("browsingContext.navigate", context=self.context, url=url, wait="complete")

    def screenshot(self, clip=None):
        params = {"context": self.context}
        if clip:
            params["clip"] = {"type": "box", "x": clip["x"], "y": clip["y"], "width": clip["width"],
                              "height": clip["height"]}
        data = self.send("browsingContext.captureScreenshot", **params)["data"]
        return Image.open(io.BytesIO(base64.b64decode(data))).convert("RGB")

    def act(self, source, actions):
        self.send("input.performActions", context=self.context, actions=[dict(source, actions=actions)])

    def mouse(self, kind, x, y, button="left", buttons=1, clicks=1):
        actions = [{"type": "pointerMove", "x": round(x), "y": round(y)}]
        if kind != "mouseMoved":
            actions.append({"type": "pointerDown" if kind == "mousePressed" else "pointerUp",
                            "button": WEBDRIVER_BUTTONS[button]})
        self.act({"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}}, actions)

    def tap(self, x, y):
        self.act({"type": "pointer", "id": "finger", "parameters": {"pointerType": "touch"}},
                 [{"type": "pointerMove", "x": round(x), "y": round(y)}, {"type": "pointerDown", "button": 0},
                  {"type": "pointerUp", "button": 0}])

    def key(self, key, code, key_code):
        value = WEBDRIVER_KEYS.get(key, key)
        self.act({"type": "key", "id": "keyboard"}, [{"type": "keyDown", "value": value},
                                                      {"type": "keyUp", "value": value}])

    def set_viewport(self, width, height):
        self.send("browsingContext.setViewport", context=self.context, viewport={"width": width, "height": height},
                  devicePixelRatio=1)


BROWSERS = {"chromium": Browser, "firefox": Firefox}
