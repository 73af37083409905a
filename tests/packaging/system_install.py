"""Installs the Debian package on this machine, starts /usr/bin/Tresomat on an X server until
its window shows, and removes the package again, checking that nothing is left behind.

Changes the machine: run it only where that is fine (CTest label "install").
Usage: python3 system_install.py <folder holding tresomat_*.deb>
"""

import configparser
import glob
import os
import subprocess
import sys

from desktop import Desktop, stop, wait_for, x_environment


def run(*argv):
    return subprocess.run(argv, check=True, capture_output=True, text=True).stdout


def main(deb):
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(["apt-get", "install", "-y", "-qq", "--no-install-recommends", deb],
                   check=True, env=env, stdout=subprocess.DEVNULL)
    try:
        files = [path for path in run("dpkg", "-L", "tresomat").splitlines()
                 if os.path.isfile(path)]
        desktop_file = next(p for p in files if p.startswith("/usr/share/applications/"))
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(desktop_file, encoding="utf-8")
        icon = entry["Desktop Entry"]["Icon"]
        for size in (16, 32):
            path = f"/usr/share/icons/hicolor/{size}x{size}/apps/{icon}.png"
            assert path in files, f"the menu's icon {path} is not installed"
        assert entry["Desktop Entry"]["Exec"] == "Tresomat"

        with Desktop():
            app = subprocess.Popen(["/usr/bin/Tresomat"], stdin=subprocess.DEVNULL,
                                   env=x_environment())
            try:
                wait_for(lambda: subprocess.run(
                    ["xdotool", "search", "--onlyvisible", "--pid", str(app.pid), "--name",
                     "^Tresomat Beta 3$"], capture_output=True).returncode == 0,
                    what="the installed Tresomat's window")
            finally:
                stop(app)
    finally:
        subprocess.run(["apt-get", "purge", "-y", "-qq", "tresomat"], check=True, env=env,
                       stdout=subprocess.DEVNULL)

    left = [path for path in files if os.path.exists(path)]
    assert not left, f"left behind: {left}"
    status = subprocess.run(["dpkg", "-s", "tresomat"], capture_output=True)
    assert status.returncode != 0, "the package is still known to dpkg"
    print("installed, started and removed without leftovers")


if __name__ == "__main__":
    packages = glob.glob(os.path.join(os.path.abspath(sys.argv[1]), "tresomat_*.deb"))
    if len(packages) != 1:
        sys.exit(f"expected one tresomat package in {sys.argv[1]}, found {packages}")
    main(packages[0])
