"""The Windows program's figures: the sizes of what ships, what Tresomat's patches to Qt save, the
Qt build's time, and start-up under Wine on Xvfb against a bare Qt window, both static and
stripped alike.

Start-up is the time from starting the program until its window is mapped and painted, as
startup.py measures it on Linux. The Wine server of the prefix is started once and kept, so
that each run measures the program and not Wine's own start.

Usage: python3 windows.py <build folder> <Qt for Windows> <Tresomat.exe against a Qt without
Tresomat's patches, unstripped> [runs]
"""

import glob
import os
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

from desktop import stop
from startup import Screen, start_xvfb

WINE = os.path.join(os.path.dirname(__file__), "..", "tests", "windows", "wine.sh")


def mib(path):
    return os.path.getsize(path) / (1024 * 1024)


def start_time(screen, folder, executable, env):
    screen.drain()
    start = time.perf_counter()
    process = subprocess.Popen(["sh", WINE, folder, executable], env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        deadline = start + 30
        window = screen.wait_for_map(deadline)
        if window is None or not screen.wait_until_painted(window, deadline):
            raise RuntimeError(f"{executable}: no window painted")
        return time.perf_counter() - start
    finally:
        # Wine runs the program in the process it started, so the next run starts once that
        # process is gone (not "wineserver -w", which waits for the kept server itself to end).
        stop(process)


def main(build, qt, unpatched, runs):
    packages = os.path.join(build, "packages")
    (zip_path,) = glob.glob(os.path.join(packages, "*-win64.zip"))
    (installer,) = glob.glob(os.path.join(packages, "*-win64.exe"))
    folder = os.path.abspath(os.path.join(build, "wine-bench"))
    with tempfile.TemporaryDirectory() as scratch:
        with zipfile.ZipFile(zip_path) as archive:
            (member,) = [n for n in archive.namelist() if n.endswith("/Tresomat.exe")]
            archive.extract(member, scratch)
        tresomat = os.path.join(scratch, member)
        # The floor, stripped as the shipped program is.
        bare = os.path.join(scratch, "barewindow.exe")
        subprocess.run(["x86_64-w64-mingw32-strip", "-o", bare,
                        os.path.join(build, "barewindow.exe")], check=True)
        # The same program against a Qt without Tresomat's patches, stripped as the shipped one.
        without_patches = os.path.join(scratch, "Tresomat-unpatched-qt.exe")
        subprocess.run(["x86_64-w64-mingw32-strip", "-o", without_patches, unpatched],
                       check=True)

        print("| file | MiB |")
        print("|---|---|")
        print(f"| Tresomat.exe | {mib(tresomat):.2f} |")
        print(f"| zip | {mib(zip_path):.2f} |")
        print(f"| installer | {mib(installer):.2f} |")
        print(f"| bare window (static, stripped) | {mib(bare):.2f} |")
        print(f"| Tresomat.exe, its Qt without Tresomat's patches | {mib(without_patches):.2f} |")
        saved = os.path.getsize(without_patches) - os.path.getsize(tresomat)
        print(f"\nTresomat's patches to Qt save {saved / 2**20:.2f} MiB ({saved / 1e6:.2f} MB) "
              f"of Tresomat.exe: {os.path.getsize(without_patches) / 1e6:.2f} MB without them, "
              f"{os.path.getsize(tresomat) / 1e6:.2f} MB with them")
        times = os.path.join(qt, "tresomat-qt-build-times.txt")
        if os.path.exists(times):
            with open(times, encoding="utf-8") as file:
                print("\nQt for Windows, as its build recorded it: " +
                      "; ".join(line.strip() for line in file if line.strip()))
        else:
            print(f"\n{qt} has no record of its build's times")

        server, name = start_xvfb()
        env = dict(os.environ, DISPLAY=name, WINEPREFIX=os.path.join(folder, "prefix"))
        for variable in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_SCALE_FACTOR"):
            env.pop(variable, None)
        keeper = subprocess.Popen(["wineserver", "-p", "-f"], env=env)
        try:
            screen = Screen(name)
            results = {"Tresomat": [], "bare window": []}
            # A warm-up run of each fills the file cache and Wine's own.
            start_time(screen, folder, tresomat, env)
            start_time(screen, folder, bare, env)
            for run in range(runs):
                order = [("Tresomat", tresomat), ("bare window", bare)]
                if run % 2:
                    order.reverse()
                for label, executable in order:
                    results[label].append(start_time(screen, folder, executable, env))
        finally:
            subprocess.run(["wineserver", "-k"], env=env, check=False)
            stop(keeper)
            stop(server)

    print(f"\nStart-up under Wine until painted, {runs} interleaved runs of each (ms)\n")
    print("| program | median | min | max |")
    print("|---|---|---|---|")
    for label, values in results.items():
        values = [v * 1000 for v in values]
        print(f"| {label} | {statistics.median(values):.1f} | {min(values):.1f} | "
              f"{max(values):.1f} |")
    ratios = [t / b for t, b in zip(results["Tresomat"], results["bare window"])]
    print(f"\nRatio Tresomat / bare window: median {statistics.median(ratios):.3f}, "
          f"min {min(ratios):.3f}, max {max(ratios):.3f}")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]) if len(sys.argv) > 4 else 20)
