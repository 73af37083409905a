"""Drives Debian's Chromium, headless, through its DevTools protocol, as the web tests and the web
benchmark use it: a browser of its own (a fresh profile in a temporary folder), one page, its
input, its accessibility tree and screenshots; and Tresomat's page served from a folder on this
machine by packaging/web/serve.py.

Every wait is for a condition (an element, a text, a frame drawn), checked in the page at each
animation frame, up to a generous limit for a busy machine; none is for a fixed time."""

import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

import websocket

SERVE = os.path.join(os.path.dirname(__file__), "..", "..", "packaging", "web", "serve.py")
TIMEOUT = 90.0  # s; a page's first start compiles 15 MB of WebAssembly, slow on a busy machine
# The protocol's answers are waited for longer, so that a wait in the page ends by its own limit.
ANSWER_TIMEOUT = TIMEOUT + 30
# Screens used with a finger, in the page's pixels: two phones and a tablet, upright.
PHONES = [{"width": 360, "height": 740, "deviceScaleFactor": 3, "mobile": True},
          {"width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True},
          {"width": 768, "height": 1024, "deviceScaleFactor": 2, "mobile": True}]

# Helpers in the page. Qt draws each window as an element ".qt-window" in the open shadow root
# below the page's screen container, with its caption in ".window-name", its picture in a canvas,
# and the elements that mirror its controls for screen readers in ".qt-window-a11y-container".
PAGE_HELPERS = r"""
window.tresomatTest = {
    root() {
        const host = document.getElementById("qt-shadow-container");
        return host ? host.shadowRoot : null;
    },
    windows() {
        const root = this.root();
        if (!root) return [];
        return [...root.querySelectorAll(".qt-window")].map((element) => {
            const name = element.querySelector(".window-name");
            const canvas = element.querySelector("canvas");
            const box = (e) => { const r = e.getBoundingClientRect();
                                 return [r.x, r.y, r.width, r.height]; };
            // Qt numbers its windows in the order it makes them: "qt-window-N".
            return {title: name ? name.textContent : "", number: +element.id.split("-").pop(),
                    frame: box(element),
                    client: canvas ? box(canvas) : null,
                    shown: element.style.display !== "none",
                    // Qt's web platform marks every window but the active one.
                    active: !element.classList.contains("inactive")};
        });
    },
    // The live region's texts and the message boxes that open, in the order that the page met
    // them: recorded from the start, for the order of what a screen reader hears.
    log: [],
    // A box is open while the mirror shows it: an alert dialog not hidden from screen readers.
    isOpenBox(element) {
        return element.getAttribute("role") === "alertdialog"
            && element.getAttribute("aria-hidden") !== "true";
    },
    watch() {
        const record = (kind, text) => this.log.push({kind, text, time: performance.now()});
        const open = new WeakSet();
        const observe = (node) => new MutationObserver((mutations) => {
            for (const mutation of mutations) {
                const target = mutation.target.nodeType === 1 ? mutation.target
                                                               : mutation.target.parentElement;
                if (!target || !target.classList)
                    continue;
                if (target.classList.contains("announcements"))
                    record("announcement", target.textContent);
                // Each opening of a box once, however many of its attributes change, whether
                // an element turns into an open box or one is added.
                for (const element of [target, ...mutation.addedNodes]) {
                    if (element.nodeType !== 1)
                        continue;
                    if (this.isOpenBox(element) && !open.has(element)) {
                        open.add(element);
                        record("dialog", element.getAttribute("aria-label"));
                    } else if (!this.isOpenBox(element)) {
                        open.delete(element);
                    }
                }
            }
        }).observe(node, {subtree: true, childList: true, characterData: true, attributes: true,
                          attributeFilter: ["role", "aria-hidden"]});
        observe(document);
        const waitForRoot = () => this.root() ? observe(this.root())
                                              : requestAnimationFrame(waitForRoot);
        waitForRoot();
    },
};
window.tresomatTest.watch();
"""


class Page:
    """One page of a headless Chromium of its own, spoken to through the DevTools protocol."""

    def __init__(self, wasm=True, accept_language="de-DE,de", device=None):
        self.profile = tempfile.mkdtemp(prefix="tresomat-chromium-")
        arguments = [
            "chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
            "--no-first-run", "--disable-background-networking", "--disable-component-update",
            "--disable-sync", f"--user-data-dir={self.profile}", "--remote-debugging-port=0",
            # WebGL, which Qt's platform draws through, from SwiftShader: there is no GPU.
            "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
            "--window-size=800,600", "about:blank"]
        self.process = subprocess.Popen(arguments, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        text=True)
        self._events = []
        self._next_id = 0
        try:
            port = self._devtools_port()
            self.socket = websocket.create_connection(self._page_socket(port),
                                                      suppress_origin=True,
                                                      timeout=ANSWER_TIMEOUT)
            self.call("Page.enable")
            self.call("Runtime.enable")
            self.call("Accessibility.enable")
            self.call("Emulation.setFocusEmulationEnabled", enabled=True)
            # navigator.languages, from which Qt takes the locale: the Accept-Language that
            # Chromium is told to send.
            user_agent = self.evaluate("navigator.userAgent")
            self.call("Emulation.setUserAgentOverride", userAgent=user_agent,
                      acceptLanguage=accept_language)
            if device:
                self.call("Emulation.setDeviceMetricsOverride", **device)
                # A phone's or a tablet's touch screen; a desktop's screen of a higher density
                # (a Mac's) keeps its mouse.
                self.call("Emulation.setTouchEmulationEnabled", enabled=device["mobile"])
            if not wasm:
                # A browser without WebAssembly, as its pages see it: no such object, from before
                # the page's own scripts run (V8's flag --noexpose_wasm leaves it in Chromium's
                # pages).
                self.call("Page.addScriptToEvaluateOnNewDocument",
                          source="delete globalThis.WebAssembly;")
            self.call("Page.addScriptToEvaluateOnNewDocument", source=PAGE_HELPERS)
        except BaseException:
            self.close()
            raise

    def _devtools_port(self):
        found = {}

        def read():
            for line in self.process.stderr:
                if "DevTools listening on ws://" in line and "port" not in found:
                    found["port"] = int(line.split("ws://")[1].split("/")[0].rsplit(":", 1)[1])
                    ready.set()
            ready.set()

        ready = threading.Event()
        self._reader = threading.Thread(target=read, daemon=True)
        self._reader.start()
        if not ready.wait(TIMEOUT) or "port" not in found:
            raise RuntimeError("Chromium did not open its DevTools port")
        return found["port"]

    @staticmethod
    def _page_socket(port):
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=30) as answer:
            targets = json.load(answer)
        return next(t["webSocketDebuggerUrl"] for t in targets if t["type"] == "page")

    def close(self):
        if getattr(self, "socket", None):
            self.socket.close()
        self.process.terminate()
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        # Chromium's messages read to their end before they are closed.
        if getattr(self, "_reader", None):
            self._reader.join(timeout=30)
        self.process.stderr.close()
        shutil.rmtree(self.profile, ignore_errors=True)

    # The protocol

    def call(self, method, **params):
        """Sends a command and returns its result; events that come meanwhile are kept."""
        self._next_id += 1
        number = self._next_id
        self.socket.send(json.dumps({"id": number, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == number:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})
            if "method" in message:
                self._events.append(message)

    def wait_event(self, method, timeout=TIMEOUT):
        """The first event of this kind not yet taken, waiting for it if none has come."""
        deadline = time.monotonic() + timeout
        while True:
            for index, event in enumerate(self._events):
                if event["method"] == method:
                    del self._events[index]
                    return event["params"]
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"no {method}")
            self.socket.settimeout(left)
            try:
                message = json.loads(self.socket.recv())
            finally:
                self.socket.settimeout(ANSWER_TIMEOUT)
            if "method" in message:
                self._events.append(message)

    def evaluate(self, expression, wait=True):
        """The value of a JavaScript expression in the page; a promise is waited for."""
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=wait)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, condition, what, timeout=TIMEOUT):
        """Waits until the JavaScript expression gives a true value, checked at each animation
        frame, and returns that value."""
        expression = f"""new Promise((resolve) => {{
            const deadline = performance.now() + {timeout * 1000};
            const check = () => {{
                let value = null;
                try {{ value = ({condition}); }} catch (error) {{ value = null; }}
                if (value || performance.now() > deadline) resolve(value || null);
                else requestAnimationFrame(check);
            }};
            check();
        }})"""
        value = self.evaluate(expression)
        if not value:
            raise TimeoutError(f"no {what} after {timeout} s")
        return value

    def wait_for_python(self, check, what, timeout=TIMEOUT):
        """Waits until check() gives a true value, asked again after each frame the page
        draws, and returns that value."""
        deadline = time.monotonic() + timeout
        while True:
            value = check()
            if value:
                return value
            if time.monotonic() > deadline:
                raise TimeoutError(f"no {what} after {timeout} s")
            self.evaluate("new Promise((resolve) => requestAnimationFrame(() => resolve(true)))")

    # What a user does

    def open(self, address):
        self.call("Page.navigate", url=address)
        self.wait_event("Page.loadEventFired")

    def reload(self):
        self.call("Page.reload", ignoreCache=False)
        self.wait_event("Page.loadEventFired")

    KEYS = {
        "Tab": ("Tab", "Tab", 9, ""),
        "Return": ("Enter", "Enter", 13, "\r"),
        "space": (" ", "Space", 32, " "),
        "Escape": ("Escape", "Escape", 27, ""),
    }

    def key(self, *names, shift=False):
        """Presses and releases each named key (Tab, Return, space, Escape)."""
        for name in names:
            key, code, number, text = self.KEYS[name]
            modifiers = 8 if shift else 0
            self.call("Input.dispatchKeyEvent", type="keyDown" if text else "rawKeyDown",
                      key=key, code=code, windowsVirtualKeyCode=number, text=text,
                      modifiers=modifiers)
            self.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code,
                      windowsVirtualKeyCode=number, modifiers=modifiers)

    def at_once(self, *keys):
        """Sends the keys as a browser gets keys queued by a fast typist: every event sent
        before any is answered. Each key is a name of KEYS or one character."""
        messages = []
        for name in keys:
            if name in self.KEYS:
                key, code, number, text = self.KEYS[name]
            else:
                key, code, number, text = self._character(name)
            messages.append({"type": "keyDown" if text else "rawKeyDown", "key": key,
                             "code": code, "windowsVirtualKeyCode": number, "text": text})
            messages.append({"type": "keyUp", "key": key, "code": code,
                             "windowsVirtualKeyCode": number})
        numbers = []
        for params in messages:
            self._next_id += 1
            numbers.append(self._next_id)
            self.socket.send(json.dumps({"id": self._next_id, "method": "Input.dispatchKeyEvent",
                                         "params": params}))
        waiting = set(numbers)
        while waiting:
            message = json.loads(self.socket.recv())
            if message.get("id") in waiting:
                if "error" in message:
                    raise RuntimeError(f"Input.dispatchKeyEvent: {message['error']}")
                waiting.discard(message["id"])
            elif "method" in message:
                self._events.append(message)

    @staticmethod
    def _character(character):
        if character.isdigit():
            return character, f"Digit{character}", ord(character), character
        if character == ",":
            return character, "Comma", 188, character
        if character == ".":
            return character, "Period", 190, character
        return character, "", 0, character

    def type_text(self, text):
        """Types each character as a key of the keyboard."""
        for character in text:
            _, code, number, _ = self._character(character)
            self.call("Input.dispatchKeyEvent", type="keyDown", key=character, code=code,
                      windowsVirtualKeyCode=number, text=character)
            self.call("Input.dispatchKeyEvent", type="keyUp", key=character, code=code,
                      windowsVirtualKeyCode=number)

    def turn(self, device):
        """Turns the phone: its screen on its side, as the browser then tells the page."""
        turned = dict(device, width=device["height"], height=device["width"],
                      screenOrientation={"type": "landscapePrimary", "angle": 90})
        self.call("Emulation.setDeviceMetricsOverride", **turned)
        return turned

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left",
                      clickCount=1)

    # What a user sees and a screen reader reads

    def windows(self):
        return self.evaluate("window.tresomatTest.windows()")

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as file:
            file.write(base64.b64decode(data))

    def accessibility_tree(self):
        """The page's accessibility tree as a screen reader gets it: (role, name, value,
        properties) of every node that is not ignored."""
        nodes = self.call("Accessibility.getFullAXTree")["nodes"]
        tree = []
        for node in nodes:
            if node.get("ignored"):
                continue
            value = lambda field: (node.get(field) or {}).get("value")
            properties = {p["name"]: p["value"].get("value") for p in node.get("properties", [])}
            tree.append((value("role"), value("name"), value("value"), properties))
        return tree


class Server:
    """The page's folder served on loopback, as run-web.sh serves it."""

    def __init__(self, folder):
        self.process = subprocess.Popen([sys.executable, "-B", SERVE, folder],
                                        stdout=subprocess.PIPE, text=True)
        self.address = self.process.stdout.readline().strip()
        if not self.address.startswith("http://"):
            self.stop()
            raise RuntimeError("the server did not start")

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=30)
        self.process.stdout.close()
