"""What a screen reader on Windows gets from Tresomat: the built Tresomat.exe under Wine, watched
through UI Automation by uia_client.exe, a client in a process of its own as a screen reader is,
while real keys go through the window. The client's lines (their format is described in
uia_client.cpp) and Wine's debug channel of the program are recorded as they come; one run goes
through the window as a user would, and a table of checks then reads the record.

Values are not read here: Wine's UI Automation has no Value property; e2e_windows.py reads them
through the clipboard.

Usage: dbus-run-session -- python3 uia_windows.py path/to/Tresomat.exe path/to/uia_client.exe
(with TRESOMAT_WINE and TRESOMAT_WINE_FOLDER set, as CTest sets them)
"""

import os
import re
import subprocess
import sys
import threading
import time
import unittest

import wine
from desktop import Desktop, stop, wait_for
from tresomat import BUTTON_CAPTIONS, CAPTION, FIELD_CAPTIONS, xdotool

EXECUTABLE = CLIENT = None
PICTURE = "Bieretikett"
ANNOUNCED = "Promill Alkohol im Blut: "  # PR's label, then the result as PR shows it
FIRST_RESULT = "3,73333333333333"  # 60 kg, 1 l of 40 %, 0 hours
HIGH_RESULT = "4,2"  # 60 kg, 1 l of 45 %, 0 hours: above 4
HIGH_WARNING = "Call 112 for closer information"
KG_WARNING = "Versuchs mal mit abnehmen!"  # above 80 kg


def key(*keys):
    xdotool("key", "--clearmodifiers", *keys)


def type_text(text):
    xdotool("type", "--clearmodifiers", text)


class Lines:
    """The lines of a process's output, read on a thread of their own as they come."""

    def __init__(self, stream):
        self.lines = []
        self.ended = False
        self._stream = stream
        self._changed = threading.Condition()
        self._reader = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self._reader.start()

    def _read(self, stream):
        for line in stream:
            with self._changed:
                self.lines.append(line.rstrip("\n"))
                self._changed.notify_all()
        with self._changed:
            self.ended = True
            self._changed.notify_all()

    def close(self):
        """Once the process has ended: reads on to the end of its output and closes it."""
        self._reader.join(timeout=10)
        self._stream.close()

    def mark(self):
        """Where the lines that come from now on begin."""
        with self._changed:
            return len(self.lines)

    def wait(self, match, what, since=0, timeout=30.0):
        """Waits for the first line at or after the index since for which match() gives a true
        value; returns the line's index and that value."""
        deadline = time.monotonic() + timeout
        with self._changed:
            index = since
            while True:
                for index in range(index, len(self.lines)):
                    value = match(self.lines[index])
                    if value:
                        return index, value
                index = len(self.lines)
                left = deadline - time.monotonic()
                if left <= 0 or self.ended:
                    raise TimeoutError(f"no {what} after {self.lines[since:]}")
                self._changed.wait(left)


def fields(kind):
    """A matcher of the client's lines of one kind: it gives their fields, the kind dropped."""
    def match(line):
        first, *values = line.split("\t")
        return first == kind and tuple(values)
    return match


def control_focus(line):
    """The element of a focus line on a control. Wine also reports a window's activation as a
    focus on the window itself, late, at times after Qt's focus on the control in it; and a late
    focus event can name an element already gone, of no control type."""
    focus = fields("focus")(line)
    return focus and focus[0] not in ("Window", "") and focus


# Wine's stub of UiaRaiseNotificationEvent writes each call on the fixme channel, with the text it
# was given: Wine 10 hands no notification to a client. With +timestamp each line starts with
# Wine's tick count (GetTickCount(), as seconds.milliseconds), the clock of the client's ticks.
NOTIFICATION = re.compile(r'(\d+)\.(\d{3}):.*fixme:uiautomation:UiaRaiseNotificationEvent '
                          r'\([^,]*, \d+, \d+, L"((?:[^"\\]|\\.)*)"')
ESCAPE = re.compile(r"\\([0-9a-f]{4}|.)")


def notification(line):
    """(tick, text) of a notification on Wine's debug channel, or None."""
    match = NOTIFICATION.search(line)
    if not match:
        return None
    # Wine writes a character outside ASCII as a backslash and four hex digits.
    escapes = {"n": "\n", "r": "\r", "t": "\t"}
    text = ESCAPE.sub(lambda m: chr(int(m[1], 16)) if len(m[1]) == 4 else escapes.get(m[1], m[1]),
                      match[3])
    return int(match[1]) * 1000 + int(match[2]), text


def element(type_, control_name, caption):
    """An element as the client writes it: control type, AutomationId, name. Qt makes the
    AutomationId of the object names from the application down, the unnamed application by its
    class name."""
    return (type_, f"QApplication.Form1.{control_name}", caption)


def field(control_name):
    return element("Edit", control_name, FIELD_CAPTIONS[control_name])


def button(control_name):
    return element("Button", control_name, BUTTON_CAPTIONS[control_name])


PICTURE_ELEMENT = element("Image", "Picture1", PICTURE)
# Tab from KG visits each control once, back to KG.
TAB_RING = [field("L"), field("VOL"), field("time"), button("Berechnen"), button("Rat"),
            field("PR"), PICTURE_ELEMENT, field("KG")]

# What the run has seen (the record's entries, filled in by WindowsScreenReader.go_through) and
# what a user with a screen reader expects of it.
CHECKS = [
    ("the window is named by its caption", "window", ("Window", "QApplication.Form1", CAPTION)),
    *((f"{name} is an Edit named by its label", name, field(name))
      for name in ("KG", "L", "VOL", "time", "PR")),
    *((f"{name} is a Button named by its caption", name, button(name))
      for name in ("Berechnen", "Rat")),
    ("the picture is an Image named for what it shows", "Picture1", PICTURE_ELEMENT),
    ("Tab visits every control once, from KG round to KG", "Tab ring", TAB_RING),
    ("Berechnen, pressed with Space, changes PR", "texts changed by Berechnen",
     ["QApplication.Form1.PR"]),
    ("Berechnen leaves the focus on itself: the next Tab goes on to Rat",
     "focus from Berechnen on", [button("Rat")]),
    ("each result is announced as PR shows it", "announcements",
     [ANNOUNCED + FIRST_RESULT, ANNOUNCED + HIGH_RESULT]),
    ("a result above 4 is announced before its warning opens", "announced before the warning",
     True),
    ("the warning is a dialog named Tresomat that holds its text", "warning above 4",
     ("Tresomat", "1", [HIGH_WARNING])),
    ("after Return the focus is back on Berechnen", "focus after the warning above 4",
     [button("Berechnen"), field("time"), button("Berechnen")]),
    ("KG's warning is a dialog named Tresomat that holds its text", "warning for KG",
     ("Tresomat", "1", [KG_WARNING])),
    ("after Return the focus is back in KG", "focus after the warning for KG",
     [field("KG"), PICTURE_ELEMENT, field("KG")]),
]


class WindowsScreenReader(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.desktop.__enter__()
        self.addCleanup(self.desktop.close)
        # Wine's notification stub writes on the fixme channel; the rest of Wine stays quiet.
        program = wine.start(EXECUTABLE, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             text=True, errors="replace",
                             env={**os.environ,
                                  "WINEDEBUG": "-all,fixme+uiautomation,+timestamp"})
        self.debug = Lines(program.stderr)
        self.addCleanup(self.debug.close)
        self.addCleanup(wine.end, program)
        self.window = wait_for(lambda: wine.find_window(CAPTION), timeout=60,
                               what="the Tresomat window")
        wait_for(lambda: wine.active_window() == self.window, what="the window to take the focus")

        # The client, as a screen reader, listens before the first key; Qt raises its
        # notifications only while a client listens. It runs until its stdin closes.
        client = subprocess.Popen([wine.SCRIPT, wine.FOLDER, CLIENT, CAPTION],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                  encoding="utf-8")
        self.seen = Lines(client.stdout)
        self.addCleanup(self.seen.close)
        self.addCleanup(self.end_client, client)
        self.seen.wait(lambda line: line == "ready", "ready line from the client", timeout=60)
        self.focus = None  # the focus that the window starts with, in KG, has no event

    @staticmethod
    def end_client(client):
        client.stdin.close()  # which the client waits for
        try:
            client.wait(timeout=10)
        except subprocess.TimeoutExpired:
            stop(client)

    def focus_moved(self, since):
        """Waits for the focus to move to another element from the line at the index since on;
        gives the index of that line and the element. Qt reports the focus in a text box twice
        (Qt's report and the field's own), so the element the focus is on is passed over."""
        def moved(line):
            focus = control_focus(line)
            return focus and focus != self.focus and focus
        index, self.focus = self.seen.wait(moved, f"focus moving on from {self.focus}", since)
        return index, self.focus

    def focus_after(self, *keys):
        """Presses the keys; gives the element the focus moves to."""
        since = self.seen.mark()
        key(*keys)
        return self.focus_moved(since)[1]

    def back_in_window(self, *keys):
        """Presses the keys in a box; gives the controls of the window that the focus moves to:
        the one it comes back to, then the ones Shift+Tab and Tab take it to. That round trip
        ends where the focus has settled, so a second move after the first one shows."""
        since = self.seen.mark()
        key(*keys)
        entered = self.seen.wait(lambda line: line.startswith(f"window-entered\t{CAPTION}\t"),
                                 "focus back in the window", since)[0]
        index, back = self.focus_moved(entered)
        wait_for(lambda: wine.active_window() == self.window, what="X to give the window the keys")
        key("shift+Tab", "Tab")
        index, before = self.focus_moved(index)
        return [back, before, self.focus_moved(index)[1]]

    def moves(self, start, end, focus):
        """The elements that the focus moved to, from the element focus, in the lines from the
        index start to the index end."""
        found = []
        for moved in map(control_focus, self.seen.lines[start:end]):
            if moved and moved != focus:
                found.append(moved)
                focus = moved
        return found

    def elements_of(self, index):
        """The element lines that follow the line at the index, up to the next other line."""
        found = []
        for line in self.seen.lines[index + 1:]:
            if not line.startswith("element\t"):
                break
            found.append(tuple(line.split("\t")[1:]))
        return found

    def warning(self, since):
        """Waits for the focus to enter a message box; gives the index of its window-entered
        line and (name, dialog, its texts)."""
        def box_entered(line):
            entered = fields("window-entered")(line)
            return entered and entered[0] != CAPTION and entered
        index, (name, dialog, _) = self.seen.wait(box_entered, "focus in a box", since)
        texts = [name for type_, _, name, _ in self.elements_of(index) if type_ == "Text"]
        # Return reaches the box once X gives it the keys.
        self.focus_moved(index)
        box = wait_for(lambda: wine.find_window("Tresomat"), what="the box's X window")
        wait_for(lambda: wine.active_window() == box, what="the box to take the keyboard")
        return index, (name, dialog, texts)

    def go_through(self, record):
        """Goes through the window as a user does; records what the client and Wine see."""
        tree = self.seen.wait(fields("tree"), "tree line")[0]
        elements = self.elements_of(tree)
        record["window"] = elements[0][:3]
        for type_, automation_id, name, _ in elements:
            record[automation_id.split(".")[-1]] = (type_, automation_id, name)

        record["Tab ring"] = [self.focus_after("Tab") for _ in TAB_RING]

        # An estimate without a warning; each field is typed into as Tab reaches it.
        for text in ("60", "1", "40", "0"):
            type_text(text)
            self.focus_after("Tab")
        on_button = self.focus
        pressed = self.seen.mark()
        key("space")
        self.seen.wait(fields("text-changed"), "text change", pressed)
        tabbed = self.seen.mark()
        key("Tab")
        moved = self.focus_moved(tabbed)[0]
        record["texts changed by Berechnen"] = sorted(
            {changed[0] for changed in map(fields("text-changed"), self.seen.lines[pressed:moved])
             if changed})
        record["focus from Berechnen on"] = self.moves(pressed, moved + 1, on_button)

        # 45 % for 40 %: a result above 4, and its warning.
        for keys in ("shift+Tab", "shift+Tab", "shift+Tab"):
            self.focus_after(keys)
        type_text("45")
        self.focus_after("Tab")
        self.focus_after("Tab")
        pressed = self.seen.mark()
        key("space")
        opened, record["warning above 4"] = self.warning(pressed)
        tick = int(self.seen.lines[opened].split("\t")[3])
        record["focus after the warning above 4"] = self.back_in_window("Return")

        # Raised before the box opened, it is there by now; waited for only while it is read.
        try:
            high = self.debug.wait(lambda line: (found := notification(line)) and
                                   found[1] == ANNOUNCED + HIGH_RESULT and found,
                                   "notification of the result above 4", timeout=10)[1]
            record["announced before the warning"] = high[0] <= tick
        except TimeoutError:
            record["announced before the warning"] = None
        record["announcements"] = [found[1] for found in map(notification, self.debug.lines)
                                   if found]

        # KG's warning, as 81 is typed over its text.
        for _ in range(4):
            self.focus_after("shift+Tab")
        since = self.seen.mark()
        type_text("81")
        record["warning for KG"] = self.warning(since)[1]
        record["focus after the warning for KG"] = self.back_in_window("Return")

    def test_what_a_screen_reader_gets(self):
        record = {}
        try:
            self.go_through(record)
            stopped = None
        except TimeoutError as error:
            stopped = error
        # Where the run stopped half way, what it has seen so far shows where it went wrong.
        for what, entry, expected in CHECKS:
            if entry in record or not stopped:
                with self.subTest(what):
                    self.assertEqual(record.get(entry), expected)
        if stopped:
            raise stopped


if __name__ == "__main__":
    EXECUTABLE = sys.argv.pop(1)
    CLIENT = sys.argv.pop(1)
    unittest.main(verbosity=2)
