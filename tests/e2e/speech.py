"""What a blind user hears: Orca, the screen reader, runs beside the program on the test's X
server and accessibility bus, and every utterance it makes is read from its debug file.

Orca writes that file through a buffer, so it is read once Orca has ended. Each key waits for
the focus it moves to appear in the accessibility tree, and a moment more for Orca to speak.

Usage: dbus-run-session -- python3 speech.py path/to/Tresomat
"""

import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

import pyatspi

from desktop import Desktop, stop, wait_for
from tresomat import FIELD_CAPTIONS, TAB_RING, Tresomat

EXECUTABLE = None
SPEAKING_TIME = 0.6  # seconds Orca is given to speak after each event


def on_bus(name):
    desktop = pyatspi.Registry.getDesktop(0)
    return any(app is not None and app.name == name
               for app in (desktop.getChildAtIndex(i) for i in range(desktop.childCount)))


class Orca:
    """Orca with a settings folder of its own (its defaults), speaking into its debug file."""

    def __init__(self, folder):
        self.log = os.path.join(folder, "orca-debug.txt")
        home = os.path.join(folder, "home")
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "data"))
        self.process = subprocess.Popen(["orca", "--replace", "--debug-file", self.log], env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        wait_for(lambda: on_bus("orca"), timeout=30, what="Orca on the accessibility bus")
        time.sleep(1)  # its first event listeners

    def utterances(self):
        """Everything Orca said; ends Orca first, so that its debug file is complete.

        Orca's releases word the same things a little differently ("Berechnen push button." in
        Orca 43, "Berechnen button." in Orca 48, a full stop or none after an image): the
        utterances come back with "push button" as "button" and without a closing full stop."""
        stop(self.process)
        with open(self.log, encoding="utf-8", errors="replace") as log:
            said = re.findall(r"SPEECH OUTPUT: '(.*?)'", log.read())
        return [re.sub(r"\.$", "", utterance.strip()).replace("push button", "button")
                for utterance in said]


class WhatOrcaSays(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        desktop = Desktop().__enter__()
        self.addCleanup(desktop.close)
        self.orca = Orca(folder.name)
        self.addCleanup(stop, self.orca.process)
        self.app = Tresomat(EXECUTABLE)
        self.addCleanup(self.app.stop)

    def press(self, key, focus):
        self.app.key(key)
        wait_for(lambda: self.app.focused() == focus, what=f"the focus on {focus}")
        time.sleep(SPEAKING_TIME)

    def assertSaidInOrder(self, said, expected):
        position = 0
        for utterance in expected:
            self.assertIn(utterance, said[position:], f"Orca said {said}")
            position = said.index(utterance, position) + 1

    def test_window_tab_ring_and_warning(self):
        wait_for(lambda: self.app.focused() == FIELD_CAPTIONS["KG"], what="the focus in KG")
        time.sleep(SPEAKING_TIME)
        ring = TAB_RING
        for name in ring:
            self.press("Tab", name)
        self.press("shift+Tab", "Bieretikett")
        self.press("Tab", FIELD_CAPTIONS["KG"])
        self.app.type("81")
        wait_for(self.app.message_boxes, what="the warning")
        time.sleep(SPEAKING_TIME)
        self.app.key("Return")
        wait_for(lambda: not self.app.message_boxes(), what="the warning to close")
        time.sleep(SPEAKING_TIME)

        spoken = {"Berechnen": "Berechnen button", "Wichtiger Rat": "Wichtiger Rat button",
                  "Bieretikett": "Bieretikett image"}
        said = self.orca.utterances()
        self.assertSaidInOrder(said, [
            "Tresomat Beta 3 frame", f"{FIELD_CAPTIONS['KG']} text",
            *(spoken.get(name, f"{name} text") for name in ring),
            "Bieretikett image", f"{FIELD_CAPTIONS['KG']} text",
            "alert Tresomat", "Versuchs mal mit abnehmen!", "OK button",
            "Tresomat Beta 3 frame", f"{FIELD_CAPTIONS['KG']} text"])


if __name__ == "__main__":
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
