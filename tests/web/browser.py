"""Debian's chromium, headless, driven over its DevTools protocol, and a local static server for the
page: what the web cases (cases.py) and the web benchmark run the page in."""
import base64
import functools
import http.server
import io
import json
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import urllib.request

import websocket
from PIL import Image

# Long enough for a loaded machine; a case that passes waits only as long as its condition takes.
DEADLINE_S = 120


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

    def send(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise BrowserError("%s: %s" % (method, message["error"]))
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

    def errors(self):
        """Console errors and uncaught exceptions so far."""
        return [text for level, text in self.console if level == "error"] + self.exceptions
