"""Throw-away Wayland sessions for end-to-end tests: weston, GNOME's mutter or KDE's KWin on a
headless backend, each with XWayland as GNOME and KDE Plasma offer it, and the AT-SPI
accessibility bus.

The program sees such a session as a desktop hands it over: WAYLAND_DISPLAY and the XWayland
DISPLAY (with the compositor's X authority file) both set. The checks ask for window actions as a
window manager's client would. Run inside a D-Bus session of its own (dbus-run-session).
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

from desktop import Session, stop, wait_for, window_manager_running
from tresomat import Tresomat, descendants


X11_SOCKETS = "/tmp/.X11-unix"
PR_SET_PDEATHSIG = 1


def end_with_parent():
    """Run in a child before it starts: should this process be killed outright (a test runner's
    time-out), the kernel ends the child too (a compositor then ends its XWayland)."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def x11_socket_folder():
    """The folder of the X11 sockets as a desktop system makes it: world-writable and sticky.
    weston 14 opens XWayland's socket there but does not make the folder, which a fresh root need
    not have yet, and mutter refuses to start XWayland where it is not 1777."""
    os.makedirs(X11_SOCKETS, exist_ok=True)
    if os.stat(X11_SOCKETS).st_mode & 0o7777 != 0o1777:
        os.chmod(X11_SOCKETS, 0o1777)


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
    """A Wayland compositor on a headless backend, with XWayland and the AT-SPI bus, started as
    a desktop session starts it; a context manager that tears all of it down.

    The compositor gets a runtime folder of its own (0700, as Wayland clients demand) and a
    process group of its own; both go when the session closes, also when a check fails. A
    compositor that ends at start is started again, up to ATTEMPTS times (two tests may race
    for one X display number); one that does not come up fails with what it logged."""

    NAME = None
    DESKTOP = None  # XDG_CURRENT_DESKTOP, as that desktop's session sets it
    SOCKET = "tresomat-e2e"
    ATTEMPTS = 3
    # The compositor takes the window of a program a desktop starts: its X window manager.
    KEYBOARD = True

    def __init__(self, width=1024, height=768):
        self.width = width
        self.height = height
        self.runtime_dir = None
        self.compositor = None
        self.bus = None
        self.x11_display = None

    def command(self):
        """The compositor's argument list; its log goes to self.log_path()."""
        raise NotImplementedError

    def environment(self):
        """The compositor's environment: this process's, without any display of the caller."""
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XAUTHORITY")}
        environment["XDG_RUNTIME_DIR"] = self.runtime_dir
        return environment

    def log_path(self):
        return os.path.join(self.runtime_dir, "compositor.log")

    def log(self):
        try:
            with open(self.log_path(), encoding="utf-8", errors="replace") as file:
                return file.read()
        except (OSError, TypeError):
            return ""

    def _start(self):
        x11_socket_folder()
        for attempt in range(1, self.ATTEMPTS + 1):
            try:
                self._start_compositor()
                break
            except CompositorEnded as error:
                if attempt == self.ATTEMPTS:
                    raise RuntimeError(f"{error} ({attempt} attempts)") from None
                self.close()
        self.bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, preexec_fn=end_with_parent)

    def _start_compositor(self):
        self.runtime_dir = tempfile.mkdtemp(prefix=f"tresomat-{self.NAME}-")
        # Appending: weston writes its --log file beside.
        with open(self.log_path(), "a") as log:
            self.compositor = self._spawn(log)

        def ended():
            if self.compositor.poll() is not None:
                raise CompositorEnded(f"{self.NAME} ended at start with status "
                                      f"{self.compositor.returncode}:\n{self.log()}")

        def started():
            ended()
            socket = os.path.exists(os.path.join(self.runtime_dir, self.SOCKET))
            return socket and self._x11_display()

        try:
            self.x11_display, authority = wait_for(started, timeout=60,
                                                   what=f"{self.NAME} and its X11 display")
            environment = {"XDG_RUNTIME_DIR": self.runtime_dir, "WAYLAND_DISPLAY": self.SOCKET,
                           "DISPLAY": self.x11_display, "XDG_SESSION_TYPE": "wayland",
                           "XAUTHORITY": authority, "XDG_CURRENT_DESKTOP": self.DESKTOP}
            for name, value in environment.items():
                if value:
                    os.environ[name] = value
                else:
                    os.environ.pop(name, None)
            # Programs come once the X server takes clients and the compositor manages them.
            wait_for(lambda: ended() or window_manager_running(), timeout=60,
                     what=f"{self.NAME}'s X window manager on {self.x11_display}")
        except TimeoutError as error:
            raise RuntimeError(f"{error}; {self.NAME} logged:\n{self.log()}") from None

    def _spawn(self, log):
        # A group of its own, so that XWayland and the compositor's helpers end with it.
        return subprocess.Popen(self.command(), env=self.environment(), stdin=subprocess.DEVNULL,
                                stdout=log, stderr=subprocess.STDOUT, start_new_session=True,
                                preexec_fn=end_with_parent)

    def _x11_display(self):
        """(DISPLAY, XAUTHORITY or None) as the compositor hands them to the programs it starts
        (mutter 48 and KWin 6 start XWayland only for the first X client, KWin without an
        authority file), once the program it was given to start has reported them."""
        try:
            with open(self.report_path(), encoding="utf-8") as file:
                environment = dict(line.partition("=")[::2] for line in file.read().split("\0")
                                   if line)
        except FileNotFoundError:
            return None
        return environment.get("DISPLAY") and (environment["DISPLAY"],
                                               environment.get("XAUTHORITY") or None)

    def report_path(self):
        return os.path.join(self.runtime_dir, "environment")

    def reporter(self):
        """A program for the compositor to start once it is up, as a session starts programs:
        it writes the environment it was given to report_path(), then stays (mutter ends with
        the program it started). KWin starts programs outside its process group, so close()
        ends it by its id, and should this process be killed outright, it ends with it."""
        path = os.path.join(self.runtime_dir, "report-environment")
        report = self.report_path()
        with open(path, "w") as file:
            file.write(f'#!/bin/sh\necho $$ > "{report}.pid"\n'
                       f'env -0 > "{report}.part" && mv "{report}.part" "{report}" &&\n'
                       f'exec tail --pid={os.getpid()} -f /dev/null\n')
        os.chmod(path, 0o700)
        return path

    def close(self):
        if self.bus is not None:
            stop(self.bus)
            self.bus = None
        if self.compositor is not None:
            if self.compositor.poll() is None:
                os.killpg(self.compositor.pid, signal.SIGTERM)
                try:
                    self.compositor.wait(10)
                except subprocess.TimeoutExpired:
                    os.killpg(self.compositor.pid, signal.SIGKILL)
                    self.compositor.wait()
            # What is left of the group (an XWayland that outlived its compositor) goes too.
            try:
                os.killpg(self.compositor.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.compositor = None
        if self.runtime_dir is not None:
            with contextlib.suppress(OSError, ValueError):  # none started, or it has ended
                with open(f"{self.report_path()}.pid", encoding="utf-8") as file:
                    os.kill(int(file.read()), signal.SIGKILL)
            shutil.rmtree(self.runtime_dir, ignore_errors=True)
            self.runtime_dir = None


class CompositorEnded(RuntimeError):
    pass


class Weston(WaylandDesktop):
    """weston, whose headless backend has no seat: nothing types there, and the checks drive
    the window through the accessibility tree."""

    NAME = "weston"
    KEYBOARD = False

    def command(self):
        return ["weston", *weston_options(), f"--width={self.width}",
                f"--height={self.height}", f"--socket={self.SOCKET}", "--idle-time=0",
                "--no-config", f"--log={self.log_path()}"]

    def _x11_display(self):
        # weston opens the X11 socket at once and starts XWayland at the first X client.
        match = re.search(r"listening on display (:\d+)", self.log())
        return match and (match.group(1), None)


class Mutter(WaylandDesktop):
    """GNOME's compositor, whose XWayland has an X authority file of its own."""

    NAME = "mutter"
    DESKTOP = "GNOME"

    def command(self):
        return ["mutter", "--wayland", "--headless", "--virtual-monitor",
                f"{self.width}x{self.height}", f"--wayland-display={self.SOCKET}", "--",
                self.reporter()]


class KWin(WaylandDesktop):
    """KDE Plasma's compositor on its virtual backend, drawing with QPainter (no GPU needed)."""

    NAME = "kwin"
    DESKTOP = "KDE"

    def environment(self):
        environment = super().environment()
        environment["KWIN_COMPOSE"] = "Q"
        return environment

    def command(self):
        return [self.executable, "--virtual", "--xwayland", "--socket", self.SOCKET,
                "--width", str(self.width), "--height", str(self.height), "--", self.reporter()]

    def _spawn(self, log):
        self.executable = "kwin_wayland"
        try:
            return super()._spawn(log)
        except PermissionError:
            # Debian gives kwin_wayland a file capability (cap_sys_resource in Debian 12,
            # cap_sys_nice in 13); where a process may not gain it (containers, CI sandboxes),
            # exec fails with "Operation not permitted". A copy without it (shutil.copy leaves
            # extended attributes behind) runs, only without what the capability allows.
            self.executable = os.path.join(self.runtime_dir, "kwin_wayland")
            shutil.copy(shutil.which("kwin_wayland"), self.executable)
            return super()._spawn(log)


SESSIONS = {session.NAME: session for session in (Weston, Mutter, KWin)}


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
        for box in self.showing_boxes():
            for accessible in descendants(box):
                if accessible.getRole() == pyatspi.ROLE_PUSH_BUTTON and accessible.name == caption:
                    return accessible
        return None

