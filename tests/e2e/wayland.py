"""A throw-away Wayland session for end-to-end tests: weston on its headless backend, with
XWayland as GNOME and KDE Plasma offer it, and the AT-SPI accessibility bus.

weston gets a runtime folder of its own and a process group of its own; both go when the session
closes, also when a check fails. The headless backend has no seat, so nothing types there: the
checks drive the window through the accessibility tree, and ask for window actions as a window
manager's client would. Run inside a D-Bus session of its own (dbus-run-session).
"""

import contextlib
import ctypes
import os
import re
import shutil
import signal
import subprocess
import tempfile

import pyatspi
from gi.repository import GLib

from desktop import Session, stop, wait_for
from tresomat import Tresomat, descendants


X11_SOCKETS = "/tmp/.X11-unix"
PR_SET_PDEATHSIG = 1


def end_with_parent():
    """Run in the child before weston starts: should this process be killed outright (a test
    runner's time-out), the kernel ends weston too, which ends its XWayland."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def weston_options():
    """The backend, renderer and XWayland options in the spelling of the weston at hand: weston
    10 names its backends by their modules (headless-backend.so) and has --use-pixman; weston 14
    calls them headless and --renderer=pixman."""
    usage = subprocess.run(["weston", "--help"], capture_output=True, text=True)
    text = usage.stdout + usage.stderr
    backend = "headless-backend.so" if "headless-backend.so" in text else "headless"
    renderer = "--renderer=pixman" if "--renderer=" in text else "--use-pixman"
    return [f"--backend={backend}", renderer, "--xwayland"]


class WaylandDesktop(Session):
    """weston with XWayland and the AT-SPI bus; a context manager that tears all of it down."""

    SOCKET = "tresomat-e2e"

    def __init__(self, width=1024, height=768):
        self.width = width
        self.height = height
        self.runtime_dir = None
        self.weston = None
        self.bus = None
        self.x11_display = None

    def _start(self):
        # mkdtemp makes the folder 0700, as Wayland clients demand of XDG_RUNTIME_DIR.
        self.runtime_dir = tempfile.mkdtemp(prefix="tresomat-wayland-")
        log = os.path.join(self.runtime_dir, "weston.log")
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET")}
        environment["XDG_RUNTIME_DIR"] = self.runtime_dir
        # weston 14 opens XWayland's socket there but, unlike an X server, does not make the
        # folder, which a fresh root need not have yet.
        if not os.path.isdir(X11_SOCKETS):
            os.makedirs(X11_SOCKETS, exist_ok=True)
            os.chmod(X11_SOCKETS, 0o1777)
        # A group of its own, so that XWayland and weston's helper clients end with it.
        self.weston = subprocess.Popen(
            ["weston", *weston_options(), f"--width={self.width}", f"--height={self.height}",
             f"--socket={self.SOCKET}", "--idle-time=0", "--no-config", f"--log={log}"],
            env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True, preexec_fn=end_with_parent)

        def started():
            if self.weston.poll() is not None:
                raise RuntimeError(f"weston ended at start:\n{self.log()}")
            socket = os.path.exists(os.path.join(self.runtime_dir, self.SOCKET))
            # weston opens the X11 socket at once and starts XWayland at the first X client.
            match = re.search(r"listening on display (:\d+)", self.log())
            return socket and match and match.group(1)

        self.x11_display = wait_for(started, what="weston and its X11 display")
        os.environ.update({"XDG_RUNTIME_DIR": self.runtime_dir, "WAYLAND_DISPLAY": self.SOCKET,
                           "DISPLAY": self.x11_display, "XDG_SESSION_TYPE": "wayland"})
        self.bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)

    def log(self):
        try:
            with open(os.path.join(self.runtime_dir, "weston.log"), encoding="utf-8",
                      errors="replace") as file:
                return file.read()
        except OSError:
            return ""

    def close(self):
        if self.bus is not None:
            stop(self.bus)
            self.bus = None
        if self.weston is not None:
            if self.weston.poll() is None:
                os.killpg(self.weston.pid, signal.SIGTERM)
                try:
                    self.weston.wait(5)
                except subprocess.TimeoutExpired:
                    os.killpg(self.weston.pid, signal.SIGKILL)
                    self.weston.wait()
            # What is left of the group (an XWayland that outlived weston) goes too.
            try:
                os.killpg(self.weston.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.weston = None
        if self.runtime_dir is not None:
            shutil.rmtree(self.runtime_dir, ignore_errors=True)
            self.runtime_dir = None


@contextlib.contextmanager
def short_timeout():
    """Qt answers a call that changes a field or presses a button once the handler it runs has
    returned, and a message box holds that up until it closes. Such a call gets a short timeout,
    and its failing to be answered in time is no fault: the checks read back what it did."""
    pyatspi.setTimeout(1000, 1000)
    try:
        yield
    except GLib.Error as error:
        if "Did not receive a reply" not in error.message:
            raise
    finally:
        pyatspi.setTimeout(800, 15000)  # libatspi's defaults


class TresomatOnWayland(Tresomat):
    """Tresomat started in the Wayland session. Which platform its window went through is for
    the checks to ask (x11_window); the accessibility tree tells when the window is up."""

    def session_environment(self):
        """The Wayland session as a desktop hands it to a program: WAYLAND_DISPLAY and the
        XWayland DISPLAY, and no platform named, so that the program chooses its own."""
        environment = dict(os.environ)
        environment.pop("QT_QPA_PLATFORM", None)
        return environment

    def _find_window(self):
        return "any platform"

    def x11_window(self):
        """The window's id on the X11 display, or None where it went through Wayland itself."""
        return Tresomat._find_window(self)

    def set_text(self, control_name, text):
        """Sets a field's text as a screen reader does."""
        editable = self.field(control_name).queryEditableText()
        with short_timeout():
            editable.setTextContents(text)

    def press(self, accessible):
        """Presses a button through its accessible action, as a screen reader does."""
        action = accessible.queryAction()
        names = [action.getName(index) for index in range(action.nActions)]
        with short_timeout():
            action.doAction(names.index("Press"))

    def message_box_button(self, caption):
        """The button with this caption in the one open message box."""
        for index in range(self.application.childCount):
            window = self.application.getChildAtIndex(index)
            if window is None or window.name == "Tresomat Beta 3":
                continue
            for accessible in descendants(window):
                if accessible.getRole() == pyatspi.ROLE_PUSH_BUTTON and accessible.name == caption:
                    return accessible
        return None

