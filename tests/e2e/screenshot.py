"""Takes the README's screenshot: the window at start and with a row filled in, side by side.

Usage: dbus-run-session -- python3 screenshot.py path/to/Tresomat docs/screenshot.png
"""

import os
import subprocess
import sys
import tempfile

from desktop import Desktop, wait_for
from tresomat import Tresomat


def grab_frame(app, path):
    """The window with its frame, as the window manager draws it."""
    info = subprocess.run(["xwininfo", "-id", app.window_id], capture_output=True, text=True,
                          check=True).stdout
    values = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
    x = int(values["Absolute upper-left X"])
    y = int(values["Absolute upper-left Y"])
    width, height = int(values["Width"]), int(values["Height"])
    extents = subprocess.run(["xprop", "-id", app.window_id, "_NET_FRAME_EXTENTS"],
                             capture_output=True, text=True, check=True).stdout
    left, right, top, bottom = (int(v) for v in extents.split("=")[1].split(","))
    geometry = f"{width + left + right}x{height + top + bottom}+{x - left}+{y - top}"
    subprocess.run(["import", "-window", "root", "-crop", geometry, "+repage", path], check=True)


def main(executable, output):
    with Desktop(), tempfile.TemporaryDirectory() as folder:
        app = Tresomat(executable)
        try:
            wait_for(lambda: app.focused() is not None, what="the window to take the focus")
            start = os.path.join(folder, "start.png")
            grab_frame(app, start)
            for name, text in (("L", "0,5"), ("VOL", "5"), ("KG", "80"), ("time", "1")):
                app.fill(name, text)
            app.click(app.button("Berechnen"))
            wait_for(lambda: app.text("PR") == "0,105", what="the estimate")
            filled = os.path.join(folder, "filled.png")
            grab_frame(app, filled)
        finally:
            app.stop()
        subprocess.run(["convert", start, filled, "-bordercolor", "white", "-border", "8",
                        "+append", "-strip", output], check=True)


if __name__ == "__main__":
    main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
