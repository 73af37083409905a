"""Runs the Windows build of Tresomat under Wine, through tests/windows/wine.sh in the build's
Wine prefix; TRESOMAT_WINE names that script and TRESOMAT_WINE_FOLDER the folder it was given."""

import os
import re
import subprocess

from desktop import stop, wait_for, x_property

SCRIPT = os.environ.get("TRESOMAT_WINE", "")
FOLDER = os.environ.get("TRESOMAT_WINE_FOLDER", "")
PREFIX = os.path.join(FOLDER, "prefix")


def run(*argv, check=True, **kwargs):
    """Runs a Windows program, or one of Wine's own (wineboot, reg), to its end. Wine's console
    programs write in the German OEM code page; what is read of them here is ASCII."""
    return subprocess.run([SCRIPT, FOLDER, *argv], check=check, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, errors="replace", **kwargs)


def start(*argv, **kwargs):
    return subprocess.Popen([SCRIPT, FOLDER, *argv], stdin=subprocess.DEVNULL, **kwargs)


def wait_until_idle():
    """Waits until every program in the prefix has ended (an uninstaller that started a copy of
    itself, say)."""
    subprocess.run(["wineserver", "-w"], env={**os.environ, "WINEPREFIX": PREFIX}, check=True)


def drive_c(*parts):
    return os.path.join(PREFIX, "drive_c", *parts)


def windows_path(path):
    return run("winepath", "-w", path).stdout.strip()


def registry_values(key):
    """The values of a registry key as reg.exe lists them, or None where the key is missing."""
    result = run("reg", "query", key, check=False)
    if result.returncode != 0:
        return None
    values = {}
    for line in result.stdout.splitlines():
        match = re.match(r"\s+(\S+)\s+REG_\w+\s+(.*)$", line)
        if match:
            values[match.group(1)] = match.group(2).strip()
    return values


def find_window(name):
    """The X window of a visible Windows top-level window with exactly this caption, or None."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(name)}$"],
                            capture_output=True, text=True)
    ids = result.stdout.split()
    return int(ids[0]) if ids else None


def program_windows():
    """The visible X windows of the Windows programs of the prefix, popups (menus) included."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", r"\.exe$"],
                            capture_output=True, text=True)
    return [int(i) for i in result.stdout.split()]


def caption(window_id):
    text = x_property(window_id, "_NET_WM_NAME")
    match = re.search(r'= "(.*)"$', text.strip())
    return match.group(1) if match else None


def client_geometry(window_id):
    """Position on the screen and size of the X window, which under a window manager that frames
    it is the Windows window's client area."""
    info = subprocess.run(["xwininfo", "-id", str(window_id)], capture_output=True, text=True,
                          check=True).stdout
    labels = ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")
    return tuple(int(re.search(rf"{label}:\s+(-?\d+)", info).group(1)) for label in labels)


def active_window():
    result = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True)
    return int(result.stdout) if result.returncode == 0 and result.stdout.strip() else None


def end(process):
    """Ends a program started with start() and every program of the prefix with it."""
    stop(process)
    subprocess.run(["wineserver", "-k"], env={**os.environ, "WINEPREFIX": PREFIX})


__all__ = ["run", "start", "wait_until_idle", "drive_c", "windows_path", "registry_values",
           "find_window", "program_windows", "caption", "client_geometry", "active_window", "end",
           "wait_for"]
