"""Tresomat's Windows installer under Wine, as a user meets it: installed silently, it puts the
program into Program Files with a Start menu entry, an uninstaller and an entry in Add/Remove
Programs with the version and the maker; the installed program starts and ends; uninstalled
silently, it leaves nothing behind.

Usage: dbus-run-session -- check_installer.py PACKAGES_FOLDER VERSION MAKER
(with TRESOMAT_WINE and TRESOMAT_WINE_FOLDER set, as CTest sets them)
"""

import glob
import os
import subprocess
import sys
import unittest

import wine
from desktop import Desktop, wait_for
from tresomat import xdotool

PACKAGES = VERSION = MAKER = None
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tresomat"


def files_in_drive_c():
    """Every file and folder of the prefix's drive C:, but the temporary folders, where Windows
    leaves an uninstaller's copy of itself until the next start."""
    found = set()
    root = wine.drive_c()
    for folder, folders, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        folders[:] = [f for f in folders if f.lower() != "temp"]
        found.update(os.path.join(relative, name) for name in folders + files)
    return found


class Installer(unittest.TestCase):
    def test_install_run_uninstall(self):
        installers = glob.glob(os.path.join(PACKAGES, f"Tresomat-{VERSION}-win64.exe"))
        self.assertEqual(len(installers), 1, f"one installer for {VERSION} in {PACKAGES}")
        before = files_in_drive_c()

        wine.run(installers[0], "/S")
        wine.wait_until_idle()
        folder = wine.drive_c("Program Files", "Tresomat")
        for name in ("Tresomat.exe", "Uninstall.exe", "LICENSE.txt",
                     os.path.join("licenses", "Qt", "README.txt"),
                     os.path.join("licenses", "Qt", "LGPL-3.0-only.txt"),
                     os.path.join("translations", "qtbase_de.qm")):
            self.assertTrue(os.path.isfile(os.path.join(folder, name)), name)
        shortcuts = glob.glob(wine.drive_c("ProgramData", "Microsoft", "Windows", "Start Menu",
                                           "Programs", "**", "Tresomat.lnk"), recursive=True)
        self.assertEqual(len(shortcuts), 1, "a Start menu entry")

        entry = wine.registry_values(UNINSTALL_KEY)
        self.assertIsNotNone(entry, "an entry in Add/Remove Programs")
        self.assertEqual(entry.get("DisplayName"), "Tresomat")
        self.assertEqual(entry.get("DisplayVersion"), VERSION)
        self.assertEqual(entry.get("Publisher"), MAKER)
        uninstaller = r"C:\Program Files\Tresomat\Uninstall.exe"
        self.assertEqual(entry.get("UninstallString"), f'"{uninstaller}"', "quoted: it has a blank")
        self.assertEqual(entry.get("DisplayIcon"), r"C:\Program Files\Tresomat\Tresomat.exe")

        # The installed program, started as the Start menu starts it, shows its window and ends
        # with Alt+F4.
        with Desktop():
            process = wine.start(r"C:\Program Files\Tresomat\Tresomat.exe",
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                window = wait_for(lambda: wine.find_window("Tresomat Beta 3"), timeout=60,
                                  what="the installed program's window")
                wait_for(lambda: wine.active_window() == window, what="its window to take the focus")
                xdotool("key", "alt+F4")
                self.assertEqual(process.wait(timeout=30), 0)
            finally:
                wine.end(process)

        wine.run(uninstaller, "/S")
        wine.wait_until_idle()
        self.assertIsNone(wine.registry_values(UNINSTALL_KEY))
        self.assertIsNone(wine.registry_values(rf"HKLM\Software\{MAKER}"))
        self.assertEqual(sorted(files_in_drive_c() - before), [], "nothing left behind")


if __name__ == "__main__":
    PACKAGES, VERSION, MAKER = sys.argv[1:4]
    del sys.argv[1:]
    unittest.main(verbosity=2)
