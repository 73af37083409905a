"""What a blind user hears of Tresomat's page: Orca, the screen reader, runs beside a real
browser on the test's X server and accessibility bus, as tests/e2e/speech.py runs it beside the
desktop program, and every utterance it makes is read as it makes it (from its debug output).

Usage: dbus-run-session -- python3 speech_web.py path/to/Tresomat-VERSION-web ENGINE
"""

import re
import sys
import tempfile
import unittest

import atspi_web
import pyatspi
from atspi_web import ENGINES, Browser
from browser import Server
from desktop import Desktop, wait_for
from speech import Orca, announced
from tresomat import CALL, FIELD_CAPTIONS

HEARING_TIME = 90  # s at most for the page, its first start compiling 15 MB of WebAssembly


class WhatOrcaSaysInTheBrowser(unittest.TestCase):
    def setUp(self):
        self.server = Server(atspi_web.FOLDER)
        self.addCleanup(self.server.stop)
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.orca = Orca(folder.name)
        self.addCleanup(self.orca.close)
        since = self.orca.mark()
        self.browser = Browser(ENGINES[atspi_web.ENGINE], self.server.address)
        self.addCleanup(self.browser.close)
        # The page's start, heard as it comes: the field that has the keys.
        try:
            wait_for(lambda: self.browser.focused() == (pyatspi.ROLE_ENTRY, FIELD_CAPTIONS["KG"]),
                     timeout=HEARING_TIME, what="the focus in KG")
            self.orca.wait_until_said([re.compile(re.escape(FIELD_CAPTIONS["KG"]))], since)
        except (AssertionError, TimeoutError) as error:
            raise AssertionError(f"{error}; the browser's output: {self.browser.output()}")

    def types(self, text):
        self.orca.wait_until_idle()
        since = self.orca.mark()
        self.browser.type(text)
        self.orca.wait_until_said([text[-1]], since)  # as a listener, until Orca has echoed it

    def tab_to(self, name, role, said):
        """Tab, once Orca has caught up: the focus on the named control in the tree, and Orca
        says its name and role."""
        self.orca.wait_until_idle()
        since = self.orca.mark()
        self.browser.key("Tab")
        wait_for(lambda: self.browser.focused() == (role, name), timeout=HEARING_TIME,
                 what=f"the focus on {name}")
        self.orca.wait_until_said([re.compile(re.escape(f"{name} {said}"))], since)

    def test_result_heard_before_its_warning(self):
        for text, next_control in (("60", FIELD_CAPTIONS["L"]), ("1", FIELD_CAPTIONS["VOL"]),
                                   ("45", FIELD_CAPTIONS["time"])):
            self.types(text)
            self.tab_to(next_control, pyatspi.ROLE_ENTRY, "entry")
        self.types("0")
        self.tab_to("Berechnen", pyatspi.ROLE_PUSH_BUTTON, "button")
        self.orca.wait_until_idle()
        since = self.orca.mark()
        self.browser.key("space")
        result = announced(f"{FIELD_CAPTIONS['PR']}: 4,2")
        # The box, spoken with its text as its button takes the focus, after the result: its
        # title and role ("alert Tresomat" in Chromium, "Tresomat dialog" before its text in
        # Firefox), its text, its button.
        self.orca.wait_until_said([result, re.compile(re.escape(CALL)),
                                   re.compile(r"\bOK button\b")], since)
        said = self.orca.said(since)
        first = [i for i, u in enumerate(said) if result.search(u)][0]
        text = [i for i, u in enumerate(said) if CALL in u and i > first][0]
        self.assertTrue(any(re.search(r"\b(alert Tresomat|Tresomat dialog)\b", u)
                            for u in said[first + 1:text + 1]), f"the box named: {said}")
        # Closed, the focus heard back on Berechnen.
        self.orca.wait_until_idle()
        since = self.orca.mark()
        self.browser.key("Return")
        self.orca.wait_until_said([re.compile(r"\bBerechnen button\b")], since)


if __name__ == "__main__":
    atspi_web.FOLDER, atspi_web.ENGINE = sys.argv[1], sys.argv[2]
    del sys.argv[1:3]
    with Desktop():
        unittest.main(verbosity=2)
