"""What a blind user hears: Orca, the screen reader, runs beside the program on the test's X
server and accessibility bus, and every utterance it makes is read as it makes it.

Orca writes its utterances into its debug file. That file is a terminal here (the far end of a
pseudo-terminal), so that Orca writes each line at once, as it does to any terminal, and the test
waits for each utterance it expects instead of waiting a fixed time: it holds on a busy machine.

Usage: dbus-run-session -- python3 speech.py path/to/Tresomat
"""

import collections
import datetime
import os
import pty
import re
import select
import subprocess
import sys
import tempfile
import threading
import time
import tty
import unittest

import pyatspi

from desktop import Desktop, stop, wait_for
from tresomat import FIELD_CAPTIONS, TAB_RING, Tresomat

EXECUTABLE = None
HEARING_TIME = 20  # seconds at most for an utterance to come, on a machine busy with builds
PACING_TIME = 10  # seconds at most to wait for Orca to catch up before the next key
QUIET_TIME = 0.2  # seconds without output after which Orca counts as done
EVENT = re.compile(rb"EVENT MANAGER: (Queued|Dequeued) .*counter: (\d+)")


def on_bus(name):
    desktop = pyatspi.Registry.getDesktop(0)
    return any(app is not None and app.name == name
               for app in (desktop.getChildAtIndex(i) for i in range(desktop.childCount)))


def other_orcas():
    """The process ids of the Orcas of this user that run on this machine, as Orca finds them."""
    pids = []
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/comm", encoding="utf-8") as comm:
                if comm.read().strip() == "orca" and os.stat(f"/proc/{entry}").st_uid == os.getuid():
                    pids.append(int(entry))
        except (OSError, ValueError):
            continue
    return pids


def normalized(utterance):
    """Orca's releases word the same things a little differently ("Berechnen push button." in
    Orca 43, "Berechnen button." in Orca 48, a full stop or none after an image): an utterance
    is compared with "push button" as "button" and without a closing full stop."""
    return re.sub(r"\.$", "", utterance.strip()).replace("push button", "button")


class Orca:
    """Orca with a settings folder of its own (its defaults), its utterances read line by line
    from a pseudo-terminal as its debug file."""

    def __init__(self, folder):
        home = os.path.join(folder, "home")
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "data"))
        # The test keeps its end of the terminal open too: with no end open, reading fails.
        self._master, self._terminal = pty.openpty()
        tty.setraw(self._terminal)  # lines as written: no echo, no carriage returns added
        self._said = []
        # Orca 48 queues the events it hears and numbers them; it is behind while some wait.
        self._queued, self._dequeued = set(), set()
        self._last_output = time.monotonic()
        # TRESOMAT_ORCA_LOG=<file> keeps all of Orca's debug output, for a failure's story.
        log = os.environ.get("TRESOMAT_ORCA_LOG")
        self._log = open(log, "ab") if log else None
        self._recent = collections.deque(maxlen=60)  # Orca's last debug lines, for a failure
        self._lock = threading.Condition()
        self._closing = threading.Event()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        # Orca runs once per user on a machine: a second one ends the first (--replace) or
        # refuses to start. So a run waits until no other test's Orca runs, rather than end it.
        for attempt in range(3):
            wait_for(lambda: not other_orcas(), timeout=240,
                     what="the screen reader of another test on this machine to end")
            self.process = subprocess.Popen(
                ["orca", "--debug-file", os.ttyname(self._terminal)], env=env,
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # Orca is there once it is on the bus, or has ended as another one started first.
            wait_for(lambda: on_bus("orca") or self.process.poll() is not None, timeout=60,
                     what="Orca on the accessibility bus")
            if self.process.poll() is None:
                break
        # Orca greets once it listens to the desktop's events.
        self.wait_until_said(["Screen reader on"], since=0)

    def _read(self):
        pending = b""
        while not self._closing.is_set():
            if not select.select([self._master], [], [], 0.1)[0]:
                continue
            chunk = os.read(self._master, 65536)
            if self._log:
                self._log.write(chunk)
            *lines, pending = (pending + chunk).split(b"\n")
            self._recent.extend(lines)
            events = [EVENT.search(line) for line in lines]
            said = [normalized(match) for line in lines
                    for match in re.findall(r"SPEECH OUTPUT: '(.*?)'",
                                            line.decode("utf-8", "replace"))]
            with self._lock:
                self._last_output = time.monotonic()
                for event in filter(None, events):
                    (self._queued if event[1] == b"Queued" else self._dequeued).add(event[2])
                self._said.extend(said)
                self._lock.notify_all()

    def close(self):
        stop(self.process)
        self._closing.set()
        self._reader.join()
        os.close(self._master)
        os.close(self._terminal)
        if self._log:
            self._log.close()

    def wait_until_idle(self):
        """Waits, as someone listening does, until Orca has taken every event it has queued and
        has been quiet for a moment, for at most PACING_TIME: Orca that falls behind a quick
        succession of keys speaks the state it finds when it gets there, not what each key did.
        Orca 43 numbers no events; there only the quiet counts."""
        deadline = time.monotonic() + PACING_TIME
        with self._lock:
            while time.monotonic() < deadline:
                quiet = time.monotonic() - self._last_output
                if self._queued <= self._dequeued and quiet >= QUIET_TIME:
                    return
                self._lock.wait(max(QUIET_TIME - quiet, 0.02))

    def mark(self):
        """Where the utterances heard from now on begin."""
        with self._lock:
            return len(self._said)

    def said(self, since=0):
        with self._lock:
            return list(self._said[since:])

    def wait_until_said(self, expected, since):
        """Waits until the expected utterances have been said in this order, others between
        them allowed, at or after the index since. A pattern matches an utterance it is found
        in, a text only an equal one."""
        def matches(item, utterance):
            return item.search(utterance) if isinstance(item, re.Pattern) else item == utterance

        def heard_in_order():
            position = since
            for item in expected:
                while position < len(self._said) and not matches(item, self._said[position]):
                    position += 1
                if position == len(self._said):
                    return False
                position += 1
            return True

        began = datetime.datetime.now().strftime("%H:%M:%S.%f")
        with self._lock:
            if not self._lock.wait_for(heard_in_order, timeout=HEARING_TIME):
                recent = "\n".join(line.decode("utf-8", "replace")[:300] for line in self._recent)
                raise AssertionError(f"Orca did not say {expected} in this order from {began} "
                                     f"on; it said {self._said[since:]}; its last debug lines:"
                                     f"\n{recent}")


def announced(text):
    """The result as a screen reader announces it, whatever Orca puts before it."""
    return re.compile(re.escape(text) + "$")


class WhatOrcaSays(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        desktop = Desktop().__enter__()
        cls.addClassCleanup(desktop.close)

    def setUp(self):
        # A fresh Orca for each program run: Orca 48 keeps the state of a program that has
        # ended (its window, its alert) and can then miss the next one's first focus.
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.orca = Orca(folder.name)
        self.addCleanup(self.orca.close)
        since = self.orca.mark()
        self.app = Tresomat(EXECUTABLE)
        self.addCleanup(self.app.stop)
        self.orca.wait_until_said(["Tresomat Beta 3 frame", f"{FIELD_CAPTIONS['KG']} text"],
                                  since)

    def says(self, keys, expected):
        """Presses the keys (one xdotool key sequence) and waits until Orca has said the
        expected utterances in their order."""
        self.orca.wait_until_idle()
        since = self.orca.mark()
        self.app.key(*keys.split())
        self.orca.wait_until_said(expected, since)

    def types(self, text):
        """Types into the focused field, which selects its whole text, and waits until the
        field holds the text."""
        self.orca.wait_until_idle()
        since = self.orca.mark()
        self.app.type(text)

        def focused_field_text():
            for accessible in self.app.descendants_of_frame():
                if accessible.getState().contains(pyatspi.STATE_FOCUSED):
                    return accessible.queryText().getText(0, -1)
            return None
        wait_for(lambda: focused_field_text() == text, what=f"{text!r} in the focused field")
        self.orca.wait_until_said([text[-1]], since)  # as a listener, until Orca has echoed it

    def warns(self, text, expected):
        """Types a text that raises a warning, and waits until Orca has said the warning."""
        self.orca.wait_until_idle()
        since = self.orca.mark()
        self.app.type(text)
        self.orca.wait_until_said(expected, since)

    def test_window_tab_ring_and_warning(self):
        spoken = {"Berechnen": "Berechnen button", "Wichtiger Rat": "Wichtiger Rat button",
                  "Bieretikett": "Bieretikett image"}
        for name in TAB_RING:
            self.says("Tab", [spoken.get(name, f"{name} text")])
        self.says("shift+Tab", ["Bieretikett image"])
        self.says("Tab", [f"{FIELD_CAPTIONS['KG']} text"])
        # The value a warning leaves in the field, read when the focus comes back to it.
        self.warns("81", ["alert Tresomat", "Versuchs mal mit abnehmen!", "OK button"])
        self.says("Return", ["Tresomat Beta 3 frame", f"{FIELD_CAPTIONS['KG']} text", "81"])

    def test_each_value_is_read_whole(self):
        # A two-digit value, a value with a decimal comma and two one-character values.
        for text, next_field in (("75", "L"), ("1,5", "VOL"), ("5", "time")):
            self.types(text)
            self.says("Tab", [f"{FIELD_CAPTIONS[next_field]} text"])
        self.types("0")
        for name, text in (("VOL", "5"), ("L", "1,5"), ("KG", "75")):
            self.says("shift+Tab", [f"{FIELD_CAPTIONS[name]} text", f"{text} selected"])
        self.says("shift+Tab", ["Bieretikett image"])
        self.says("shift+Tab", [f"{FIELD_CAPTIONS['PR']} text"])
        self.says("Tab", ["Bieretikett image"])
        self.says("Tab", [f"{FIELD_CAPTIONS['KG']} text", "75 selected"])
        for name, text in (("L", "1,5"), ("VOL", "5"), ("time", "0")):
            self.says("Tab", [f"{FIELD_CAPTIONS[name]} text", f"{text} selected"])

    def test_result_is_heard_when_computed(self):
        for text, next_control in (("80", FIELD_CAPTIONS["L"]), ("0,5", FIELD_CAPTIONS["VOL"]),
                                   ("5", FIELD_CAPTIONS["time"]), ("1", "Berechnen")):
            self.types(text)
            self.says("Tab", [f"{next_control} text" if next_control != "Berechnen"
                              else "Berechnen button"])
        result = announced(f"{FIELD_CAPTIONS['PR']}: 0,105")
        self.says("space", ["space", result])
        self.assertEqual(self.app.focused(), "Berechnen")
        self.says("space", [result])  # the same result again, heard again

        # A result above 4: the figure first, then the alert it raises. Each step waits for all
        # that Orca says of the field it reaches, as someone listening does.
        self.says("shift+Tab", [f"{FIELD_CAPTIONS['time']} text", "1 selected"])
        self.says("shift+Tab", [f"{FIELD_CAPTIONS['VOL']} text", "5 selected"])
        self.types("40")
        self.says("shift+Tab", [f"{FIELD_CAPTIONS['L']} text", "0,5 selected"])
        self.types("3")
        self.says("shift+Tab", [f"{FIELD_CAPTIONS['KG']} text", "80 selected"])
        self.types("50")
        for name, text in (("L", "3"), ("VOL", "40"), ("time", "1")):
            self.says("Tab", [f"{FIELD_CAPTIONS[name]} text", f"{text} selected"])
        self.says("Tab", ["Berechnen button"])
        self.says("space", [announced(f"{FIELD_CAPTIONS['PR']}: 13,37"), "alert Tresomat",
                            "Call 112 for closer information"])
        self.says("Return", ["Berechnen button"])

        # The result read whole in its field, and the picture pressed with Space.
        self.says("Tab", ["Wichtiger Rat button"])
        self.says("Tab", [f"{FIELD_CAPTIONS['PR']} text", "13,37 selected"])
        self.says("Tab", ["Bieretikett image"])
        self.says("space", ["alert Tresomat", "S A U F E N ! ! !"])
        self.says("Return", ["Bieretikett image"])


if __name__ == "__main__":
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
