"""The web page against a bare Qt for WebAssembly window: the bytes a browser downloads, as they
are and gzipped, and the time from navigation to the window's first frame in headless Chromium,
over interleaved runs, each in a fresh browser with an empty cache, as a first visit is.

The first frame is the first animation frame in which the window's canvas holds drawn pixels,
seen by a script that the page runs from its start; its time is counted from the navigation
(performance.now()).

Usage: python3 web.py <Tresomat's page folder> <folder of barewindow.html> [runs]
"""

import gzip
import os
import statistics
import sys

from browser import Page, Server

FIRST_FRAME = r"""
window.benchFirstFrame = new Promise((resolve) => {
    const drawn = () => {
        const host = document.getElementById("qt-shadow-container");
        const root = host && host.shadowRoot;
        for (const canvas of root ? root.querySelectorAll(".qt-window canvas") : []) {
            if (!canvas.width || !canvas.height) continue;
            const context = canvas.getContext("2d");
            if (!context) continue;
            const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
            for (let i = 3; i < pixels.length; i += 4 * 97)
                if (pixels[i]) return true;
        }
        return false;
    };
    const check = () => drawn() ? resolve(performance.now()) : requestAnimationFrame(check);
    requestAnimationFrame(check);
});
"""


def sizes(folder, files):
    raw = packed = 0
    for name in files:
        with open(os.path.join(folder, name), "rb") as file:
            data = file.read()
        raw += len(data)
        packed += len(gzip.compress(data, 9))
    return raw, packed


def first_frame(server, page_name):
    page = Page()
    try:
        page.call("Page.addScriptToEvaluateOnNewDocument", source=FIRST_FRAME)
        page.open(server.address + page_name)
        return page.evaluate("window.benchFirstFrame") / 1000
    finally:
        page.close()


def main():
    folder, bare_folder = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    tresomat_files = [n for n in os.listdir(folder) if n != "sw.js"]
    bare_files = ["barewindow.html", "barewindow.js", "barewindow.wasm", "qtloader.js"]
    size = {"Tresomat": sizes(folder, tresomat_files), "bare": sizes(bare_folder, bare_files)}

    servers = {"Tresomat": (Server(folder), ""), "bare": (Server(bare_folder), "barewindow.html")}
    times = {"Tresomat": [], "bare": []}
    try:
        for _ in range(runs):
            for name, (server, page_name) in servers.items():
                times[name].append(first_frame(server, page_name))
    finally:
        for server, _ in servers.values():
            server.stop()

    print(f"{'':24}{'Tresomat':>12}{'bare window':>14}{'ratio':>8}")
    for label, index in (("download, MB", 0), ("download gzipped, MB", 1)):
        a, b = size["Tresomat"][index] / 1e6, size["bare"][index] / 1e6
        print(f"{label:24}{a:12.2f}{b:14.2f}{a / b:8.2f}")
    a, b = statistics.median(times["Tresomat"]), statistics.median(times["bare"])
    print(f"{'first frame, s (median)':24}{a:12.2f}{b:14.2f}{a / b:8.2f}")
    print(f"({runs} runs each, interleaved, each in a fresh headless Chromium with an empty cache; "
          f"first frame from navigation)")


if __name__ == "__main__":
    main()
