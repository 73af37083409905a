"""Tresomat's Windows installer under Wine, as a user meets it, in each of its two scopes: for
the current user (the default, no administrator needed: the user's programs folder, HKCU, the
user's Start menu) and for all users (/AllUsers: Program Files, HKLM, the common Start menu).
Installed silently over an older version of the same scope, it replaces that version: no file of
the older version stays, and Add/Remove Programs lists Tresomat once, in that scope only, with the
new version, the maker, the size, the folder and a silent uninstall. It puts the very program of
the zip into the scope's folder, with one Start menu shortcut and none to the uninstaller; the
installed program starts and ends; uninstalled silently, it leaves nothing of the scope behind.
Started over an installed version and closed at its first page, the installer changes nothing:
the installed program is still there and starts. The installer carries the version record of
CMakeLists.txt.

The older version is this build's installer made again by cpack with a lower version and one
file more, in a folder that this version does not have.

Asked for the other scope than the installed version's, the installer upgrades that install in
its own scope and adds no second one. Over what the installer of the release before installed
(built from that release's commit: the real thing), it leaves exactly this version. Where it
cannot write its files, it fails with a non-zero exit code and leaves the installed version's
entry as it was. A folder named by /D= is the install's in either scope, and an upgrade stays in
it.

What Wine cannot show: the elevation that an install for all users asks for where the installer
runs without it, and with it the elevated installer's exit code, which the first one passes on.
Wine runs every program as an administrator; with the tests run as root, no folder is read-only
to it either, so a running program, whose file Wine keeps from being written as Windows does,
stands in for a target that a failing elevated install cannot write.

Usage: dbus-run-session -- check_installer.py CPACK CPackConfig.cmake PACKAGE FIELD=VALUE...
(PACKAGE: the packages' path without .exe or .zip; the version record's fields;
TRESOMAT_WINE and TRESOMAT_WINE_FOLDER set, as CTest sets them)
"""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile
from dataclasses import dataclass

import pefile

import wine
from desktop import Desktop, wait_for
from tresomat import xdotool

CPACK = CPACK_CONFIG = PACKAGE = VERSION = SCRATCH = None
RECORD = {}
CURRENT_USER = ALL_USERS = None  # the scopes, once Wine has named their folders
OLDER_VERSION = "0.0.0.1"
OLDER_INSTALLER = None
# The older version's file that this version lacks, in a folder that this version lacks too.
OLDER_ONLY = os.path.join("older", "only-in-the-older-version.txt")
UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
UNINSTALL_KEYS = (rf"HKLM\{UNINSTALL_KEY}",
                  r"HKLM\Software\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall",
                  rf"HKCU\{UNINSTALL_KEY}")


@dataclass
class Scope:
    """Where an install of one scope goes, its folders as Windows names them."""
    name: str
    switches: tuple  # the silent install's
    hive: str
    folder: str
    start_menu: str

    def folder_on_linux(self, *parts):
        return linux_path(self.folder, *parts)

    def windows_folders(self):
        """The folder that the program's folder is in: Windows' own, which Windows makes when a
        program first installs there (the user's programs folder), and which stays."""
        return {os.path.relpath(os.path.dirname(self.folder_on_linux()), wine.drive_c())}


def setUpModule():
    global CURRENT_USER, ALL_USERS, OLDER_INSTALLER
    local, roaming, programs, common = expand("LOCALAPPDATA", "APPDATA", "ProgramFiles",
                                              "ProgramData")
    CURRENT_USER = Scope("the current user", (), "HKCU", rf"{local}\Programs\Tresomat",
                         rf"{roaming}\Microsoft\Windows\Start Menu\Programs")
    ALL_USERS = Scope("all users", ("/AllUsers",), "HKLM", rf"{programs}\Tresomat",
                      rf"{common}\Microsoft\Windows\Start Menu\Programs")
    OLDER_INSTALLER = make_older_installer(SCRATCH.name)


def expand(*variables):
    """Windows environment variables' values, as Windows programs of the prefix see them."""
    output = wine.run("cmd", "/c", "echo", ";".join(f"%{v}%" for v in variables)).stdout
    values = output.strip().split(";")
    if len(values) != len(variables) or any(not v or "%" in v for v in values):
        raise AssertionError(f"Wine does not know each of {variables}: {output}")
    return values


def linux_path(windows, *parts):
    """The file of drive C: that a Windows path names."""
    drive, _, rest = windows.partition(":\\")
    if drive.upper() != "C":
        raise AssertionError(f"{windows} is not on drive C:")
    return wine.drive_c(*rest.split("\\"), *parts)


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


def registry(*keys):
    """Every key below KEYS (those that exist), {key: {value name: value}}, read by one program,
    since every program that Wine starts takes its time: a batch file of reg queries, in the
    temporary folder."""
    batch = wine.drive_c("windows", "temp", "tresomat-registry.bat")
    with open(batch, "w", newline="\r\n") as file:
        file.write("@echo off\n" + "".join(f'reg query "{key}" /s\n' for key in keys))
    output = wine.run("cmd", "/c", r"C:\windows\temp\tresomat-registry.bat", check=False).stdout
    os.remove(batch)
    tree, values = {}, None
    for line in output.splitlines():
        if line.startswith("HKEY_"):
            values = tree.setdefault(line.strip(), {})
        elif values is not None:
            match = re.match(r"\s+(\S+)\s+REG_\w+\s*(.*)$", line)
            if match:
                values[match.group(1)] = match.group(2).strip()
    return tree


def installed_apps():
    """Add/Remove Programs' entries, {registry key: its values}: every key right below the
    uninstall keys of 64-bit and 32-bit programs and of the user."""
    return {key: values for key, values in registry(*UNINSTALL_KEYS).items()
            if key.rpartition("\\")[0].upper() in {long_key(k).upper() for k in UNINSTALL_KEYS}}


def long_key(key):
    """A key as reg.exe writes it: its hive's whole name."""
    hive, _, rest = key.partition("\\")
    return {"HKCU": "HKEY_CURRENT_USER", "HKLM": "HKEY_LOCAL_MACHINE"}[hive] + "\\" + rest


def entries_of(name):
    """Add/Remove Programs' entries of that name, {registry key: its values}."""
    return {key: values for key, values in installed_apps().items()
            if values.get("DisplayName") == name}


def hive_of(key):
    return {"HKEY_CURRENT_USER": "HKCU", "HKEY_LOCAL_MACHINE": "HKLM"}[key.split("\\")[0]]


def maker_keys():
    """The hives that hold a key of the maker's."""
    keys = registry(*(rf"{hive}\Software\{RECORD['CompanyName']}" for hive in ("HKCU", "HKLM")))
    return sorted({hive_of(key) for key in keys})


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


def install(installer, scope):
    wine.run(installer, "/S", *scope.switches)
    wine.wait_until_idle()


def install_earlier_release():
    """The earlier release's installer (windows_earlier_installer built it), run silently as it
    was: it installs for all users only."""
    [installer] = glob.glob(os.path.join(os.environ["TRESOMAT_EARLIER_PACKAGES"], "*.exe"))
    wine.run(installer, "/S")
    wine.wait_until_idle()


def uninstall(entry):
    """Uninstalled as Windows does it for a silent uninstall: with the entry's own command."""
    command = re.fullmatch(r'"([^"]+)" (.*)', entry["QuietUninstallString"])
    if command is None:
        raise AssertionError(f"a quiet uninstall command of its own: "
                             f"{entry['QuietUninstallString']}")
    wine.run(command.group(1), *command.group(2).split())
    wine.wait_until_idle()


def folder_state(folder):
    """Each file and folder below FOLDER with its size and modification time."""
    state = {}
    for top, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(top, name)
            info = os.lstat(path)
            state[os.path.relpath(path, folder)] = (info.st_size, info.st_mtime_ns)
    return state


def check_program_runs(program):
    """The installed program, started as the Start menu starts it, shows its window and ends
    with Alt+F4 and status 0."""
    with Desktop():
        process = wine.start(program, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            window = wait_for(lambda: wine.find_window("Tresomat Beta 3"), timeout=60,
                              what="the installed program's window")
            wait_for(lambda: wine.active_window() == window,
                     what="its window to take the focus")
            xdotool("key", "alt+F4")
            status = process.wait(timeout=30)
        finally:
            wine.end(process)
    if status != 0:
        raise AssertionError(f"the installed program ended with status {status}")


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

    def test_current_user(self):
        """The default, /S alone: for the current user, who needs no administrator."""
        self.check_upgrade_run_uninstall(CURRENT_USER)

    def test_all_users(self):
        self.check_upgrade_run_uninstall(ALL_USERS)

    def test_one_install_whichever_scope_is_asked_for(self):
        """Asked silently for the other scope than the installed version's, the installer
        upgrades that install where it is, exits with 0, and adds no second one: one entry,
        in the installed version's hive, no folder of the other scope, and nothing left once
        it is uninstalled."""
        for installed, asked in ((ALL_USERS, CURRENT_USER), (CURRENT_USER, ALL_USERS)):
            with self.subTest(installed=installed.name, asked=asked.name):
                before = files_in_drive_c()
                install(OLDER_INSTALLER, installed)
                install(self.installer, asked)
                entry = self.check_installed_apps_entry(installed)
                self.assertEqual(maker_keys(), [installed.hive])
                self.assertFalse(os.path.exists(installed.folder_on_linux(OLDER_ONLY)),
                                 "the older version's file")
                self.assertFalse(os.path.exists(asked.folder_on_linux()),
                                 f"a folder for {asked.name}")
                self.check_start_menu(installed, before)
                uninstall(entry)
                self.assertEqual(entries_of("Tresomat"), {})
                self.assertEqual(sorted(files_in_drive_c() - before
                                        - installed.windows_folders()), [],
                                 "nothing left behind")

    def test_upgrade_over_the_earlier_release(self):
        """Over what the installer of the release before installed (for all users, with no
        record of its files), this one, run as a user runs it, silently with no scope named,
        upgrades that install: exactly this version's files are left, with one entry, and the
        program starts."""
        before = files_in_drive_c()
        install_earlier_release()
        self.assertEqual([hive_of(key) for key in entries_of("Tresomat")], ["HKLM"])
        install(self.installer, CURRENT_USER)
        entry = self.check_installed_apps_entry(ALL_USERS)
        with zipfile.ZipFile(self.zip) as archive:
            shipped = {os.path.normpath(name.partition("/")[2]) for name in archive.namelist()
                       if not name.endswith("/")}
        self.assertEqual(sorted(name for name in folder_state(ALL_USERS.folder_on_linux())
                                if os.path.isfile(ALL_USERS.folder_on_linux(name))),
                         sorted(shipped | {"Uninstall.exe"}))
        self.check_start_menu(ALL_USERS, before)
        check_program_runs(rf"{ALL_USERS.folder}\Tresomat.exe")
        uninstall(entry)
        self.assertEqual(entries_of("Tresomat"), {})
        self.assertEqual(sorted(files_in_drive_c() - before - ALL_USERS.windows_folders()), [],
                         "nothing left behind")

    def test_earlier_release_that_cannot_be_removed_stays_as_it_was(self):
        """Where the earlier release's own uninstaller fails (here a program in its place that
        ends with an error), the silent install changes nothing and says so by its exit code:
        the earlier install's files and entry are as they were."""
        install_earlier_release()
        [entry] = entries_of("Tresomat").values()
        self.addCleanup(uninstall, entry)
        uninstaller = ALL_USERS.folder_on_linux("Uninstall.exe")
        kept = uninstaller + ".kept"
        os.rename(uninstaller, kept)
        self.addCleanup(os.rename, kept, uninstaller)
        shutil.copy(wine.drive_c("windows", "system32", "reg.exe"), uninstaller)
        self.addCleanup(os.remove, uninstaller)
        installed = folder_state(ALL_USERS.folder_on_linux())
        result = wine.run(self.installer, "/S", check=False)
        wine.wait_until_idle()
        self.assertNotEqual(result.returncode, 0, "the exit code of an install that failed")
        self.assertEqual(folder_state(ALL_USERS.folder_on_linux()), installed)
        self.assertEqual(list(entries_of("Tresomat").values()), [entry])

    def test_install_that_cannot_write_its_files_says_so(self):
        """Where the installer cannot write the program (here because the installed version is
        running: Windows keeps a running program's file from being written), the silent install
        ends with an error in either scope, the installed version's entry stays as it was, and
        its program still starts."""
        for scope in (CURRENT_USER, ALL_USERS):
            with self.subTest(scope=scope.name):
                install(OLDER_INSTALLER, scope)
                [entry] = entries_of("Tresomat").values()
                try:
                    with Desktop():
                        process = wine.start(rf"{scope.folder}\Tresomat.exe",
                                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                        try:
                            wait_for(lambda: wine.find_window("Tresomat Beta 3"), timeout=60,
                                     what="the installed program's window")
                            result = wine.run(self.installer, "/S", *scope.switches, check=False)
                        finally:
                            wine.end(process)
                    wine.wait_until_idle()
                    self.assertNotEqual(result.returncode, 0,
                                        "the exit code of an install that failed")
                    self.assertEqual(list(entries_of("Tresomat").values()), [entry])
                    check_program_runs(rf"{scope.folder}\Tresomat.exe")
                finally:
                    uninstall(entry)

    def test_folder_named_by_the_installer_switch(self):
        """/D= names the folder, in either scope: the program goes there and nowhere else, the
        entry and the shortcut name it, an upgrade with no folder named stays in it, and
        uninstalling leaves nothing."""
        folder = r"C:\Tresomat-elsewhere"
        for scope in (CURRENT_USER, ALL_USERS):
            with self.subTest(scope=scope.name):
                before = files_in_drive_c()
                wine.run(OLDER_INSTALLER, "/S", *scope.switches, f"/D={folder}")
                wine.wait_until_idle()
                self.assertTrue(os.path.isfile(linux_path(folder, OLDER_ONLY)),
                                "the older version in the folder named")
                install(self.installer, scope)
                entries = entries_of("Tresomat")
                self.assertEqual([hive_of(key) for key in entries], [scope.hive])
                [entry] = entries.values()
                self.assertEqual(entry.get("DisplayVersion"), VERSION)
                self.assertEqual(entry.get("InstallLocation"), folder)
                self.assertTrue(os.path.isfile(linux_path(folder, "Tresomat.exe")))
                self.assertFalse(os.path.exists(linux_path(folder, OLDER_ONLY)),
                                 "the older version's file")
                self.assertFalse(os.path.exists(scope.folder_on_linux()),
                                 "a folder of the scope's own")
                with open(linux_path(scope.start_menu, "Tresomat.lnk"), "rb") as file:
                    self.assertIn(rf"{folder}\Tresomat.exe".encode(),
                                  file.read().replace(b"\0", b""))
                uninstall(entry)
                self.assertEqual(entries_of("Tresomat"), {})
                self.assertEqual(sorted(files_in_drive_c() - before - scope.windows_folders()),
                                 [], "nothing left behind")

    def test_closed_at_first_page(self):
        """Started over an installed version and closed at its first page, the installer leaves
        the installed version as it was, while the page shows and after: the same files with
        the same times, the same entry, and a program that starts."""
        scope = CURRENT_USER
        install(self.installer, scope)
        [entry] = entries_of("Tresomat").values()
        self.addCleanup(uninstall, entry)
        installed = folder_state(scope.folder_on_linux())
        self.assertIn("Tresomat.exe", installed)
        with Desktop():
            process = wine.start(self.installer, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
            try:
                window = wait_for(
                    lambda: wine.find_window(f"Installation von {RECORD['ProductName']}"),
                    timeout=60, what="the installer's first page")
                wait_for(lambda: wine.active_window() == window,
                         what="the installer to take the focus")
                self.assertEqual(folder_state(scope.folder_on_linux()), installed,
                                 "the installed files while the first page shows")
                xdotool("key", "alt+F4")
                self.assertEqual(process.wait(timeout=30), 1, "the installer ends as cancelled")
            finally:
                wine.end(process)
        wine.wait_until_idle()
        self.assertEqual(folder_state(scope.folder_on_linux()), installed,
                         "the installed files after the installer was closed")
        self.assertEqual(list(entries_of("Tresomat").values()), [entry])
        check_program_runs(rf"{scope.folder}\Tresomat.exe")

    def check_upgrade_run_uninstall(self, scope):
        before = files_in_drive_c()
        self.assertEqual(entries_of("Tresomat"), {}, "nothing installed yet")
        install(OLDER_INSTALLER, scope)
        self.assertTrue(os.path.isfile(scope.folder_on_linux(OLDER_ONLY)), "the older version")
        self.assertEqual([e.get("DisplayVersion") for e in entries_of("Tresomat").values()],
                         [OLDER_VERSION])

        install(self.installer, scope)
        self.check_files(scope)
        self.assertFalse(os.path.exists(scope.folder_on_linux(OLDER_ONLY)),
                         "the older version's file")
        self.assertFalse(os.path.exists(scope.folder_on_linux(os.path.dirname(OLDER_ONLY))),
                         "the older version's folder")
        entry = self.check_installed_apps_entry(scope)
        self.check_start_menu(scope, before)
        self.check_program_is_the_zips(scope)
        check_program_runs(rf"{scope.folder}\Tresomat.exe")

        uninstall(entry)
        self.assertEqual(entries_of("Tresomat"), {})
        self.assertEqual(maker_keys(), [], "the maker's key")
        self.assertEqual(sorted(files_in_drive_c() - before - scope.windows_folders()), [],
                         "nothing left behind")

    def check_files(self, scope):
        for name in ("Tresomat.exe", "Uninstall.exe", "LICENSE.txt",
                     os.path.join("licenses", "Qt", "README.txt"),
                     os.path.join("licenses", "Qt", "LGPL-3.0-only.txt"),
                     os.path.join("licenses", "Qt", "third-party.txt"),
                     os.path.join("licenses", "MinGW-w64-runtime.txt")):
            self.assertTrue(os.path.isfile(scope.folder_on_linux(name)), name)
        # Qt's German texts are built into the program.
        self.assertFalse(os.path.exists(scope.folder_on_linux("translations")))
        # The notices of the code of others compiled in: among it the libraries that Qt carries
        # its own copies of (the -qt-... options of scripts/build-windows.sh), and the MinGW-w64
        # runtime.
        with open(scope.folder_on_linux("licenses", "Qt", "third-party.txt"),
                  encoding="utf-8") as file:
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
                    self.assertTrue(
                        os.path.isfile(scope.folder_on_linux("licenses", "Qt", f"{name}.txt"))
                        or f"\n{name}:\n" in qt, f"the text of {name}")
        with open(scope.folder_on_linux("licenses", "MinGW-w64-runtime.txt"),
                  encoding="utf-8") as file:
            runtime = file.read()
        for text in ("libstdc++.a", "GCC RUNTIME LIBRARY EXCEPTION", "libwinpthread.a",
                     "Files: mingw-w64-libraries/winpthreads/*", "Files: mingw-w64-crt/"):
            self.assertTrue(text in runtime, f"the runtime's notices have {text}")

    def check_installed_apps_entry(self, scope):
        """One entry, the new version's, in the scope's hive, with what Windows shows and uses
        of it."""
        entries = entries_of("Tresomat")
        self.assertEqual([hive_of(key) for key in entries], [scope.hive],
                         f"Tresomat once in Add/Remove Programs, for {scope.name}")
        [entry] = entries.values()
        self.assertEqual(entry.get("DisplayVersion"), VERSION)
        self.assertEqual(entry.get("Publisher"), RECORD["CompanyName"])
        self.assertEqual(entry.get("DisplayIcon"), rf"{scope.folder}\Tresomat.exe")
        self.assertEqual(entry.get("InstallLocation"), scope.folder)
        uninstaller = rf'"{scope.folder}\Uninstall.exe"'
        self.assertEqual(entry.get("UninstallString"), uninstaller, "quoted: it may have a blank")
        self.assertEqual(entry.get("QuietUninstallString"), f"{uninstaller} /S")
        # In KiB; the installer adds up its files' sizes one by one, each rounded down.
        sizes = [os.path.getsize(os.path.join(top, name))
                 for top, _, names in os.walk(scope.folder_on_linux()) for name in names]
        self.assertIn("EstimatedSize", entry)
        self.assertLessEqual(abs(int(entry["EstimatedSize"], 0) - sum(sizes) // 1024),
                             len(sizes))
        return entry

    def check_start_menu(self, scope, before):
        """One shortcut, to the program, directly in the scope's Start menu programs: no folder
        for it and no shortcut to the uninstaller."""
        added = sorted(path for path in files_in_drive_c() - before if "Start Menu" in path)
        shortcut = linux_path(scope.start_menu, "Tresomat.lnk")
        self.assertEqual(added, [os.path.relpath(shortcut, wine.drive_c())])
        with open(shortcut, "rb") as file:
            target = file.read()
        self.assertIn(rf"{scope.folder}\Tresomat.exe".encode(), target.replace(b"\0", b""))

    def check_program_is_the_zips(self, scope):
        with zipfile.ZipFile(self.zip) as archive:
            names = [n for n in archive.namelist() if n.endswith("/Tresomat.exe")]
            self.assertEqual(len(names), 1)
            zipped = archive.read(names[0])
        with open(scope.folder_on_linux("Tresomat.exe"), "rb") as file:
            self.assertTrue(file.read() == zipped, "the installed Tresomat.exe is the zip's")


def tearDownModule():
    SCRATCH.cleanup()


if __name__ == "__main__":
    CPACK, CPACK_CONFIG, PACKAGE = sys.argv[1:4]
    RECORD = dict(field.split("=", 1) for field in sys.argv[4:])
    VERSION = RECORD["ProductVersionNumbers"]
    SCRATCH = tempfile.TemporaryDirectory()
    del sys.argv[1:]
    unittest.main(verbosity=2)
