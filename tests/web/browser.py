"""Drives a browser of its own (a fresh profile in a temporary folder), as the web tests and the
web benchmark use it: one page, its input, screenshots and what the engine's protocol gives
besides; and Tresomat's page served from a folder on this machine by packaging/web/serve.py.

Three engines, each through its own protocol and the same methods (class Page): Debian's
Chromium, headless, through its DevTools protocol; Firefox ESR, headless, through WebDriver BiDi,
which it speaks itself; and WebKitGTK's MiniBrowser, on an X server of its own (Xvfb), through
WebKitWebDriver and the W3C WebDriver protocol. What an engine's protocol cannot do is named in
its LACKS, so that a check that needs it says so instead of passing unseen.

Every wait is for a condition (an element, a text, a frame drawn), checked in the page at each
animation frame, up to a generous limit for a busy machine; none is for a fixed time."""

import base64
import glob
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

import websocket

from desktop import stop

SERVE = os.path.join(os.path.dirname(__file__), "..", "..", "packaging", "web", "serve.py")
TIMEOUT = 90.0  # s; a page's first start compiles 15 MB of WebAssembly, slow on a busy machine
# The protocol's answers are waited for longer, so that a wait in the page ends by its own limit.
ANSWER_TIMEOUT = TIMEOUT + 30
# Screens used with a finger, in the page's pixels: two phones and a tablet, upright.
PHONES = [{"width": 360, "height": 740, "deviceScaleFactor": 3, "mobile": True},
          {"width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True},
          {"width": 768, "height": 1024, "deviceScaleFactor": 2, "mobile": True}]
PHONE = PHONES[0]
DESKTOP = (800, 600)  # the page's viewport in CSS pixels, in every engine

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
    // The element that has the keys: Qt's input field, which the page puts into the window's
    // mirror, in the shadow root.
    keys() {
        let element = document.activeElement;
        while (element && element.shadowRoot && element.shadowRoot.activeElement)
            element = element.shadowRoot.activeElement;
        return element;
    },
    // The control that a screen reader is told has the focus: the element of the mirror that
    // the element with the keys points at (aria-activedescendant), and its name.
    focusTarget() {
        const keys = this.keys();
        if (!keys) return null;
        const id = keys.getAttribute("aria-activedescendant");
        return keys.ariaActiveDescendantElement
            || (id && keys.getRootNode().getElementById(id)) || keys;
    },
    focused() {
        const control = this.focusTarget();
        return control && (control.getAttribute("aria-label") || control.textContent);
    },
    // What went wrong in the page that nothing caught, as the program's WebAssembly trapping
    // ("RuntimeError: unreachable"): every wait ends at once with it.
    errors: [],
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
window.addEventListener("error",
                        (event) => tresomatTest.errors.push(String(event.error || event.message)));
window.addEventListener("unhandledrejection",
                        (event) => tresomatTest.errors.push(String(event.reason)));
"""
# Qt's screen in the page, below which the window's controls are.
SCREEN = "tresomatTest.root()"
# The page's errors, for a wait: null while there are none.
PAGE_FAILED = "(window.tresomatTest && tresomatTest.errors.length ? tresomatTest.errors : null)"


class PageFailed(AssertionError):
    """The page met an error that nothing caught while a check waited for something."""

    def __init__(self, what, errors):
        super().__init__(f"the page failed while waiting for {what}: " + "; ".join(errors))


class PageFrozen(AssertionError):
    """The page gave the protocol no answer in time: its script runs on and never hands the page
    back to the browser (as the program does where it loops for a box that cannot wait)."""


class Page:
    """One page of a browser of its own. An engine's class gives evaluate(), open(), reload(),
    the keys and clicks, screenshot() and close(); the waits are the same in every engine."""

    ENGINE = None
    # What the engine's protocol cannot do: {what: why}.
    LACKS = {}
    # What the page no longer answered, once it has stopped answering: every later call fails at
    # once, instead of waiting for the protocol's limit again.
    frozen = None

    def _answering(self):
        if self.frozen:
            raise PageFrozen(f"the page stopped answering earlier: no answer to {self.frozen}")

    def _unanswered(self, what):
        self.frozen = f"{what} within {ANSWER_TIMEOUT:.0f} s"
        raise PageFrozen(f"the page gave no answer to {self.frozen}: its script runs on")

    def lacks(self, what):
        """Why the engine cannot do what, or None if it can."""
        return self.LACKS.get(what)

    @classmethod
    def crashed(cls):
        """How many of the engine's processes have crashed, as far as it tells."""
        return 0

    def not_checked(self, what):
        """Says, in the test's output, that the check of what does not run in this engine."""
        print(f"\n  {self.ENGINE}: {what} not checked: {self.lacks(what)}", file=sys.stderr)

    def wait_for(self, condition, what, timeout=TIMEOUT):
        """Waits until the JavaScript expression gives a true value, checked at each animation
        frame, and returns that value; fails at once if the page meets an error meanwhile."""
        expression = f"""new Promise((resolve) => {{
            const deadline = performance.now() + {timeout * 1000};
            const check = () => {{
                let value = null;
                try {{ value = ({condition}); }} catch (error) {{ value = null; }}
                const failed = {PAGE_FAILED};
                if (failed) resolve({{pageFailed: failed}});
                else if (value || performance.now() > deadline) resolve({{value: value || null}});
                else requestAnimationFrame(check);
            }};
            check();
        }})"""
        answer = self.evaluate(expression)
        if "pageFailed" in answer:
            raise PageFailed(what, answer["pageFailed"])
        if not answer["value"]:
            raise TimeoutError(f"no {what} after {timeout} s")
        return answer["value"]

    def wait_for_python(self, check, what, timeout=TIMEOUT):
        """Waits until check() gives a true value, asked again after each frame the page
        draws, and returns that value; fails at once if the page meets an error meanwhile."""
        deadline = time.monotonic() + timeout
        while True:
            value = check()
            if value:
                return value
            if time.monotonic() > deadline:
                raise TimeoutError(f"no {what} after {timeout} s")
            failed = self.evaluate(
                f"new Promise((resolve) => requestAnimationFrame(() => resolve({PAGE_FAILED})))")
            if failed:
                raise PageFailed(what, failed)

    def windows(self):
        return self.evaluate("window.tresomatTest.windows()")

    def screenshot(self, path):
        """What the page's viewport shows, as a PNG file, one pixel to a CSS pixel."""
        with open(path, "wb") as file:
            file.write(base64.b64decode(self._screenshot()))

    def accessibility_tree(self):
        raise NotImplementedError(self.lacks("the whole accessibility tree"))

    def accessible(self, role, name, within=SCREEN):
        """The values of the elements below within (a JavaScript expression; the window's
        controls, on the page's screen, unless given) that the browser gives this role and
        accessible name, as it computes them for a screen reader (an element's value, or its
        text where it has none, as a text box of the page's own)."""
        raise NotImplementedError

    def installability_errors(self):
        raise NotImplementedError(self.lacks("installability"))

    def _end(self):
        """Ends a browser of one process with its messages on a pipe read by self._reader (if
        it still runs), reads its messages to their end, and removes its profile."""
        stop(self.process, timeout=30)
        if getattr(self, "_reader", None):
            self._reader.join(timeout=30)
        self.process.stderr.close()
        shutil.rmtree(self.profile, ignore_errors=True)

    def set_screen(self, device):
        raise NotImplementedError(self.lacks("a screen that turns"))


class ChromiumPage(Page):
    """One page of a headless Chromium of its own, spoken to through the DevTools protocol."""

    ENGINE = "chromium"

    def __init__(self, wasm=True, accept_language="de-DE,de", device=None):
        self.profile = tempfile.mkdtemp(prefix="tresomat-chromium-")
        arguments = [
            "chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
            "--no-first-run", "--disable-background-networking", "--disable-component-update",
            "--disable-sync", f"--user-data-dir={self.profile}", "--remote-debugging-port=0",
            # WebGL, which Qt's platform draws through, from SwiftShader: there is no GPU.
            "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
            f"--window-size={DESKTOP[0]},{DESKTOP[1]}", "about:blank"]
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
        self._end()

    # The protocol

    def call(self, method, session=None, **params):
        """Sends a command, to the page or to a target attached to it (its session), and
        returns its result; what comes meanwhile goes to received()."""
        self._answering()
        number = self.send(method, session, **params)
        while True:
            message = self._receive(method)
            if message.get("id") == number:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})
            self.received(message)

    def send(self, method, session=None, **params):
        """Sends a command without waiting for its answer, and returns its number."""
        self._next_id += 1
        command = {"id": self._next_id, "method": method, "params": params}
        if session:
            command["sessionId"] = session
        self.socket.send(json.dumps(command))
        return self._next_id

    def received(self, message):
        """Takes a message that came while another was waited for: an event is kept."""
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
            self.received(message)

    def evaluate(self, expression, wait=True):
        """The value of a JavaScript expression in the page; a promise is waited for."""
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=wait)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    # What a user does

    def _receive(self, method):
        try:
            return json.loads(self.socket.recv())
        except websocket.WebSocketTimeoutException:
            self._unanswered(method)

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
        "End": ("End", "End", 35, ""),
        "BackSpace": ("Backspace", "Backspace", 8, ""),
        "Delete": ("Delete", "Delete", 46, ""),
        "Home": ("Home", "Home", 36, ""),
        "Down": ("ArrowDown", "ArrowDown", 40, ""),
    }
    CONTROL = 2  # the protocol's modifier bit

    def key(self, *names, shift=False):
        """Presses and releases each named key (Tab, Return, space, Escape, BackSpace, Delete,
        Home, Down)."""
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
        before any is answered. Each key is a name of KEYS, one character, or ctrl+ and a
        letter (a shortcut, as ctrl+v)."""
        messages = []
        for name in keys:
            modifiers = 0
            if name.startswith("ctrl+"):
                letter = name.removeprefix("ctrl+")
                key, code, number, text = letter, f"Key{letter.upper()}", ord(letter.upper()), ""
                modifiers = self.CONTROL
            elif name in self.KEYS:
                key, code, number, text = self.KEYS[name]
            else:
                key, code, number, text = self._character(name)
            messages.append({"type": "keyDown" if text else "rawKeyDown", "key": key,
                             "code": code, "windowsVirtualKeyCode": number, "text": text,
                             "modifiers": modifiers})
            messages.append({"type": "keyUp", "key": key, "code": code,
                             "windowsVirtualKeyCode": number, "modifiers": modifiers})
        numbers = []
        for params in messages:
            self._next_id += 1
            numbers.append(self._next_id)
            self.socket.send(json.dumps({"id": self._next_id, "method": "Input.dispatchKeyEvent",
                                         "params": params}))
        waiting = set(numbers)
        while waiting:
            message = self._receive("Input.dispatchKeyEvent")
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

    def set_screen(self, device):
        """Changes the screen the page is on, as when a phone turns; the browser then tells
        the page."""
        self.call("Emulation.setDeviceMetricsOverride", **device)

    def click(self, x, y, button="left"):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button=button,
                      clickCount=1)

    def tap(self, x, y):
        """A finger put on the screen there and lifted (the page's device takes touch)."""
        self.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
        self.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    # What a user sees and a screen reader reads

    def _screenshot(self):
        return self.call("Page.captureScreenshot", format="png")["data"]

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

    def accessible(self, role, name, within=SCREEN):
        # Looked for in the whole tree: what the checks ask for is in one part of the page only.
        return [value for r, n, value, _ in self.accessibility_tree() if (r, n) == (role, name)]

    def installability_errors(self):
        return self.call("Page.getInstallabilityErrors")["installabilityErrors"]


# The keys as the W3C WebDriver protocols name them, classic and BiDi alike.
WEBDRIVER_KEYS = {"Tab": "\ue004", "Return": "\ue007", "space": " ", "Escape": "\ue00c",
                  "End": "\ue010", "BackSpace": "\ue003", "Delete": "\ue017", "Home": "\ue011",
                  "Down": "\ue015"}
SHIFT = "\ue008"
CONTROL = "\ue009"

# An expression's value handed back as JSON text, the same in both WebDriver protocols (which
# would otherwise give the page's objects as references or in a form of their own).
AS_JSON = """(async () => {{
    const value = await ({expression});
    return JSON.stringify(value === undefined ? null : value);
}})()"""


class WebDriverPage(Page):
    """What the two WebDriver protocols share: input as W3C actions, one list of them per call,
    each list sent whole before the browser answers."""

    def perform(self, sources):
        """Performs the input sources' actions, tick by tick, and returns once they are done."""
        raise NotImplementedError

    @staticmethod
    def _keyboard(keys, shift=False):
        actions = []
        for key in keys:
            actions += [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]
        if shift:
            actions = ([{"type": "keyDown", "value": SHIFT}] + actions +
                       [{"type": "keyUp", "value": SHIFT}])
        return {"type": "key", "id": "keyboard", "actions": actions}

    def key(self, *names, shift=False):
        """Presses and releases each named key (those of WEBDRIVER_KEYS)."""
        for name in names:
            self.perform([self._keyboard([WEBDRIVER_KEYS[name]], shift)])

    def at_once(self, *keys):
        """Sends the keys as a browser gets keys queued by a fast typist: every key in one
        sequence of actions, sent before the browser answers. Each key is a name of the keys,
        one character, or ctrl+ and a letter (a shortcut, as ctrl+v)."""
        actions = []
        for name in keys:
            if name.startswith("ctrl+"):
                letter = name.removeprefix("ctrl+")
                actions += [{"type": "keyDown", "value": CONTROL},
                            *self._keyboard([letter])["actions"],
                            {"type": "keyUp", "value": CONTROL}]
            else:
                actions += self._keyboard([WEBDRIVER_KEYS.get(name, name)])["actions"]
        self.perform([{"type": "key", "id": "keyboard", "actions": actions}])

    def type_text(self, text):
        """Types each character as a key of the keyboard."""
        for character in text:
            self.perform([self._keyboard([character])])

    def click(self, x, y, button="left"):
        self._press("mouse", x, y, {"left": 0, "right": 2}[button])

    def tap(self, x, y):
        """A finger put on the screen there and lifted."""
        self._press("finger", x, y, 0, "touch")

    def _press(self, device, x, y, button, kind="mouse"):
        self.perform([{"type": "pointer", "id": device, "parameters": {"pointerType": kind},
                       "actions": [{"type": "pointerMove", "x": round(x), "y": round(y),
                                    "origin": "viewport"},
                                   {"type": "pointerDown", "button": button},
                                   {"type": "pointerUp", "button": button}]}])


def read_lines(stream, lines, found):
    """Keeps a program's output lines, read to their end, and sets found at each."""
    for line in stream:
        lines.append(line)
        found.set()
    found.set()


class FirefoxPage(WebDriverPage):
    """One tab of a headless Firefox ESR of its own, spoken to through WebDriver BiDi: a
    WebSocket that Firefox itself opens, with no driver program between."""

    ENGINE = "firefox"
    LACKS = {
        "the whole accessibility tree": "WebDriver BiDi gives none, only the nodes of a "
                                        "computed role and name, which are checked instead",
        "installability": "the protocol has no check that a page can be installed as an app "
                          "(Chromium's Page.getInstallabilityErrors)",
        "a phone's meta viewport": "Firefox's setting that honours it (dom.meta-viewport."
                                   "enabled) stops browsingContext.setViewport from answering; "
                                   "the page is laid out at the phone's width without it",
    }

    def __init__(self, wasm=True, accept_language="de-DE,de", device=None):
        self.profile = tempfile.mkdtemp(prefix="tresomat-firefox-")
        self.LACKS = dict(self.LACKS)
        prefs = {
            # navigator.languages, from which Qt takes the locale.
            "intl.accept_languages": accept_language,
            # Nothing of its own over the network, and nothing to ask a new user.
            "app.update.disabledForTesting": True, "app.update.auto": False,
            "browser.shell.checkDefaultBrowser": False,
            "browser.startup.homepage_override.mstone": "ignore",
            "datareporting.policy.dataSubmissionEnabled": False,
            "datareporting.healthreport.uploadEnabled": False,
            "toolkit.telemetry.enabled": False, "toolkit.telemetry.unified": False,
            "toolkit.telemetry.reportingpolicy.firstRun": False,
            "network.captive-portal-service.enabled": False,
            "network.connectivity-service.enabled": False,
            "browser.safebrowsing.malware.enabled": False,
            "browser.safebrowsing.phishing.enabled": False,
            "browser.safebrowsing.downloads.enabled": False,
            "extensions.update.enabled": False, "browser.search.update": False,
            "services.settings.server": "http://127.0.0.1:9/",
            "browser.sessionstore.resume_from_crash": False,
            # A browser without WebAssembly, as Firefox can be set up: no such object at all.
            "javascript.options.wasm": wasm,
            # A page left is gone, as a closed one, rather than kept for going back: its build
            # would stay in use, and the next release would wait.
            "browser.sessionhistory.max_total_viewers": 0, "fission.bfcacheInParent": False,
        }
        if device and device["mobile"]:
            # A phone's screen as Firefox's own settings give it, which its protocol cannot: a
            # pointer that is coarse and no mouse that hovers (what the page's "(pointer:
            # coarse)" asks), and touch points.
            prefs.update({"ui.primaryPointerCapabilities": 1, "ui.allPointerCapabilities": 1,
                          "dom.w3c_touch_events.enabled": 1,
                          "dom.maxtouchpoints.testing.value": 5})
        with open(os.path.join(self.profile, "user.js"), "w") as file:
            for name, value in prefs.items():
                file.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        self.process = subprocess.Popen(
            ["firefox-esr", "--headless", "--no-remote", "-profile", self.profile,
             "--remote-debugging-port=0", "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
            text=True)
        self._events = []
        self._next_id = 0
        try:
            self.socket = websocket.create_connection(self._session_socket(),
                                                      suppress_origin=True,
                                                      timeout=ANSWER_TIMEOUT)
            self.call("session.new", capabilities={})
            self.context = self.call("browsingContext.getTree")["contexts"][0]["context"]
            width, height = DESKTOP
            ratio = None
            if device:
                width, height = device["width"], device["height"]
                ratio = device["deviceScaleFactor"]
            self.call("browsingContext.setViewport", context=self.context,
                      viewport={"width": width, "height": height}, devicePixelRatio=ratio)
            if device and device["mobile"]:
                try:
                    self.call("emulation.setTouchOverride", maxTouchPoints=5,
                              contexts=[self.context])
                except RuntimeError:
                    pass  # the settings above give it
            # Before the page's own scripts, as Chromium's Page.addScriptToEvaluateOnNewDocument.
            self.call("script.addPreloadScript",
                      functionDeclaration="() => {" + PAGE_HELPERS + "}")
        except BaseException:
            self.close()
            raise

    def set_screen(self, device):
        """Changes the screen the page is on, as when a phone turns."""
        self.call("browsingContext.setViewport", context=self.context,
                  viewport={"width": device["width"], "height": device["height"]},
                  devicePixelRatio=device["deviceScaleFactor"])

    def _session_socket(self):
        lines, found = [], threading.Event()
        self._reader = threading.Thread(target=read_lines,
                                        args=(self.process.stderr, lines, found), daemon=True)
        self._reader.start()
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            for line in lines:
                if "WebDriver BiDi listening on ws://" in line:
                    return line.split("listening on ")[1].strip() + "/session"
            found.clear()
            if self.process.poll() is not None and not self._reader.is_alive():
                break
            found.wait(1)
        raise RuntimeError("Firefox did not open its WebDriver BiDi port: " + "".join(lines))

    def close(self):
        if getattr(self, "socket", None):
            try:
                self.call("browser.close")
            except Exception:  # a browser already gone has nothing to close
                pass
            self.socket.close()
            # Asked to close, Firefox ends by itself.
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                pass
        self._end()

    def call(self, method, **params):
        """Sends a command and returns its result; events that come meanwhile are kept."""
        self._answering()
        self._next_id += 1
        number = self._next_id
        params = {name: value for name, value in params.items() if value is not None}
        self.socket.send(json.dumps({"id": number, "method": method, "params": params}))
        while True:
            try:
                message = json.loads(self.socket.recv())
            except websocket.WebSocketTimeoutException:
                self._unanswered(method)
            if message.get("id") == number:
                if message.get("type") == "error":
                    raise RuntimeError(f"{method}: {message.get('error')}: "
                                       f"{message.get('message')}")
                return message.get("result", {})
            if message.get("type") == "event":
                self._events.append(message)

    def evaluate(self, expression, wait=True):
        """The value of a JavaScript expression in the page; a promise is waited for."""
        result = self.call("script.evaluate", expression=AS_JSON.format(expression=expression),
                           target={"context": self.context}, awaitPromise=True,
                           resultOwnership="none")
        if result.get("type") == "exception":
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return json.loads(result["result"]["value"])

    def open(self, address):
        self.call("browsingContext.navigate", context=self.context, url=address, wait="complete")

    def reload(self):
        self.call("browsingContext.reload", context=self.context, wait="complete")

    def perform(self, sources):
        self.call("input.performActions", context=self.context, actions=sources)

    def _screenshot(self):
        return self.call("browsingContext.captureScreenshot", context=self.context)["data"]

    def accessible(self, role, name, within=SCREEN):
        # Firefox looks for nodes by their computed role and name below the nodes it is given:
        # Qt's screen is a shadow root, which a search from the document does not enter.
        root = self.call("script.evaluate", expression=within,
                         target={"context": self.context}, awaitPromise=False,
                         resultOwnership="root")["result"]
        nodes = self.call("browsingContext.locateNodes", context=self.context,
                          locator={"type": "accessibility", "value": {"role": role, "name": name}},
                          startNodes=[{"sharedId": root["sharedId"]}])["nodes"]
        values = []
        for node in nodes:
            result = self.call("script.callFunction", target={"context": self.context},
                               functionDeclaration="(e) => JSON.stringify(e.value ?? "
                                                   "e.textContent)",
                               arguments=[{"sharedId": node["sharedId"]}], awaitPromise=False)
            values.append(json.loads(result["result"]["value"]))
        return values


# WebKitGTK's own small browser (libwebkit2gtk-4.1-0), in the machine's library folder.
MINIBROWSER = next(iter(glob.glob("/usr/lib/*/webkit2gtk-4.1/MiniBrowser")), "MiniBrowser")


class WebKitPage(WebDriverPage):
    """One page of WebKitGTK's MiniBrowser of its own, on an X server of its own, spoken to
    through WebKitWebDriver and the W3C WebDriver protocol over HTTP."""

    ENGINE = "webkit"
    LACKS = {
        "the whole accessibility tree": "WebDriver gives none, only an element's computed "
                                        "role and label, which are checked instead",
        "installability": "the protocol has no check that a page can be installed as an app "
                          "(Chromium's Page.getInstallabilityErrors)",
        "touch": "WebDriver has no touch emulation",
        "a screen's pixel ratio": "WebDriver has no pixel ratio to set",
        "a phone's screen": "MiniBrowser's window is never narrower than its toolbar, 447 CSS "
                            "pixels, and WebDriver has no pixel ratio to set",
        "one download of each file": "MiniBrowser's service worker, under WebKitWebDriver, "
                                     "takes none of the files from the HTTP cache that the page "
                                     "filled, and downloads each again",
    }

    # WebKitGTK's web process now and then crashes as it starts, in GLib's check of its
    # privileges, with the machine busy ("getauxval () failed: Interrupted system call"), and
    # its network process now and then after an answer cut off in the middle, in libsoup
    # ("g_atomic_rc_box_release_full: assertion 'real_box->magic == G_BOX_MAGIC' failed"), after
    # which every load fails: the engine's faults, which end the session. What each says in the
    # browser's output, and the crashes in the pages closed so far and those open.
    CRASHES = ("CRASHED", "WebKit encountered an internal error")
    crashes = 0
    open_pages = set()

    @classmethod
    def crashed(cls):
        """How many of the engine's processes have crashed, in the pages closed and those still
        open."""
        open_crashes = 0
        for page in cls.open_pages:
            with open(page.log.name, errors="replace") as log:
                output = log.read()
            open_crashes += any(crash in output for crash in cls.CRASHES)
        return cls.crashes + open_crashes

    def __init__(self, wasm=True, accept_language="de-DE,de", device=None):
        self.processes = []
        self.session = None
        self.folder = tempfile.mkdtemp(prefix="tresomat-webkit-")
        try:
            # WebKitGTK takes navigator.language from the process's locale: the browser's first
            # language, made as a locale of its own.
            locale = accept_language.split(",")[0].replace("-", "_")
            subprocess.run(["localedef", "-i", locale, "-c", "-f", "UTF-8",
                            os.path.join(self.folder, f"{locale}.UTF-8")],
                           check=True, stdout=subprocess.DEVNULL)
            self.display = self._x_server()
            environment = dict(os.environ, DISPLAY=self.display, NO_AT_BRIDGE="1",
                               LOCPATH=self.folder, LC_ALL=f"{locale}.UTF-8",
                               # The web process's sandbox needs user namespaces, which the
                               # test's root has not; it runs on loopback only.
                               WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS="1",
                               # Drawn by Skia on the processor: its shaders for Mesa's software
                               # GL now and then fail to compile ("integer is too large"), and
                               # the web process crashes, ending the session.
                               WEBKIT_SKIA_ENABLE_CPU_RENDERING="1")
            if not wasm:
                # A browser without WebAssembly, as JavaScriptCore can be set up: no such object.
                environment["JSC_useWasm"] = "false"
            with socket.socket() as probe:  # a free port on loopback for the driver
                probe.bind(("127.0.0.1", 0))
                port = probe.getsockname()[1]
            self.log = open(os.path.join(self.folder, "browser.log"), "w")
            WebKitPage.open_pages.add(self)
            self.processes.append(subprocess.Popen(
                ["WebKitWebDriver", f"--port={port}"], env=environment,
                stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT))
            self.address = f"http://127.0.0.1:{port}"
            # A profile of its own on disk, as a user's browser has, with its cache.
            capabilities = {"webkitgtk:browserOptions": {
                "binary": MINIBROWSER,
                "args": ["--automation", "--profile-dir=" + os.path.join(self.folder, "profile"),
                         # Qt's canvas drawn on the processor too (see the rendering below).
                         "--enable-2d-canvas-acceleration=false"]}}
            session = self._new_session({"capabilities": {"alwaysMatch": capabilities}})
            self.session = f"/session/{session}"
            self.request("POST", "/timeouts", {"script": ANSWER_TIMEOUT * 1000,
                                                "pageLoad": ANSWER_TIMEOUT * 1000})
            width, height = (device["width"], device["height"]) if device else DESKTOP
            self._size_viewport(width, height)
        except BaseException:
            self.close()
            raise

    def _x_server(self):
        read, write = os.pipe()
        self.processes.append(subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=[write], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL))
        os.close(write)
        with os.fdopen(read) as displayfd:
            number = displayfd.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        return f":{number}"

    def _new_session(self, body):
        """The driver's new session, once the driver answers."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            try:
                return self.request("POST", "", body, session="/session")["sessionId"]
            except (ConnectionError, urllib.error.URLError):
                if time.monotonic() > deadline:
                    raise
                # The driver's port is not open yet: asked again a moment on, unless it ended.
                try:
                    self.processes[-1].wait(timeout=0.05)
                    raise RuntimeError("WebKitWebDriver ended as it started")
                except subprocess.TimeoutExpired:
                    pass

    def request(self, method, path, body=None, session=None):
        self._answering()
        url = self.address + (session if session is not None else self.session) + path
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(url, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=ANSWER_TIMEOUT) as answer:
                value = json.load(answer)["value"]
        except urllib.error.HTTPError as error:
            raise RuntimeError(f"{method} {path}: {error.read().decode(errors='replace')}")
        except TimeoutError:
            self._unanswered(f"{method} {path}")
        except urllib.error.URLError as error:
            if isinstance(error.reason, TimeoutError):
                self._unanswered(f"{method} {path}")
            raise
        return value

    def close(self):
        if self.session:
            try:
                self.request("DELETE", "")
            except Exception:  # a browser already gone has nothing to close
                pass
        for process in reversed(self.processes):
            process.terminate()
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        if getattr(self, "log", None):
            self.log.close()
            # A crashed process of the engine ends the session, and every check after it fails:
            # why, said.
            with open(self.log.name, errors="replace") as log:
                lines = log.readlines()
            if any(crash in line for line in lines for crash in self.CRASHES):
                WebKitPage.crashes += 1
                print("\n  webkit: a process of the engine crashed:\n" + "".join(lines[-30:]),
                      file=sys.stderr)
        WebKitPage.open_pages.discard(self)
        shutil.rmtree(self.folder, ignore_errors=True)

    def _size_viewport(self, width, height):
        """Sizes the window so that its page's viewport is width × height CSS pixels."""
        self.request("POST", "/window/rect", {"width": width, "height": height})
        inner = self.evaluate("[innerWidth, innerHeight]")
        self.request("POST", "/window/rect", {"width": 2 * width - inner[0],
                                              "height": 2 * height - inner[1]})

    def _helpers(self):
        # WebDriver runs no script before the page's own: the helpers come once the page has
        # loaded, before anything is typed.
        self.request("POST", "/execute/sync", {
            "script": "if (!window.tresomatTest) {" + PAGE_HELPERS + "}", "args": []})

    def evaluate(self, expression, wait=True):
        """The value of a JavaScript expression in the page; a promise is waited for."""
        # Execute Script waits for the promise that the script returns.
        script = ("return " + AS_JSON.format(expression=expression) +
                  ".catch((error) => JSON.stringify({tresomatError: String(error)}));")
        value = json.loads(self.request("POST", "/execute/sync", {"script": script, "args": []}))
        if isinstance(value, dict) and "tresomatError" in value:
            raise RuntimeError(f"{expression}: {value['tresomatError']}")
        return value

    def open(self, address):
        self.request("POST", "/url", {"url": address})
        self._helpers()

    def reload(self):
        self.request("POST", "/refresh", {})
        self._helpers()

    def perform(self, sources):
        self.request("POST", "/actions", {"actions": sources})

    def _screenshot(self):
        return self.request("GET", "/screenshot")

    def accessible(self, role, name, within=SCREEN):
        # WebDriver gives each element's computed role and label, not a tree: every element
        # below within is asked but those hidden, from screen readers or from the page, which it
        # gives a role too and which WebKit's accessibility tree leaves out.
        elements = self.request("POST", "/execute/sync", {
            "script": f"return [...({within}).querySelectorAll('*')]"
                      ".filter((e) => !e.closest('[aria-hidden=true], [hidden]'))", "args": []})
        values = []
        for element in elements:
            number = next(iter(element.values()))
            try:
                computed = (self.request("GET", f"/element/{number}/computedrole"),
                            self.request("GET", f"/element/{number}/computedlabel"))
            except RuntimeError:  # an element of no accessible object (one not drawn) has none
                continue
            if computed == (role, name):
                values.append(self.request("POST", "/execute/sync", {
                    "script": "return arguments[0].value ?? arguments[0].textContent",
                    "args": [element]}))
        return values


ENGINES = {page.ENGINE: page for page in (ChromiumPage, FirefoxPage, WebKitPage)}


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
