"""End-to-end checks: the built Tresomat on a real X server with a real window manager, driven by
real keyboard and mouse events and read back through the accessibility tree.

Usage: dbus-run-session -- python3 checks.py path/to/Tresomat
"""

import os
import subprocess
import sys
import unittest

import pyatspi
from gi.repository import GLib

from atspievents import EventLog
from desktop import (Desktop, check_fixed_with_close_box_only, check_no_maximize_offered,
                     wait_for, x_property)
from tresomat import (BUTTON_CAPTIONS, FIELD_CAPTIONS, TAB_RING, Tresomat, descendants,
                      xdotool)

EXECUTABLE = None
desktop = None

BELOW = "Noch darfst Du fahren..."
ABOVE = ("Wenn du Spass dran hast, kannst du auch noch fahren. "
         "Aber lass dich nicht von den grünen Männern anhalten!")


def setUpModule():
    global desktop
    desktop = Desktop().__enter__()


def tearDownModule():
    desktop.close()


def client_geometry(window_id):
    info = subprocess.run(["xwininfo", "-id", window_id], capture_output=True, text=True,
                          check=True).stdout
    values = {}
    for line in info.splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
            int(values["Width"]), int(values["Height"]))


class TresomatTestCase(unittest.TestCase):
    env = None

    def setUp(self):
        self.app = Tresomat(EXECUTABLE, self.env)
        self.addCleanup(self.app.stop)

    def expect_box(self, text):
        """Waits for the one message box, checks it and closes it with Enter."""
        boxes = wait_for(self.app.message_boxes, what=f"the message {text!r}")
        self.assertEqual(boxes, [("Tresomat", [text])])
        self.app.close_message_box()

    def expect_no_box(self):
        self.app.settle()
        self.assertEqual(self.app.message_boxes(), [])


class StartAndWindow(TresomatTestCase):
    def test_start(self):
        self.assertIn('"Tresomat Beta 3"', x_property(self.app.window_id, "_NET_WM_NAME"))
        self.assertEqual(client_geometry(self.app.window_id)[2:], (235, 284))
        for name in FIELD_CAPTIONS:
            self.assertEqual(self.app.text(name), "", name)
        wait_for(lambda: self.app.focused() == FIELD_CAPTIONS["KG"], what="focus in KG")
        self.assertEqual(self.app.message_boxes(), [])
        # A task switcher shows the 32 px image; blown up from 16 px it would be blurred.
        self.assertEqual(wait_for(self.app.icon_sizes, what="the window's icon"),
                         [(16, 16), (32, 32)])

    def test_qt_texts_speak_the_users_language(self):
        # A menu is no child of the window: it is met, as a screen reader meets it, as it shows.
        menus = []

        def showing(event):
            if event.detail1 and event.source.getRole() == pyatspi.ROLE_POPUP_MENU:
                menus.append([a.name.split("\t")[0] for a in descendants(event.source)
                              if a.getRole() == pyatspi.ROLE_MENU_ITEM])

        def menu_shown():
            context = GLib.MainContext.default()
            while context.iteration(False):
                pass
            return menus

        pyatspi.Registry.registerEventListener(showing, "object:state-changed:showing")
        self.addCleanup(pyatspi.Registry.deregisterEventListener, showing,
                        "object:state-changed:showing")
        # The icon comes with the rest of what waits for the first frame, Qt's texts among it.
        wait_for(self.app.icon_sizes, what="the window's icon")
        self.app.click(self.app.field("KG"), button=3)
        items = wait_for(menu_shown, what="the field's context menu")[0]
        self.app.key("Escape")
        self.assertIn("Kopieren", items)
        self.assertIn("Alles auswählen", items)

    def test_fixed_size_with_close_box_only(self):
        check_fixed_with_close_box_only(self, self.app.window_id)
        check_no_maximize_offered(self, self.app.window_id)

    def test_controls_are_drawn_in_the_window(self):
        # One X window for the form: its controls have no native windows of their own, also
        # after a message box has come and gone.
        def children():
            tree = subprocess.run(["xwininfo", "-children", "-id", self.app.window_id],
                                  capture_output=True, text=True, check=True).stdout
            return next(line for line in tree.splitlines() if "child" in line).strip()
        self.assertEqual(children(), "0 children.")
        self.app.fill("KG", "81")
        wait_for(self.app.message_boxes, what="the warning")
        self.app.close_message_box()
        self.assertEqual(children(), "0 children.")

    def test_fields_are_named_by_their_labels(self):
        labels = {a.name for a in self.app.descendants_of_frame()
                  if a.getRole() == pyatspi.ROLE_LABEL}
        for caption in FIELD_CAPTIONS.values():
            self.assertIn(caption, labels)
            self.assertEqual(self.app.control(pyatspi.ROLE_TEXT, caption).name, caption)

    def test_tab_ring(self):
        ring = TAB_RING
        wait_for(lambda: self.app.focused() == FIELD_CAPTIONS["KG"], what="focus in KG")
        for expected in ring:
            self.app.key("Tab")
            wait_for(lambda: self.app.focused() == expected, what=f"focus on {expected}")
        for expected in reversed(ring[:-1]):
            self.app.key("shift+Tab")
            wait_for(lambda: self.app.focused() == expected, what=f"focus back on {expected}")


class ScreenReader(TresomatTestCase):
    """What a screen reader meets: roles, names and actions, and the events it speaks from."""

    def setUp(self):
        # Listening starts before the program does, as a screen reader's does.
        self.heard = EventLog("window:activate", "object:state-changed:focused",
                              "object:state-changed:showing")
        self.addCleanup(self.heard.close)
        super().setUp()

    def test_window_is_a_frame_named_by_its_caption(self):
        self.assertEqual(self.app.frame.getRole(), pyatspi.ROLE_FRAME)
        self.assertEqual(self.app.frame.name, "Tresomat Beta 3")
        self.heard.wait(("window:activate", pyatspi.ROLE_FRAME, "Tresomat Beta 3", 0))

    def test_controls_have_their_roles_names_and_actions(self):
        field, button, label = pyatspi.ROLE_TEXT, pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_LABEL
        fields = [(field, FIELD_CAPTIONS[name], ["SetFocus"]) for name in ("KG", "L", "VOL", "time")]
        buttons = [(button, caption, ["Press", "SetFocus"]) for caption in BUTTON_CAPTIONS.values()]
        labels = [(label, FIELD_CAPTIONS[name], []) for name in ("PR", "KG", "L", "VOL", "time")]
        makers = [(label, a.name, []) for a in self.app.descendants_of_frame()
                  if a.getRole() == label and a.name not in FIELD_CAPTIONS.values()]
        expected = (fields + buttons + [(field, FIELD_CAPTIONS["PR"], ["SetFocus"])] + labels +
                    makers + [(pyatspi.ROLE_IMAGE, "Bieretikett", ["Press", "SetFocus"]),
                              (pyatspi.ROLE_SEPARATOR, "", []), (pyatspi.ROLE_SEPARATOR, "", []),
                              # what speaks a result as it is written; hidden until then
                              (pyatspi.ROLE_NOTIFICATION, "", [])])
        self.assertEqual(len(makers), 3)

        def actions(accessible):
            try:
                action = accessible.queryAction()
            except NotImplementedError:
                return []
            return sorted(action.getName(index) for index in range(action.nActions))

        actual = [(a.getRole(), a.name, actions(a)) for a in self.app.descendants_of_frame()]
        self.assertEqual(actual, expected)
        self.assertTrue(self.app.field("PR").queryEditableText())

    def test_focus_is_announced_on_every_tab(self):
        ring = TAB_RING
        roles = {"Berechnen": pyatspi.ROLE_PUSH_BUTTON, "Wichtiger Rat": pyatspi.ROLE_PUSH_BUTTON,
                 "Bieretikett": pyatspi.ROLE_IMAGE}
        self.heard.wait(("object:state-changed:focused", pyatspi.ROLE_TEXT, FIELD_CAPTIONS["KG"],
                         1))
        for key, order in (("Tab", ring), ("shift+Tab", list(reversed(ring[:-1])) + [ring[-1]])):
            for name in order:
                since = self.heard.mark()
                self.app.key(key)
                event = ("object:state-changed:focused", roles.get(name, pyatspi.ROLE_TEXT), name,
                         1)
                self.heard.wait(event, f"focus on {name} after {key}", since)

    def test_warning_is_an_alert_with_its_prompt(self):
        self.app.fill("KG", "81")
        self.heard.wait(("object:state-changed:showing", pyatspi.ROLE_ALERT, "Tresomat", 1))
        alert = next(window for window in (self.app.application.getChildAtIndex(index)
                                           for index in range(self.app.application.childCount))
                     if window is not None and window.getRole() == pyatspi.ROLE_ALERT)
        self.assertEqual([a.name for a in descendants(alert) if a.getRole() == pyatspi.ROLE_LABEL
                          and a.name], ["Versuchs mal mit abnehmen!"])
        self.expect_box("Versuchs mal mit abnehmen!")

    def test_picture_is_pressed_through_its_action(self):
        picture = self.app.control(pyatspi.ROLE_IMAGE, "Bieretikett")
        action = picture.queryAction()
        names = [action.getName(index) for index in range(action.nActions)]
        action.doAction(names.index("Press"))  # returns at once, before the modal box closes
        self.expect_box("S A U F E N ! ! !")
        self.assertEqual(self.app.text("KG"), "")
        self.assertIsNone(self.app.process.poll())


class Behaviour(TresomatTestCase):
    def test_estimate(self):
        for name, text in (("L", "0,5"), ("VOL", "5"), ("KG", "80"), ("time", "1")):
            self.app.fill(name, text)
        self.app.click(self.app.button("Berechnen"))
        wait_for(lambda: self.app.text("PR") == "0,105", what="0,105 in PR")
        self.expect_no_box()

        for name, text in (("L", "3"), ("VOL", "40"), ("KG", "50")):
            self.app.fill(name, text)
        self.app.click(self.app.button("Berechnen"))
        self.expect_box("Call 112 for closer information")
        self.assertEqual(self.app.text("PR"), "13,37")

    def test_failure_leaves_result(self):
        self.app.fill("PR", "1,2")
        self.app.fill("KG", "80")
        self.app.click(self.app.button("Berechnen"))
        self.expect_box("Bitte eine Zahl eingeben: Menge des Getränkes in Liter")
        self.assertEqual(self.app.text("PR"), "1,2")
        wait_for(lambda: self.app.focused() == FIELD_CAPTIONS["L"], what="focus in L")

    def test_warnings(self):
        for name, text, message in (("KG", "81", "Versuchs mal mit abnehmen!"),
                                    ("L", "7", "Das glaubst du doch wohl selber nicht!"),
                                    ("VOL", "61", "Trink das besser nicht!"),
                                    ("time", "9", "Du Dauersäufer"),
                                    ("PR", "5", "Call 112 for closer information")):
            self.app.fill(name, text)
            self.expect_box(message)
            self.assertEqual(self.app.text(name), text)

    def test_advice_and_picture(self):
        self.app.click(self.app.button("Rat"))
        self.expect_box(BELOW)
        for pr, advice in (("0,3", BELOW), ("0,6", ABOVE), ("0,5", None)):
            self.app.fill("PR", pr)
            self.app.click(self.app.button("Rat"))
            if advice:
                self.expect_box(advice)
            else:
                self.expect_no_box()
        self.app.click(self.app.control(pyatspi.ROLE_IMAGE, "Bieretikett"))
        self.expect_box("S A U F E N ! ! !")

    def test_enter_and_escape_in_field(self):
        self.app.fill("KG", "70")
        for key in ("Return", "KP_Enter", "Escape"):
            self.app.key(key)
        self.expect_no_box()
        self.assertEqual(self.app.text("KG"), "70")
        self.assertIsNone(self.app.process.poll())

    def test_close_box_ends_program(self):
        self.app.fill("KG", "70")
        x, y, width, _ = client_geometry(self.app.window_id)
        extents = x_property(self.app.window_id, "_NET_FRAME_EXTENTS").split("=")[1]
        top = int(extents.split(",")[2])
        # openbox puts the close box at the right end of the title bar.
        xdotool("mousemove", "--sync", str(x + width - 10), str(y - top // 2))
        xdotool("click", "1")
        self.assertEqual(self.app.process.wait(timeout=5), 0)



class AtMachineSpeed(TresomatTestCase):
    """A box closed with Return and the next key sent with it, with no wait between the keys:
    every warning the rules owe opens, once and in order, heard as a screen reader hears it, and
    the fields end as typed."""

    def setUp(self):
        self.heard = EventLog("object:state-changed:showing")
        self.addCleanup(self.heard.close)
        super().setUp()

    def next_box(self, text, *keys):
        """Sends Return and the keys at once, as soon as the box has the focus, and waits for the
        next box to open."""
        wait_for(self.app.message_box_has_focus, what="the message box to have the focus")
        since = self.heard.mark()
        self.app.keys_at_once("Return", *keys)
        self.heard.wait(("object:state-changed:showing", pyatspi.ROLE_ALERT, "Tresomat", 1),
                        f"the box after {keys}", since)
        self.assertEqual(wait_for(self.app.message_boxes, what="the box"),
                         [("Tresomat", [text])])

    def test_a_change_that_warns_again(self):
        self.app.fill("KG", "81")
        wait_for(self.app.message_boxes, what="the first warning")
        for typed in ("0", "5"):
            self.next_box("Versuchs mal mit abnehmen!", typed)
        self.app.close_message_box()
        self.expect_no_box()
        self.assertEqual(self.app.text("KG"), "8105")

    def test_berechnen_pressed_again(self):
        for name, text in (("L", "3"), ("VOL", "40"), ("KG", "50"), ("time", "1")):
            self.app.fill(name, text)
        self.app.click(self.app.button("Berechnen"))
        wait_for(self.app.message_boxes, what="the first warning")
        for _ in range(2):
            self.next_box("Call 112 for closer information", "space")
        self.app.close_message_box()
        self.expect_no_box()
        self.assertEqual(self.app.text("PR"), "13,37")

class DoubleScale(TresomatTestCase):
    env = {"QT_SCALE_FACTOR": "2"}

    def test_scale_factor_two_doubles_everything(self):
        left, top, width, height = client_geometry(self.app.window_id)
        self.assertEqual((width, height), (470, 568))

        # Qt reports accessible extents in logical pixels: the layout in them is unchanged.
        expected = {FIELD_CAPTIONS["KG"]: (8, 8, 49, 19), FIELD_CAPTIONS["PR"]: (8, 160, 49, 19),
                    "Wichtiger Rat": (152, 120, 81, 25), "Bieretikett": (152, 200, 53, 61)}
        for name, (x, y, w, h) in expected.items():
            control = next(a for a in self.app.descendants_of_frame() if a.name == name)
            cx, cy, cw, ch = self.app.extents(control)
            self.assertEqual((cx - left // 2, cy - top // 2, cw, ch), (x, y, w, h), name)

        # On the screen the dividing line at logical y 112 lies at y 224, two pixels thick.
        column = subprocess.run(
            ["import", "-window", self.app.window_id, "-crop", "1x6+200+222", "-depth", "8",
             "txt:-"], capture_output=True, text=True, check=True).stdout
        grey = [int(line.split("(")[1].split(",")[0]) for line in column.splitlines()[1:]]
        self.assertEqual([value < 128 for value in grey],
                         [False, False, True, True, False, False], grey)


class NoDisplay(unittest.TestCase):
    def test_without_display_says_so_and_exits_1(self):
        bare = {k: v for k, v in os.environ.items()
                if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        # Not set, or set to nothing, as a session without a display may export them.
        for display in ({}, {"DISPLAY": ""}, {"DISPLAY": "", "WAYLAND_DISPLAY": ""}):
            with self.subTest(display=display):
                result = subprocess.run([EXECUTABLE], env=dict(bare, **display),
                                        capture_output=True, text=True, timeout=10)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertIn("no graphical display", result.stderr)

    def test_unreachable_display_exits_1_without_core_dump(self):
        env = dict(os.environ, DISPLAY=":4711", QT_QPA_PLATFORM="xcb")
        env.pop("WAYLAND_DISPLAY", None)
        result = subprocess.run([EXECUTABLE], env=env, capture_output=True, text=True, timeout=10)
        self.assertEqual(result.returncode, 1, result.stderr)  # not -6 (SIGABRT)
        self.assertIn("could not connect to display", result.stderr)


if __name__ == "__main__":
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
