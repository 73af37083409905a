"""A throw-away desktop for end-to-end tests: Xvfb, openbox and the AT-SPI accessibility bus.

Every process is started here and ended here by its process id, also when a check fails.
Run inside a D-Bus session of its own (dbus-run-session), so that the accessibility bus and
everything on it belong to this run alone.
"""

import os
import signal
import subprocess
import tempfile
import time


def wait_for(condition, timeout=10.0, interval=0.02, what="condition"):
    """Polls condition() until it gives a true value, and returns that value."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


class Session:
    """A context manager for a throw-away session: _start() on entry, close() on exit, and
    close() also when _start() fails half way."""

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()


class Desktop(Session):
    """Xvfb with openbox and the AT-SPI bus; a context manager that tears all of it down."""

    def __init__(self, width=1024, height=768):
        self.width = width
        self.height = height
        self.processes = []
        self.display = None

    def _spawn(self, argv, **kwargs):
        process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, **kwargs)
        self.processes.append(process)
        return process

    def _start(self):
        # Xvfb picks a free display number itself and writes it to the pipe. -noreset: an X
        # server resets when its last client leaves, and a client connecting just then (the
        # window manager, after a first look at the root window) can be turned away.
        read_end, write_end = os.pipe()
        self._spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                     f"{self.width}x{self.height}x24", "-nolisten", "tcp", "-dpi", "96",
                     "-noreset"],
                    pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = f":{number}"
        # Everything started from here on talks to this server, whatever the caller had set.
        os.environ["DISPLAY"] = self.display
        os.environ.pop("WAYLAND_DISPLAY", None)
        wait_for(lambda: subprocess.run(["xprop", "-root", "-len", "0"],
                                        capture_output=True).returncode == 0,
                 what=f"the X server on {self.display} to take clients")

        # openbox's messages are kept, to say why when it does not come up.
        log = tempfile.TemporaryFile(mode="w+")
        openbox = self._spawn(["openbox", "--sm-disable"], stdout=log, stderr=subprocess.STDOUT)
        try:
            wait_for(lambda: openbox.poll() is not None or window_manager_running(),
                     what="openbox")
            if openbox.poll() is not None:
                raise RuntimeError(f"openbox ended with status {openbox.returncode}")
        except (RuntimeError, TimeoutError) as error:
            log.seek(0)
            raise RuntimeError(f"{error}; openbox said: {log.read().strip()!r}") from error
        finally:
            log.close()
        self._spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        for process in reversed(self.processes):
            stop(process)
        self.processes.clear()


def window_manager_running():
    """Whether a window manager has taken the X server of DISPLAY."""
    result = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                            capture_output=True, text=True)
    return "window id" in result.stdout


def x_property(window_id, name):
    """A window's X property as xprop prints it."""
    return subprocess.run(["xprop", "-id", str(window_id), name], capture_output=True,
                          text=True, check=True).stdout


def check_fixed_with_close_box_only(test, window_id):
    """What the window asks of any X window manager: min = max = its size, and neither a
    minimize nor a maximize function or box in its Motif hints."""
    hints = x_property(window_id, "WM_NORMAL_HINTS")
    test.assertIn("program specified minimum size: 235 by 284", hints)
    test.assertIn("program specified maximum size: 235 by 284", hints)
    motif = x_property(window_id, "_MOTIF_WM_HINTS").split("=")[1]
    flags, functions, decorations = (int(v, 16) for v in motif.split(",")[:3])
    test.assertEqual(flags & 0x3, 0x3)
    test.assertEqual(functions & (0x1 | 0x8 | 0x10), 0, "no minimize or maximize function")
    test.assertEqual(decorations & (0x1 | 0x20 | 0x40), 0, "no minimize or maximize box")


def check_no_maximize_offered(test, window_id):
    """What the window manager makes of those hints: its list of the window's actions, once it
    has written one (KWin writes it a moment after the window maps), offers closing it but
    neither resizing nor maximizing it."""
    def written():
        actions = x_property(window_id, "_NET_WM_ALLOWED_ACTIONS")
        return "_NET_WM_ACTION_CLOSE" in actions and actions

    actions = wait_for(written, what="the window manager's list of the window's actions")
    for action in ("_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                   "_NET_WM_ACTION_MAXIMIZE_VERT"):
        test.assertNotIn(action, actions)


def x_environment(base=None):
    """The environment for a Qt program on the X server of DISPLAY: the xcb platform named
    explicitly, so that an exported QT_QPA_PLATFORM (offscreen, wayland) or WAYLAND_DISPLAY
    cannot take the program elsewhere."""
    environment = dict(os.environ if base is None else base)
    if not environment.get("DISPLAY"):
        raise RuntimeError("no X server: DISPLAY is not set")
    environment["QT_QPA_PLATFORM"] = "xcb"
    environment.pop("WAYLAND_DISPLAY", None)
    return environment


def stop(process, timeout=5.0):
    """Ends a process started here: SIGTERM, then SIGKILL."""
    if process.poll() is not None:
        return process.returncode
    process.send_signal(signal.SIGTERM)
    try:
        return process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        return process.wait()
