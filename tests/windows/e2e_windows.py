"""End-to-end checks of Tresomat for Windows: the Tresomat.exe of the zip that users download,
run from the zip's folder under Wine, on a real X server with a window manager, as Windows 10 and
as Windows 11, typed into with real keys and read back as a user reads it: from the window
manager's view of its windows, from the clipboard and from what it draws.

Usage: dbus-run-session -- python3 e2e_windows.py path/to/Tresomat-VERSION-win64.zip picture.gif
(with TRESOMAT_WINE and TRESOMAT_WINE_FOLDER set, as CTest sets them)
"""

import os
import shutil
import subprocess
import sys
import unittest
import zipfile

import wine
from desktop import Desktop, check_fixed_with_close_box_only, wait_for, x_property
from screen import contains_image, lines_drawn, read_image, screenshot, words_drawn
from tresomat import (BUTTON_CAPTIONS, CAPTION, CAPTION_BOXES, CONTEXT_MENU, FIELD_CAPTIONS,
                      PICTURE_BOX, keys_at_once, xdotool)

ZIP = PICTURE = EXECUTABLE = None
BUTTON_BOX = (8, 120, 81, 25)  # Berechnen with its frame


def setUpModule():
    """The zip unpacked as a user unpacks it, into a folder of its own."""
    global EXECUTABLE
    folder = os.path.join(wine.FOLDER, "unzipped")
    shutil.rmtree(folder, ignore_errors=True)
    with zipfile.ZipFile(ZIP) as archive:
        archive.extractall(folder)
    found = [os.path.join(top, name) for top, _, names in os.walk(folder) for name in names
             if name == "Tresomat.exe"]
    if len(found) != 1:
        raise AssertionError(f"{ZIP} holds {len(found)} Tresomat.exe")
    EXECUTABLE = found[0]


def set_windows_version(version):
    """The Windows version that Wine reports to the programs of the prefix from now on."""
    wine.run("reg", "add", r"HKCU\Software\Wine", "/v", "Version", "/t", "REG_SZ", "/d", version,
             "/f")


def key(*keys):
    xdotool("key", "--clearmodifiers", *keys)


def type_text(text):
    xdotool("type", "--clearmodifiers", text)


def clipboard():
    result = subprocess.run(["xclip", "-selection", "clipboard", "-o"], capture_output=True,
                            text=True, timeout=10)
    return result.stdout if result.returncode == 0 else None


def copied(*keys):
    """What the keys copy to the clipboard: it is emptied first, then read until it holds
    something new."""
    subprocess.run(["xclip", "-selection", "clipboard", "-i", "/dev/null"], check=True)
    wait_for(lambda: clipboard() in ("", None), what="the clipboard to empty")
    key(*keys)
    return wait_for(clipboard, what=f"the clipboard to take what {' '.join(keys)} copied")


class ProgramChecks:
    """One program run on one Windows version, checked step by step as one user would go
    through it."""

    VERSION = None

    def setUp(self):
        set_windows_version(self.VERSION)
        self.desktop = Desktop()
        self.desktop.__enter__()
        self.addCleanup(self.desktop.close)
        # Wine hands a program the variables of the Linux session it runs in: on a Wayland
        # desktop both of these. They mean nothing to a Windows program.
        environment = {**os.environ, "WAYLAND_DISPLAY": "wayland-0"}
        self.process = wine.start(EXECUTABLE, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, env=environment)
        self.addCleanup(wine.end, self.process)
        self.window = wait_for(lambda: wine.find_window(CAPTION), timeout=60,
                               what="the Tresomat window")
        wait_for(lambda: wine.active_window() == self.window, what="the window to take the focus")

    def box(self):
        """The message box that shows now: its X window, once it holds the focus."""
        def shown():
            box = wine.find_window("Tresomat")
            return box if box and wine.active_window() == box else None
        return wait_for(shown, what="a message box with the focus")

    def message(self, box):
        """The box's title and text, as Ctrl+C on a Windows message box copies them."""
        lines = [line.strip() for line in copied("ctrl+c").splitlines()
                 if not line.startswith("---")]
        self.assertIn(hex(self.window), x_property(box, "WM_TRANSIENT_FOR"),
                      "the box stands over the window")
        return lines

    def close_box(self, box):
        key("Return")
        wait_for(lambda: wine.find_window("Tresomat") is None, what="the box to close")
        wait_for(lambda: wine.active_window() == self.window, what="the focus back in the window")

    def test_window(self):
        self.assertEqual(wine.caption(self.window), CAPTION)
        self.assertEqual(wine.client_geometry(self.window), (143, 116, 235, 284))
        check_fixed_with_close_box_only(self, self.window)

        # The picture, pixel for pixel, in its box. It comes a moment after the window's first
        # frame, so the screenshot is taken again until it shows.
        def with_picture():
            image = screenshot(self.window)
            return image if contains_image(image, PICTURE_BOX, PICTURE) else None
        image = wait_for(with_picture, what="the picture drawn in its box")
        LOOKS[self.VERSION] = image
        # Every caption whole, each word as written, as drawn in Windows' dialog font.
        for text, box in CAPTION_BOXES:
            with self.subTest(caption=text):
                self.assertEqual(words_drawn(image, box), text.split())

    def test_context_menu_in_german(self):
        # The menu key opens the field's context menu: Qt's own texts, in German from the
        # translation built into the program.
        windows = set(wine.program_windows())
        key("Menu")
        menu = wait_for(lambda: set(wine.program_windows()) - windows,
                        what="the context menu to show").pop()
        lines = wait_for(lambda: lines_drawn(screenshot(menu)) or None,
                         what="the menu's items drawn")
        # Each line: the item, whole, then its shortcut where it has one ("Strg+Z").
        items = [" ".join(line.split()[:len(item.split())])
                 for line, item in zip(lines, CONTEXT_MENU)]
        self.assertEqual(items, CONTEXT_MENU, f"the menu reads {lines}")
        self.assertEqual(len(lines), len(CONTEXT_MENU), f"the menu reads {lines}")
        key("Escape")
        wait_for(lambda: menu not in wine.program_windows(), what="the menu to close")

    def test_keyboard_estimate_warning_and_picture(self):
        # The focus starts in KG; Tab visits L, VOL, time and Berechnen, Space presses it.
        type_text("60")
        key("Tab")
        type_text("1")
        key("Tab")
        type_text("40")
        key("Tab")
        type_text("0")
        key("Tab", "space")
        # Rat, then PR, whose text Tab selects.
        key("Tab", "Tab")
        self.assertEqual(copied("ctrl+c"), "3,73333333333333")

        # Picture1, then KG again: typing over its text, 81 is above 80.
        key("Tab", "Tab")
        type_text("81")
        box = self.box()
        self.assertEqual(self.message(box), ["Tresomat", "Versuchs mal mit abnehmen!", "OK"])
        self.close_box(box)
        self.assertEqual(copied("ctrl+a", "ctrl+c"), "81", "the focus is back in KG")

        # Shift+Tab from KG reaches the picture; Space brings up its message.
        key("shift+Tab", "space")
        box = self.box()
        self.assertEqual(self.message(box), ["Tresomat", "S A U F E N ! ! !", "OK"])
        self.close_box(box)

        # Alt+F4 ends the program.
        key("alt+F4")
        self.assertEqual(self.process.wait(timeout=30), 0)
        wait_for(lambda: wine.find_window(CAPTION) is None, what="the window to go")

    def test_keys_at_machine_speed(self):
        """A box closed with Return and a change that warns again sent with it, at once: the
        next warning opens in a box of its own, once, and the field ends as typed."""
        type_text("81")
        box = self.box()
        for typed in ("0", "5"):
            keys_at_once("Return", typed)
            closed = box

            def next_box():
                shown = wine.find_window("Tresomat")
                return shown if shown not in (None, closed) and wine.active_window() == shown \
                    else None
            box = wait_for(next_box, what=f"the next warning after {typed}")
            self.assertEqual(self.message(box), ["Tresomat", "Versuchs mal mit abnehmen!", "OK"])
        self.close_box(box)
        self.assertEqual(copied("ctrl+a", "ctrl+c"), "8105")


# The window as each Windows version draws it: Qt picks a style of its own for Windows 11.
LOOKS = {}


class OnWindows10(ProgramChecks, unittest.TestCase):
    VERSION = "win10"


class OnWindows11(ProgramChecks, unittest.TestCase):
    VERSION = "win11"


class Styles(unittest.TestCase):
    """Runs after both versions' checks: unittest takes a module's classes by name."""

    def test_windows_11_has_a_look_of_its_own(self):
        if set(LOOKS) != {"win10", "win11"}:
            self.skipTest("the windows of both versions were not drawn")
        x, y, width, height = BUTTON_BOX
        self.assertNotEqual(LOOKS["win10"].crop(x, y, width, height).rgb,
                            LOOKS["win11"].crop(x, y, width, height).rgb,
                            "Berechnen drawn alike on Windows 10 and 11")


if __name__ == "__main__":
    ZIP = sys.argv.pop(1)
    PICTURE = read_image(sys.argv.pop(1))
    unittest.main(verbosity=2)
