"""End-to-end checks in a Wayland session: the built Tresomat in weston with XWayland, asked for
window actions as a window manager's client asks, driven and read back through the
accessibility tree.

In a Wayland session that offers X11 the window goes through XWayland by choice (see
window/platformchoice.h); these checks hold the program to that choice, and see that Wayland
itself still carries the window where the user names it or no X server is there.

Usage: TRESOMAT_APP_ID=<app id> dbus-run-session -- python3 checks_wayland.py path/to/Tresomat
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

from Xlib import X, display, protocol

from desktop import check_fixed_with_close_box_only, wait_for, x_property
from wayland import TresomatOnWayland, WaylandDesktop

EXECUTABLE = None
APP_ID = os.environ.get("TRESOMAT_APP_ID")  # the desktop entry's name without ".desktop"
session = None


def setUpModule():
    global session
    session = WaylandDesktop().__enter__()


def tearDownModule():
    session.close()


def request_state(window_id, add, *states):
    """Asks the window manager to add or remove _NET_WM_STATE_<state>s, as a pager or a
    window's menu does."""
    connection = display.Display()
    try:
        atom = connection.intern_atom
        window = connection.create_resource_object("window", int(window_id))
        properties = [atom(f"_NET_WM_STATE_{s}") for s in states] + [0] * (2 - len(states))
        data = [1 if add else 0, *properties, 1, 0]  # 1: asked for by an application
        event = protocol.event.ClientMessage(window=window, client_type=atom("_NET_WM_STATE"),
                                             data=(32, data))
        connection.screen().root.send_event(
            event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        connection.flush()
    finally:
        connection.close()


def change_state(window_id, add, states):
    """Asks until the window manager has applied the change: weston's X11 window manager can miss
    a request made while it is still taking the window on."""
    wanted = [f"_NET_WM_STATE_{s}" for s in states]

    def applied():
        current = x_property(window_id, "_NET_WM_STATE")
        if all((name in current) == add for name in wanted):
            return True
        request_state(window_id, add, *states)
        return False

    wait_for(applied, interval=0.5, what=f"the window manager to {'apply' if add else 'undo'} "
             f"{' and '.join(states)}")


def offset(app, accessible):
    """Where a control lies in the window."""
    x, y, _, _ = app.extents(accessible)
    left, top, _, _ = app.extents(app.frame)
    return x - left, y - top


class WaylandTestCase(unittest.TestCase):
    env = None

    def setUp(self):
        self.app = TresomatOnWayland(EXECUTABLE, self.env)
        self.addCleanup(self.app.stop)

    def assertRuns(self):
        self.assertIsNone(self.app.process.poll(), self.app.process.stderr.read()
                          if self.app.process.poll() is not None else "")


class ThroughXWayland(WaylandTestCase):
    def box_window(self):
        result = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid",
                                 str(self.app.process.pid), "--name", "^Tresomat$"],
                                capture_output=True, text=True)
        return result.stdout.split()[0] if result.stdout.split() else None

    def test_window_with_caption_and_close_box_only(self):
        window_id = wait_for(self.app.x11_window, what="the window on XWayland")
        self.assertIn('"Tresomat Beta 3"', x_property(window_id, "_NET_WM_NAME"))
        check_fixed_with_close_box_only(self, window_id)
        self.assertEqual(self.app.extents(self.app.frame)[2:], (235, 284))

    def test_maximize_and_fullscreen_requests_do_not_end_it(self):
        window_id = wait_for(self.app.x11_window, what="the window on XWayland")
        kg = self.app.field("KG")
        place = offset(self.app, kg)
        for states in (("MAXIMIZED_VERT", "MAXIMIZED_HORZ"), ("FULLSCREEN",)):
            with self.subTest(states=states):
                change_state(window_id, True, states)
                self.assertRuns()
                self.assertEqual(offset(self.app, kg), place, "the controls keep their places")
                self.app.set_text("time", "2")
                wait_for(lambda: self.app.text("time") == "2", what="2 in time")
                change_state(window_id, False, states)
                wait_for(lambda: self.app.extents(self.app.frame)[2:] == (235, 284),
                         what="the window back at its size")
                self.assertRuns()

    def test_warning_over_the_window_then_estimate(self):
        self.app.set_text("KG", "81")
        boxes = wait_for(self.app.message_boxes, what="the warning")
        self.assertEqual(boxes, [("Tresomat", ["Versuchs mal mit abnehmen!"])])
        # Placing a window is the compositor's: the box says whose child it is, and GNOME and
        # KDE Plasma stand such a box over its window (weston places it by its own rule).
        box_id = wait_for(self.box_window, what="the box on XWayland")
        self.assertIn(f"window id # {hex(int(self.app.x11_window()))}",
                      x_property(box_id, "WM_TRANSIENT_FOR"))
        self.assertIn("_NET_WM_WINDOW_TYPE_DIALOG", x_property(box_id, "_NET_WM_WINDOW_TYPE"))
        self.app.press(self.app.message_box_button("OK"))
        wait_for(lambda: not self.app.message_boxes(), what="the warning to close")
        self.assertEqual(self.app.text("KG"), "81")

        for name, text in (("KG", "80"), ("L", "0,5"), ("VOL", "5"), ("time", "1")):
            self.app.set_text(name, text)
        self.assertEqual(self.app.message_boxes(), [])
        self.app.press(self.app.button("Berechnen"))
        wait_for(lambda: self.app.text("PR") == "0,105", what="0,105 in PR")
        self.assertEqual(self.app.message_boxes(), [])
        self.assertRuns()


class ThroughWaylandItself(WaylandTestCase):
    """Where the user names the platform, or the session has no X server, Wayland carries it."""

    def check_native(self):
        self.assertIsNone(self.app.x11_window())
        self.app.set_text("KG", "70")
        wait_for(lambda: self.app.text("KG") == "70", what="70 in KG")
        self.assertEqual(self.app.extents(self.app.field("KG"))[2:], (49, 19))
        self.assertRuns()


class UserNamesWayland(ThroughWaylandItself):
    env = {"QT_QPA_PLATFORM": "wayland"}

    def test_user_choice_is_obeyed(self):
        self.check_native()


class AppId(WaylandTestCase):
    """The app id that names the program to the compositor: the desktop entry's, whose icon and
    name the desktop shows for the window. The program's own Wayland log tells it."""

    def setUp(self):
        self.log = tempfile.TemporaryFile(mode="w+", encoding="utf-8", errors="replace")
        self.addCleanup(self.log.close)
        self.app = TresomatOnWayland(EXECUTABLE, {"QT_QPA_PLATFORM": "wayland",
                                                  "WAYLAND_DEBUG": "client"}, stderr=self.log)
        self.addCleanup(self.app.stop)

    def test_app_id_names_the_desktop_entry(self):
        def app_ids():
            self.log.seek(0)
            return re.findall(r'set_app_id\("([^"]*)"\)', self.log.read())
        self.assertEqual(wait_for(app_ids, what="the window's app id"), [APP_ID])


class NoXServer(ThroughWaylandItself):
    env = {"DISPLAY": ""}

    def test_wayland_without_x_server(self):
        self.check_native()


if __name__ == "__main__":
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
