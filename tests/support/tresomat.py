"""Drives a running Tresomat the way a user and a screen reader do: real X input through
xdotool, the window read back through the AT-SPI accessibility tree."""

import re
import subprocess

import pyatspi
from Xlib import X, XK, display
from Xlib.ext import xtest

from desktop import stop, wait_for, x_environment, x_property

FIELD_CAPTIONS = {
    "KG": "Körpergewicht in Kg",
    "L": "Menge des Getränkes in Liter",
    "VOL": "Volumen % Alkohol des Getränkes",
    "time": "Stunden seit Beginn des Trinkens",
    "PR": "Promill Alkohol im Blut",
}
BUTTON_CAPTIONS = {"Berechnen": "Berechnen", "Rat": "Wichtiger Rat"}
PICTURE_NAME = "Bieretikett"  # the picture's accessible name
# The accessible names that Tab visits from KG on, back to KG.
TAB_RING = [FIELD_CAPTIONS["L"], FIELD_CAPTIONS["VOL"], FIELD_CAPTIONS["time"],
            BUTTON_CAPTIONS["Berechnen"], BUTTON_CAPTIONS["Rat"], FIELD_CAPTIONS["PR"],
            PICTURE_NAME, FIELD_CAPTIONS["KG"]]
# What the result's announcement begins with, and two warnings' texts: a weight above 80, and a
# result above 4.
ANNOUNCED = FIELD_CAPTIONS["PR"] + ": "
WEIGHT = "Versuchs mal mit abnehmen!"
CALL = "Call 112 for closer information"
# Each field's warning, and a text of each field's that brings it.
WARNINGS = {
    "KG": (WEIGHT, "81"),
    "L": ("Das glaubst du doch wohl selber nicht!", "7"),
    "VOL": ("Trink das besser nicht!", "61"),
    "time": ("Du Dauersäufer", "9"),
    "PR": (CALL, "5"),
}
# The picture's message, the advice below the threshold, and what Berechnen says of a field that
# holds no number (then its caption).
PICTURE_MESSAGE = "S A U F E N ! ! !"
BELOW = "Noch darfst Du fahren..."
NOT_A_NUMBER = "Bitte eine Zahl eingeben: "
CAPTION = "Tresomat Beta 3"
# Each caption in its place in the window's client area, in pixels (the window's twips over 15):
# the labels and the buttons; and the picture's box.
CAPTION_BOXES = [
    (FIELD_CAPTIONS["KG"], (64, 16, 169, 17)),
    (FIELD_CAPTIONS["L"], (64, 40, 169, 17)),
    (FIELD_CAPTIONS["VOL"], (64, 64, 169, 17)),
    (FIELD_CAPTIONS["time"], (64, 88, 169, 17)),
    (FIELD_CAPTIONS["PR"], (64, 168, 161, 17)),
    (BUTTON_CAPTIONS["Berechnen"], (11, 123, 75, 19)),  # inside the button's frame
    (BUTTON_CAPTIONS["Rat"], (155, 123, 75, 19)),
]
PICTURE_BOX = (152, 200, 53, 61)
# What Qt's own context menu of a field offers a German user, item by item (the shortcut letters'
# underlines aside), and the shortcuts it writes beside them.
CONTEXT_MENU = ["Rückgängig", "Wiederherstellen", "Ausschneiden", "Kopieren", "Einfügen",
                "Löschen", "Alles auswählen"]
CONTEXT_MENU_SHORTCUTS = {"Rückgängig": "Strg+Z", "Wiederherstellen": "Strg+Y",
                          "Ausschneiden": "Strg+X", "Kopieren": "Strg+C", "Einfügen": "Strg+V",
                          "Alles auswählen": "Strg+A"}


def xdotool(*args):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True,
                          text=True).stdout.strip()


def keys_at_once(*keys):
    """The keys as a fast typist's keys come: every press and release sent to the X server of
    DISPLAY in one go (XTEST), so that the server hands them all to the window that has the
    keyboard before the program has taken the first. (Keys that come while a window manager
    hands the keyboard from a closed box back to its window can go to no window at all: X's
    own limit, before any program sees them.)"""
    x = display.Display()
    try:
        for name in keys:
            code = x.keysym_to_keycode(XK.string_to_keysym(name))
            if not code:
                raise ValueError(f"no key {name!r} on this keyboard")
            xtest.fake_input(x, X.KeyPress, code)
            xtest.fake_input(x, X.KeyRelease, code)
        x.sync()
    finally:
        x.close()


def descendants(accessible):
    """Every accessible below this one, depth first."""
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is None:
            continue
        yield child
        yield from descendants(child)


class Tresomat:
    def __init__(self, executable, env=None, stderr=subprocess.PIPE):
        environment = self.session_environment()
        environment.update({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                            "LC_ALL": "de_DE.UTF-8", "LANG": "de_DE.UTF-8"})
        environment.update(env or {})
        self.process = subprocess.Popen([executable], env=environment,
                                        stdin=subprocess.DEVNULL, stderr=stderr,
                                        text=True)
        try:
            self.window_id = wait_for(self._find_window, what="the Tresomat window")
            self.application = wait_for(self._find_application,
                                        what="Tresomat on the accessibility bus")
            self.frame = wait_for(lambda: self._top_level(CAPTION),
                                  what="the window in the accessibility tree")
        except BaseException:
            self.stop()
            raise

    def session_environment(self):
        """Where the program runs: the X server of DISPLAY, named as its platform."""
        return x_environment()

    def _find_window(self):
        result = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid",
                                 str(self.process.pid), "--name", "^Tresomat Beta 3$"],
                                capture_output=True, text=True)
        return result.stdout.split()[0] if result.stdout.split() else None

    def _find_application(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and app.get_process_id() == self.process.pid:
                return app
        return None

    def _top_level(self, name):
        for index in range(self.application.childCount):
            window = self.application.getChildAtIndex(index)
            if window is not None and window.name == name:
                return window
        return None

    def stop(self):
        status = stop(self.process)
        if self.process.stderr is not None:
            self.process.stderr.close()
        return status

    # Reading the window back

    def descendants_of_frame(self):
        return list(descendants(self.frame))

    def control(self, role, name):
        for accessible in descendants(self.frame):
            if accessible.getRole() == role and accessible.name == name:
                return accessible
        raise LookupError(f"no {role} named {name!r}")

    def field(self, control_name):
        return self.control(pyatspi.ROLE_TEXT, FIELD_CAPTIONS[control_name])

    def button(self, control_name):
        return self.control(pyatspi.ROLE_PUSH_BUTTON, BUTTON_CAPTIONS[control_name])

    def text(self, control_name):
        return self.field(control_name).queryText().getText(0, -1)

    def focused(self):
        """The name of the control in the window that has the keyboard focus, or None."""
        for accessible in descendants(self.frame):
            if accessible.getState().contains(pyatspi.STATE_FOCUSED):
                return accessible.name
        return None

    def icon_sizes(self):
        """The sizes of the window's icon images that a task switcher can choose from."""
        icon = x_property(self.window_id, "_NET_WM_ICON")
        return sorted({(int(w), int(h)) for w, h in re.findall(r"Icon \((\d+) x (\d+)\)", icon)})

    def extents(self, accessible):
        box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return box.x, box.y, box.width, box.height

    def showing_boxes(self):
        """Every showing top-level window but the main one: the message boxes."""
        for index in range(self.application.childCount):
            window = self.application.getChildAtIndex(index)
            if window is None or window.name == "Tresomat Beta 3":
                continue
            if window.getState().contains(pyatspi.STATE_SHOWING):
                yield window

    def message_boxes(self):
        """(title, texts) of every message box."""
        return [(box.name, [a.name for a in descendants(box)
                            if a.getRole() == pyatspi.ROLE_LABEL and a.name])  # not the icon's
                for box in self.showing_boxes()]

    def message_box_has_focus(self):
        """Whether a control of a message box holds the keyboard focus: only then does a key
        reach the box. A key that comes before the window manager has given it the focus goes
        to the window below, which takes no input while its box is open."""
        return any(a.getState().contains(pyatspi.STATE_FOCUSED)
                   for box in self.showing_boxes() for a in descendants(box))

    # Driving it

    def settle(self):
        """Waits until the program has handled all input sent so far. A message box opens while
        that input is handled and holds back what comes after it; so a Tab that moves the focus
        in the window shows that nothing before it opened a box, and if something did, this
        returns once the box shows. The focus is then moved back where it was."""
        before = self.focused()
        self.key("Tab")
        wait_for(lambda: self.message_boxes() or self.focused() != before,
                 what="the window to take a Tab")
        if not self.message_boxes():
            self.key("shift+Tab")
            wait_for(lambda: self.focused() == before, what=f"the focus back on {before}")

    def close_message_box(self):
        """Closes the showing message box with Return, as soon as it has the focus."""
        try:
            wait_for(self.message_box_has_focus, what="the message box to have the focus")
        except TimeoutError as error:
            # Whether the window manager did not hand it over, or the box did not take it.
            focus = subprocess.run(["xdotool", "getwindowfocus", "getwindowname"],
                                   capture_output=True, text=True).stdout.strip()
            raise TimeoutError(f"{error}; X gives the keyboard to {focus!r}") from None
        self.key("Return")
        wait_for(lambda: not self.message_boxes(), what="the message box to close")

    def click(self, accessible, button=1):
        x, y, width, height = self.extents(accessible)
        centre = (x + width // 2, y + height // 2)
        pointer = dict(line.split("=", 1)
                       for line in xdotool("getmouselocation", "--shell").splitlines())
        # --sync waits for the pointer to move, which it does not where it already is: xdotool
        # would give up only after 15 s.
        if (int(pointer["X"]), int(pointer["Y"])) != centre:
            xdotool("mousemove", "--sync", *map(str, centre))
        xdotool("click", str(button))

    def key(self, *keys):
        xdotool("key", "--clearmodifiers", "--delay", "30", *keys)

    def keys_at_once(self, *keys):
        keys_at_once(*keys)

    def type(self, text):
        xdotool("type", "--delay", "30", text)

    def fill(self, control_name, text):
        """Clicks into a field, selects its text and types over it."""
        self.click(self.field(control_name))
        self.key("ctrl+a")
        if text:
            self.type(text)
        else:
            self.key("BackSpace")
