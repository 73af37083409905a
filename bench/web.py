"""The web page against a bare Qt for WebAssembly window on the same page, with the same service
worker: the bytes a browser downloads (the files as they are, as their gzip copies and as their
brotli copies, and what a first visit transfers from a server that sends none of the copies,
only gzip's, and brotli's as well, as users get them), and the time from navigation to the
window's first frame in headless Chromium, for a first visit (a fresh browser with an empty
cache) and for the visit after it, which the service worker serves, over interleaved runs.

The first frame is the first animation frame in which the window's canvas holds drawn pixels,
seen by a script that the page runs from its start; its time is counted from the navigation
(performance.now()).

Usage: python3 web.py <Tresomat's page folder> <the bare window's page folder> [runs]
"""

import os
import statistics
import sys

from browser import ChromiumPage as Page
from serve import CODINGS
from website import Site, page_files

# What a server sends: none of the copies, gzip's only, and brotli's where the browser takes them.
OFFERS = {"as they are": (), "gzip": ("gzip",), "brotli": ("br", "gzip")}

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


def sizes(folder):
    """The bytes of the page's files as they are, and as their copies in each coding (the file
    as it is where it has no copy)."""
    def size(name, suffix):
        path = os.path.join(folder, name + suffix)
        return os.path.getsize(path if os.path.isfile(path) else os.path.join(folder, name))
    return {offer: sum(size(name, CODINGS[codings[0]] if codings else "")
                       for name in page_files(folder))
            for offer, codings in OFFERS.items()}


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
    size = {name: sizes(folder) for name, folder in folders.items()}
    results = {(name, offer): [] for name in folders for offer in OFFERS}
    for _ in range(runs):
        for name, folder in folders.items():
            for offer, codings in OFFERS.items():
                site = Site(folder, codings)
                try:
                    results[name, offer].append(visits(site))
                finally:
                    site.stop()

    print(f"{'':44}{'Tresomat':>10}{'bare window':>13}{'ratio':>7}")

    def row(label, a, b):
        print(f"{label:44}{a:10.2f}{b:13.2f}{a / b:7.2f}")
    def median(offer, index, scale=1):
        return (statistics.median(r[index] for r in results[name, offer]) / scale
                for name in folders)
    for offer in OFFERS:
        row(f"files, {offer}, MB", size["Tresomat"][offer] / 1e6,
            size["bare window"][offer] / 1e6)
    for offer in OFFERS:
        row(f"first visit transfers, {offer}, MB", *median(offer, 1, 1e6))
    for offer in OFFERS:
        row(f"first frame, first visit, {offer}, s", *median(offer, 0))
    row("first frame, from the worker, s", *median("brotli", 2))
    print(f"(medians of {runs} runs each, interleaved, each in a fresh headless Chromium; the "
          "transfer as the server counted it, headers included; first frame from navigation)")


if __name__ == "__main__":
    main()
