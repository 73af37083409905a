"""The web page against a bare Qt for WebAssembly window on the same page, with the same service
worker: the bytes a browser downloads (the files as they are, gzipped and brotli-compressed, and
what a first visit transfers), and the time from navigation to the window's first frame in
headless Chromium, for a first visit (a fresh browser with an empty cache) and for the visit
after it, which the service worker serves, over interleaved runs.

The first frame is the first animation frame in which the window's canvas holds drawn pixels,
seen by a script that the page runs from its start; its time is counted from the navigation
(performance.now()).

Usage: python3 web.py <Tresomat's page folder> <the bare window's page folder> [runs]
"""

import gzip
import os
import statistics
import sys

import brotli

from browser import ChromiumPage as Page
from website import Site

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
    """The files' bytes as they are, gzipped and brotli-compressed at the best levels, as a web
    server may send them."""
    raw = gzipped = brotlied = 0
    for name in files:
        with open(os.path.join(folder, name), "rb") as file:
            data = file.read()
        raw += len(data)
        gzipped += len(gzip.compress(data, 9))
        brotlied += len(brotli.compress(data, quality=11))
    return raw, gzipped, brotlied


def visits(site):
    """The first frame of a first visit, the bytes it transferred once its service worker kept
    the page, and the first frame of the next visit, which the worker serves."""
    page = Page()
    try:
        page.call("Page.addScriptToEvaluateOnNewDocument", source=FIRST_FRAME)
        page.open(site.address)
        first = page.evaluate("window.benchFirstFrame") / 1000
        page.evaluate("navigator.serviceWorker.ready.then(() => true)")
        transferred = site.sent()[1]
        page.open(site.blank)
        page.open(site.address)
        assert page.evaluate("!!navigator.serviceWorker.controller"), "not served by the worker"
        return first, transferred, page.evaluate("window.benchFirstFrame") / 1000
    finally:
        page.close()


def main():
    folders = {"Tresomat": sys.argv[1], "bare window": sys.argv[2]}
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    size = {name: sizes(folder, os.listdir(folder)) for name, folder in folders.items()}
    results = {name: [] for name in folders}
    for _ in range(runs):
        for name, folder in folders.items():
            site = Site(folder)
            try:
                results[name].append(visits(site))
            finally:
                site.stop()

    print(f"{'':34}{'Tresomat':>10}{'bare window':>13}{'ratio':>7}")

    def row(label, a, b):
        print(f"{label:34}{a:10.2f}{b:13.2f}{a / b:7.2f}")
    for label, index in (("files, MB", 0), ("files gzipped, MB", 1), ("files brotli, MB", 2)):
        row(label, size["Tresomat"][index] / 1e6, size["bare window"][index] / 1e6)
    row("first visit transfers, MB",
        *(statistics.median(r[1] for r in results[name]) / 1e6 for name in folders))
    row("first frame, first visit, s", *(statistics.median(r[0] for r in results[name])
                                          for name in folders))
    row("first frame, from the worker, s", *(statistics.median(r[2] for r in results[name])
                                              for name in folders))
    print(f"(medians of {runs} runs each, interleaved, each in a fresh headless Chromium; the "
          "transfer as the server counted it, uncompressed; first frame from navigation)")


if __name__ == "__main__":
    main()
