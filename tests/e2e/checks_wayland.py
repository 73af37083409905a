"""End-to-end checks in a Wayland session: the built Tresomat in weston, GNOME's mutter or KDE's
KWin, each with XWayland, asked for window actions as a window manager's client asks, typed into
where the compositor has a keyboard, and read back through the accessibility tree.

In a Wayland session that offers X11 the window goes through XWayland by choice (see
window/platformchoice.h); these checks hold the program to that choice, see that the compositor
keeps it at its size with its message boxes over it, and that Wayland itself still carries the
window where the user names it or no X server is there. One set of checks for every compositor.

Usage: TRESOMAT_APP_ID=<app id> dbus-run-session -- python3 checks_wayland.py weston|mutter|kwin
           path/to/Tresomat
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

from Xlib import X, display, protocol

from desktop import (check_fixed_with_close_box_only, check_no_maximize_offered, wait_for,
                     x_property)
from tresomat import FIELD_CAPTIONS
from wayland import SESSIONS, TresomatOnWayland

EXECUTABLE = None
APP_ID = os.environ.get("TRESOMAT_APP_ID")  # the desktop entry's name without ".desktop"
COMPOSITOR = None
session = None


def setUpModule():
    global session
    session = SESSIONS[COMPOSITOR]().__enter__()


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
    """Asks for a change of state until the window manager has answered: applied it, or refused
    it (mutter maximizes no fixed-size window, KWin maximizes it not but makes it fullscreen).
    A refusal shows nothing, so each request is followed by one to keep the window above, which
    GNOME's and KDE's window managers grant in turn: once that shows, the request before it has
    been handled. weston's X11 window manager keeps no window above, and can miss a request made
    while it is still taking the window on; it applies these, which shows."""
    wanted = [f"_NET_WM_STATE_{s}" for s in states]

    def answered():
        current = x_property(window_id, "_NET_WM_STATE")
        if all((name in current) == add for name in wanted) or "_NET_WM_STATE_ABOVE" in current:
            return True
        request_state(window_id, add, *states)
        request_state(window_id, True, "ABOVE")
        return False

    def not_above():
        if "_NET_WM_STATE_ABOVE" not in x_property(window_id, "_NET_WM_STATE"):
            return True
        request_state(window_id, False, "ABOVE")
        return False

    what = f"the window manager to answer {'a' if add else 'an undo of'} {' and '.join(states)}"
    # mutter and KWin, started as their desktops start them, now and then answer no request for
    # twenty seconds and more after the window has come (seen on a machine of many cores), then
    # answer them all.
    wait_for(answered, interval=0.5, timeout=60, what=what)
    wait_for(not_above, interval=0.5, timeout=60,
             what="the window manager to take back the window above")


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

    def enter(self, control_name, text):
        """Types into a field where the compositor has a keyboard, else sets it as a screen
        reader does (weston's headless backend has no seat)."""
        if session.KEYBOARD:
            self.app.fill(control_name, text)
        else:
            self.app.set_text(control_name, text)


class ThroughXWayland(WaylandTestCase):
    def box_window(self):
        result = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid",
                                 str(self.app.process.pid), "--name", "^Tresomat$"],
                                capture_output=True, text=True)
        return result.stdout.split()[0] if result.stdout.split() else None

    def active_window(self):
        result = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True)
        return result.stdout.strip()

    def wait_for_box_focus(self, box_id):
        """Waits until keys reach the box: the compositor names it the active window as it
        decides, before the X server has moved the keyboard there, so the program's own word,
        given as the X server hands it the focus, is waited for too."""
        wait_for(lambda: self.active_window() == box_id and self.app.message_box_has_focus(),
                 what="the box to have the focus")

    def test_window_with_caption_and_close_box_only(self):
        window_id = wait_for(self.app.x11_window, what="the window on XWayland")
        self.assertIn('"Tresomat Beta 3"', x_property(window_id, "_NET_WM_NAME"))
        check_fixed_with_close_box_only(self, window_id)
        self.assertEqual(self.app.extents(self.app.frame)[2:], (235, 284))
        if session.KEYBOARD:  # weston's X11 window manager lists no actions
            check_no_maximize_offered(self, window_id)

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
                # KWin on a busy machine takes its time to undo a fullscreen window.
                wait_for(lambda: self.app.extents(self.app.frame)[2:] == (235, 284),
                         timeout=30, what="the window back at its size")
                self.assertRuns()

    def test_warning_over_the_window_then_estimate(self):
        window_id = wait_for(self.app.x11_window, what="the window on XWayland")
        self.enter("KG", "81")
        boxes = wait_for(self.app.message_boxes, what="the warning")
        # Its caption is read from its X window (box_window); its accessible name is Qt's
        # platform theme's: Qt 6.8 names a message box by its text in a GNOME session.
        self.assertEqual([texts for _, texts in boxes], [["Versuchs mal mit abnehmen!"]])
        # Placing a window is the compositor's: the box says whose child it is, and GNOME and
        # KDE Plasma stand such a box over its window (weston places it by its own rule).
        box_id = wait_for(self.box_window, what="the box on XWayland, captioned Tresomat")
        self.assertIn(f"window id # {hex(int(window_id))}",
                      x_property(box_id, "WM_TRANSIENT_FOR"))
        self.assertIn("_NET_WM_WINDOW_TYPE_DIALOG", x_property(box_id, "_NET_WM_WINDOW_TYPE"))
        if session.KEYBOARD:
            self.wait_for_box_focus(box_id)
            self.app.key("Return")
        else:
            self.app.press(self.app.message_box_button("OK"))
        wait_for(lambda: not self.app.message_boxes(), what="the warning to close")
        self.assertEqual(self.app.text("KG"), "81")
        if session.KEYBOARD:
            wait_for(lambda: self.active_window() == window_id
                     and self.app.focused() == FIELD_CAPTIONS["KG"],
                     what="the window to have the focus again, in KG")

        for name, text in (("KG", "80"), ("L", "0,5"), ("VOL", "5"), ("time", "1")):
            self.enter(name, text)
        self.assertEqual(self.app.message_boxes(), [])
        self.app.press(self.app.button("Berechnen"))
        wait_for(lambda: self.app.text("PR") == "0,105", what="0,105 in PR")
        if session.KEYBOARD:
            self.app.settle()  # a box that the result raised would be showing by now
        self.assertEqual(self.app.message_boxes(), [])
        self.assertRuns()

    def test_keys_at_machine_speed(self):
        """A box closed with Return and a change that warns again sent with it, at once: the
        second warning opens in a box of its own, and the field ends as typed."""
        if not session.KEYBOARD:
            print(f"\n  {session.NAME}: no keyboard in its headless backend, so no keys to send "
                  "at once; checked where the compositor has one", file=sys.stderr)
            return
        self.app.fill("KG", "81")
        for typed, text in (("0", "810"), ("5", "8105")):
            box_id = wait_for(self.box_window, what="the box on XWayland")
            self.wait_for_box_focus(box_id)
            self.app.keys_at_once("Return", typed)
            for attempt in range(3):
                try:
                    wait_for(lambda: self.box_window() not in (None, box_id),
                             what=f"the next warning after {typed}")
                    break
                except TimeoutError as error:
                    # A key that reached the program is in the field, and its warning must
                    # show. One that the X server handed to no window, as the compositor moved
                    # the keyboard from the closed box (the window system's own race, which a
                    # server busy with other work makes likelier), never reached it: the field
                    # reads as before, and the step is taken again.
                    self.assertEqual(self.app.text("KG"), text[:-1],
                                     f"{error}: a key in the field without its warning")
                    if attempt == 2:
                        raise AssertionError(f"{error}: the keys were lost three times") from None
                    print(f"\n  {session.NAME}: keys sent at once never reached the program; "
                          "sent again", file=sys.stderr)
                    if self.box_window() == box_id:
                        self.wait_for_box_focus(box_id)
                        self.app.keys_at_once("Return", typed)
                    else:
                        wait_for(lambda: self.app.focused() == FIELD_CAPTIONS["KG"],
                                 what="the focus back in KG")
                        self.app.key(typed)
            self.assertEqual([texts for _, texts in self.app.message_boxes()],
                             [["Versuchs mal mit abnehmen!"]])
            self.assertEqual(self.app.text("KG"), text)
        self.wait_for_box_focus(self.box_window())
        self.app.key("Return")
        wait_for(lambda: not self.app.message_boxes(), what="the last warning to close")
        self.app.settle()
        self.assertEqual(self.app.message_boxes(), [])
        self.assertEqual(self.app.text("KG"), "8105")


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
    COMPOSITOR = sys.argv.pop(1)
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
