"""Start-up and footprint benchmark on Xvfb: Tresomat against a bare Qt window.

For each program, over interleaved runs: the time from exec until its window is mapped and
painted, the peak resident memory up to that moment, and the peak once the program has started,
0.3 s later, when what waits for the first frame is done; for Tresomat also the time from a key
press that lifts the body weight above its threshold until the warning box is mapped.

No window manager runs, so that what is measured is the program, not the manager; a D-Bus
session bus is there, as on a desktop (run under dbus-run-session).

Usage: python3 startup.py <Tresomat> <barewindow> [runs]
"""

import os
import select
import statistics
import subprocess
import sys
import time

from Xlib import X, XK, display as xdisplay
from Xlib.ext import xtest

from desktop import stop


def start_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                               "1024x768x24", "-nolisten", "tcp", "-dpi", "96", "-br"],
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    return server, f":{number}"


class Screen:
    def __init__(self, name):
        self.display = xdisplay.Display(name)
        self.root = self.display.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.display.sync()

    def drain(self):
        while self.display.pending_events():
            self.display.next_event()

    def wait_for_map(self, deadline):
        """The next top-level window mapped, or None when the deadline passes."""
        while True:
            while self.display.pending_events():
                event = self.display.next_event()
                if event.type == X.MapNotify and not event.override:
                    return event.window
            left = deadline - time.perf_counter()
            if left <= 0:
                return None
            # Sleep in the kernel until the server writes, so as not to steal the CPU from the
            # program being measured.
            select.select([self.display.fileno()], [], [], left)

    def wait_until_painted(self, window, deadline):
        """Polls (1, 1) of the window, every 0.2 ms, until it is no longer the black root."""
        while time.perf_counter() < deadline:
            try:
                if any(window.get_image(1, 1, 1, 1, X.ZPixmap, 0xFFFFFFFF).data[:3]):
                    return True
            except Exception:
                pass  # not viewable yet
            time.sleep(0.0002)
        return False

    def key(self, keysym_name):
        code = self.display.keysym_to_keycode(XK.string_to_keysym(keysym_name))
        xtest.fake_input(self.display, X.KeyPress, code)
        xtest.fake_input(self.display, X.KeyRelease, code)
        self.display.sync()


def peak_rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def measure(screen, executable, env, warning):
    screen.drain()
    start = time.perf_counter()
    process = subprocess.Popen([executable], env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = start + 10
        window = screen.wait_for_map(deadline)
        if window is None:
            raise RuntimeError(f"{executable}: no window")
        if not screen.wait_until_painted(window, deadline):
            raise RuntimeError(f"{executable}: window never painted")
        shown = time.perf_counter() - start
        rss = peak_rss_kib(process.pid)
        # No window manager gives the window the keyboard focus: do it as one would. The peak is
        # read again once the work that waits for the first frame (images, Qt's texts, the box
        # built ahead) is done, before any key.
        screen.display.set_input_focus(window, X.RevertToParent, X.CurrentTime)
        time.sleep(0.3)
        started_rss = peak_rss_kib(process.pid)

        latency = None
        if warning:
            # In the window, the focus starts in the body weight field: "8" stays below 80, "81"
            # is above it.
            screen.key("8")
            time.sleep(0.15)
            screen.drain()
            pressed = time.perf_counter()
            screen.key("1")
            box = screen.wait_for_map(pressed + 5)
            if box is None:
                raise RuntimeError("no warning box")
            latency = time.perf_counter() - pressed
        return shown, rss, started_rss, latency
    finally:
        stop(process)


def describe(values, scale=1.0):
    values = [v * scale for v in values]
    return statistics.median(values), min(values), max(values)


def main(tresomat, bare, runs):
    server, name = start_xvfb()
    try:
        env = dict(os.environ, DISPLAY=name, LC_ALL="de_DE.UTF-8", LANG="de_DE.UTF-8")
        for variable in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON",
                         "QT_SCALE_FACTOR"):
            env.pop(variable, None)
        screen = Screen(name)
        results = {"Tresomat": [], "bare window": []}
        # One warm-up run of each fills the file cache; interleaving spreads any drift evenly.
        measure(screen, tresomat, env, False)
        measure(screen, bare, env, False)
        for run in range(runs):
            order = [("Tresomat", tresomat), ("bare window", bare)]
            if run % 2:
                order.reverse()
            for label, executable in order:
                results[label].append(measure(screen, executable, env, label == "Tresomat"))
    finally:
        stop(server)

    tresomat_runs, bare_runs = results["Tresomat"], results["bare window"]
    print(f"{runs} interleaved runs of each, on Xvfb without a window manager\n")
    print("| measure | program | median | min | max |")
    print("|---|---|---|---|---|")
    for label, runs_of in (("Tresomat", tresomat_runs), ("bare window", bare_runs)):
        print("| start-up until painted (ms) | {} | {:.1f} | {:.1f} | {:.1f} |".format(
            label, *describe([r[0] for r in runs_of], 1000)))
    for label, runs_of in (("Tresomat", tresomat_runs), ("bare window", bare_runs)):
        print("| peak resident memory until painted (MiB) | {} | {:.2f} | {:.2f} | {:.2f} |".format(
            label, *describe([r[1] for r in runs_of], 1 / 1024)))
    for label, runs_of in (("Tresomat", tresomat_runs), ("bare window", bare_runs)):
        print("| peak resident memory once started (MiB) | {} | {:.2f} | {:.2f} | {:.2f} |".format(
            label, *describe([r[2] for r in runs_of], 1 / 1024)))
    print("| key press to warning box mapped (ms) | Tresomat | {:.2f} | {:.2f} | {:.2f} |".format(
        *describe([r[3] for r in tresomat_runs], 1000)))
    time_ratios = [t[0] / b[0] for t, b in zip(tresomat_runs, bare_runs)]
    memory_ratios = [t[1] / b[1] for t, b in zip(tresomat_runs, bare_runs)]
    started_ratios = [t[2] / b[2] for t, b in zip(tresomat_runs, bare_runs)]
    print("\n| ratio Tresomat / bare window | median | min | max |")
    print("|---|---|---|---|")
    print("| start-up | {:.3f} | {:.3f} | {:.3f} |".format(*describe(time_ratios)))
    print("| peak memory until painted | {:.3f} | {:.3f} | {:.3f} |".format(
        *describe(memory_ratios)))
    print("| peak memory once started | {:.3f} | {:.3f} | {:.3f} |".format(
        *describe(started_ratios)))


if __name__ == "__main__":
    main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]),
         int(sys.argv[3]) if len(sys.argv) > 3 else 20)
