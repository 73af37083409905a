"""Tresomat's Windows installer under Wine, as a user meets it. Installed silently over an older
version, it replaces that version: no file of the older version stays, and Add/Remove Programs
lists Tresomat once, with the new version, the maker, the size, the folder and a silent
uninstall. It puts the program into Program Files, the very program of the zip, with one Start
menu shortcut and none to the uninstaller; the installed program starts and ends; uninstalled
silently, it leaves nothing behind. The installer carries the version record of CMakeLists.txt.

The older version is this build's installer made again by cpack with a lower version and one
file more, in a folder that this version does not have.

Usage: dbus-run-session -- check_installer.py CPACK CPackConfig.cmake PACKAGE FIELD=VALUE...
(PACKAGE: the packages' path without .exe or .zip; the version record's fields;
TRESOMAT_WINE and TRESOMAT_WINE_FOLDER set, as CTest sets them)
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest
import zipfile

import pefile

import wine
from desktop import Desktop, wait_for
from tresomat import xdotool

CPACK = CPACK_CONFIG = PACKAGE = VERSION = None
RECORD = {}
OLDER_VERSION = "0.0.0.1"
# The older version's file that this version lacks, in a folder that this version lacks too.
OLDER_ONLY = os.path.join("older", "only-in-the-older-version.txt")
UNINSTALL_KEYS = (r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall",
                  r"HKLM\Software\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall",
                  r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall")
FOLDER = r"C:\Program Files\Tresomat"
START_MENU = os.path.join("ProgramData", "Microsoft", "Windows", "Start Menu", "Programs")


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


def installed_apps():
    """Add/Remove Programs' entries, {registry key: its values}: every key below the uninstall
    keys of 64-bit and 32-bit programs and of the user."""
    entries = {}
    for key in UNINSTALL_KEYS:
        result = wine.run("reg", "query", key, check=False)
        if result.returncode != 0:
            continue
        for line in result.stdout.splitlines():
            name = line.strip()
            if line.startswith("HKEY_") and name.count("\\") > key.count("\\"):
                entries[name] = wine.registry_values(name)
    return entries


def entries_of(name):
    return [values for values in installed_apps().values() if values.get("DisplayName") == name]


def version_record(path):
    """The version numbers, the translations and the strings of an executable's version record."""
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    if not hasattr(pe, "VS_FIXEDFILEINFO"):
        raise AssertionError(f"{path} has no version record")
    fixed = pe.VS_FIXEDFILEINFO[0]
    numbers = [f"{ms >> 16}.{ms & 0xffff}.{ls >> 16}.{ls & 0xffff}" for ms, ls in (
        (fixed.FileVersionMS, fixed.FileVersionLS),
        (fixed.ProductVersionMS, fixed.ProductVersionLS))]
    translations, strings = [], {}
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
        elif info.Key == b"VarFileInfo":
            translations += [var.entry[b"Translation"] for var in info.Var]
    return numbers, translations, strings


def make_older_installer(folder):
    """This build's installer made again, as an older version's: a lower version, and one file
    more, which the older version's installer puts in and its uninstaller takes out."""
    extra = os.path.join(folder, "extra")
    os.makedirs(os.path.dirname(os.path.join(extra, OLDER_ONLY)))
    with open(os.path.join(extra, OLDER_ONLY), "w") as file:
        file.write("a file that only the older version has\n")
    name = f"Tresomat-{OLDER_VERSION}-win64"
    config = os.path.join(folder, "older.cmake")
    with open(config, "w") as file:
        file.write(f'include("{CPACK_CONFIG}")\n'
                   f'set(CPACK_GENERATOR NSIS)\n'
                   f'set(CPACK_PACKAGE_VERSION "{OLDER_VERSION}")\n'
                   f'set(CPACK_PACKAGE_FILE_NAME "{name}")\n'
                   f'set(CPACK_OUTPUT_FILE_PREFIX "{folder}")\n'
                   f'set(CPACK_INSTALLED_DIRECTORIES "{extra};.")\n')
    result = subprocess.run([CPACK, "--config", config, "-B", os.path.join(folder, "cpack")],
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError(f"cpack could not make the older installer:\n{result.stdout}"
                             f"{result.stderr}")
    return os.path.join(folder, f"{name}.exe")


def folder_on_linux(*parts):
    return wine.drive_c("Program Files", "Tresomat", *parts)


def folder_size():
    """The size of the installed folder's files, in KiB as Windows counts it, and their number."""
    total = count = 0
    for folder, _, files in os.walk(folder_on_linux()):
        for name in files:
            total += os.path.getsize(os.path.join(folder, name))
            count += 1
    return total // 1024, count


class Installer(unittest.TestCase):
    def setUp(self):
        self.installer = f"{PACKAGE}.exe"
        self.zip = f"{PACKAGE}.zip"
        for package in (self.installer, self.zip):
            self.assertTrue(os.path.isfile(package), package)

    def test_version_record(self):
        """The installer's own version record: the program's version and product fields, and
        its own file name."""
        numbers, translations, strings = version_record(self.installer)
        self.assertEqual(numbers, [RECORD["FileVersionNumbers"], RECORD["ProductVersionNumbers"]])
        language, code_page = int(RECORD["Language"], 0), int(RECORD["CodePage"], 0)
        self.assertEqual(translations, [f"0x{language:04x} 0x{code_page:04x}"])
        for key in ("ProductName", "ProductVersion", "FileVersion", "CompanyName",
                    "LegalCopyright", "LegalTrademarks"):
            with self.subTest(key=key):
                self.assertEqual(strings.get(key), RECORD[key])
        self.assertEqual(strings.get("OriginalFilename"), os.path.basename(self.installer))
        self.assertTrue(strings.get("FileDescription"))

    def test_upgrade_run_uninstall(self):
        self.assertLess(tuple(map(int, OLDER_VERSION.split("."))),
                        tuple(map(int, VERSION.split("."))), "the older version is older")
        before = files_in_drive_c()
        with tempfile.TemporaryDirectory() as scratch:
            older = make_older_installer(scratch)
            wine.run(older, "/S")
            wine.wait_until_idle()
        self.assertTrue(os.path.isfile(folder_on_linux(OLDER_ONLY)), "the older version is in")
        self.assertEqual([e.get("DisplayVersion") for e in entries_of("Tresomat")],
                         [OLDER_VERSION])

        wine.run(self.installer, "/S")
        wine.wait_until_idle()
        self.check_files()
        self.assertFalse(os.path.exists(folder_on_linux(OLDER_ONLY)), "the older version's file")
        self.assertFalse(os.path.exists(folder_on_linux(os.path.dirname(OLDER_ONLY))),
                         "the older version's folder")
        entry = self.check_installed_apps_entry()
        self.check_start_menu(before)
        self.check_program_is_the_zips()
        self.check_program_runs()

        # Uninstalled as Windows does it for a silent uninstall: with the entry's own command.
        command = re.fullmatch(r'"([^"]+)" (.*)', entry["QuietUninstallString"])
        self.assertIsNotNone(command, entry["QuietUninstallString"])
        wine.run(command.group(1), *command.group(2).split())
        wine.wait_until_idle()
        self.assertEqual(entries_of("Tresomat"), [])
        self.assertIsNone(wine.registry_values(rf"HKLM\Software\{RECORD['CompanyName']}"))
        self.assertEqual(sorted(files_in_drive_c() - before), [], "nothing left behind")

    def check_files(self):
        for name in ("Tresomat.exe", "Uninstall.exe", "LICENSE.txt",
                     os.path.join("licenses", "Qt", "README.txt"),
                     os.path.join("licenses", "Qt", "LGPL-3.0-only.txt"),
                     os.path.join("licenses", "Qt", "third-party.txt"),
                     os.path.join("licenses", "MinGW-w64-runtime.txt")):
            self.assertTrue(os.path.isfile(folder_on_linux(name)), name)
        # Qt's German texts are built into the program.
        self.assertFalse(os.path.exists(folder_on_linux("translations")))
        # The notices of the code of others compiled in: among it the libraries that Qt carries
        # its own copies of (the -qt-... options of scripts/build-windows.sh), and the MinGW-w64
        # runtime.
        with open(folder_on_linux("licenses", "Qt", "third-party.txt"), encoding="utf-8") as file:
            qt = file.read()
        for library in ("Data Compression Library (zlib)", "LibPNG", "Freetype 2", "HarfBuzz-NG",
                        "PCRE2", "Efficient Binary-Decimal and Decimal-Binary Conversion Routines"
                        " for IEEE Doubles"):
            self.assertRegex(qt, rf"(?m)^{re.escape(library)}( \S+)?\n-+\n",
                             f"Qt's third-party notices name {library}")
        # Every licence they name has its text beside them.
        for expression in re.findall(r"(?m)^Licence: (.*)$", qt):
            for name in re.split(r"[\s()]+", expression):
                if name and name not in ("AND", "OR", "WITH"):
                    self.assertTrue(os.path.isfile(folder_on_linux("licenses", "Qt", f"{name}.txt"))
                                    or f"\n{name}:\n" in qt, f"the text of {name}")
        with open(folder_on_linux("licenses", "MinGW-w64-runtime.txt"), encoding="utf-8") as file:
            runtime = file.read()
        for text in ("libstdc++.a", "GCC RUNTIME LIBRARY EXCEPTION", "libwinpthread.a",
                     "Files: mingw-w64-libraries/winpthreads/*", "Files: mingw-w64-crt/"):
            self.assertTrue(text in runtime, f"the runtime's notices have {text}")

    def check_installed_apps_entry(self):
        """One entry, the new version's, with what Windows shows and uses of it."""
        entries = entries_of("Tresomat")
        self.assertEqual(len(entries), 1, "Tresomat once in Add/Remove Programs")
        entry = entries[0]
        self.assertEqual(entry.get("DisplayVersion"), VERSION)
        self.assertEqual(entry.get("Publisher"), RECORD["CompanyName"])
        self.assertEqual(entry.get("DisplayIcon"), rf"{FOLDER}\Tresomat.exe")
        self.assertEqual(entry.get("InstallLocation"), FOLDER)
        uninstaller = rf'"{FOLDER}\Uninstall.exe"'
        self.assertEqual(entry.get("UninstallString"), uninstaller, "quoted: it has a blank")
        self.assertEqual(entry.get("QuietUninstallString"), f"{uninstaller} /S")
        # In KiB; the installer adds up its files' sizes one by one, each rounded down.
        size, files = folder_size()
        self.assertIn("EstimatedSize", entry)
        self.assertLessEqual(abs(int(entry["EstimatedSize"], 0) - size), files)
        return entry

    def check_start_menu(self, before):
        """One shortcut, to the program, directly in the Start menu's programs: no folder for
        it and no shortcut to the uninstaller."""
        added = sorted(path for path in files_in_drive_c() - before
                       if "Start Menu" in path)
        self.assertEqual(added, [os.path.join(START_MENU, "Tresomat.lnk")])
        with open(wine.drive_c(START_MENU, "Tresomat.lnk"), "rb") as file:
            shortcut = file.read()
        self.assertIn(rf"{FOLDER}\Tresomat.exe".encode(), shortcut.replace(b"\0", b""))

    def check_program_is_the_zips(self):
        with zipfile.ZipFile(self.zip) as archive:
            names = [n for n in archive.namelist() if n.endswith("/Tresomat.exe")]
            self.assertEqual(len(names), 1)
            zipped = archive.read(names[0])
        with open(folder_on_linux("Tresomat.exe"), "rb") as file:
            self.assertTrue(file.read() == zipped, "the installed Tresomat.exe is the zip's")

    def check_program_runs(self):
        """The installed program, started as the Start menu starts it, shows its window and ends
        with Alt+F4."""
        with Desktop():
            process = wine.start(rf"{FOLDER}\Tresomat.exe",
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                window = wait_for(lambda: wine.find_window("Tresomat Beta 3"), timeout=60,
                                  what="the installed program's window")
                wait_for(lambda: wine.active_window() == window,
                         what="its window to take the focus")
                xdotool("key", "alt+F4")
                self.assertEqual(process.wait(timeout=30), 0)
            finally:
                wine.end(process)


if __name__ == "__main__":
    CPACK, CPACK_CONFIG, PACKAGE = sys.argv[1:4]
    RECORD = dict(field.split("=", 1) for field in sys.argv[4:])
    VERSION = RECORD["ProductVersionNumbers"]
    del sys.argv[1:]
    unittest.main(verbosity=2)
