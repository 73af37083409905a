"""The web page as a phone loads it, against a bare Qt for WebAssembly window on the same page with
the same service worker: the time from navigation to the window's first frame in headless
Chromium on a phone's screen, with the processor slowed 4 times, on a first visit over 4G and
over slow 4G (a fresh browser, nothing cached) and on the visit after each, which the service
worker serves; and the bytes that a first visit sends, as they go over the wire, beside the
page's files as they are and as their compressed copies. The visits of the two pages and the two
networks take turns, run after run; each row is the median.

The first frame is the first animation frame in which the window's canvas holds drawn pixels,
seen by a script that the page runs from its start; its time is counted from the navigation
(performance.now()). The folders are served as the web tests serve them (tests/web/website.py),
with whatever compressed copies of its files a folder holds.

Usage: python3 web.py <Tresomat's page folder> <the bare window's page folder> [runs]
"""

import os
import statistics
import sys

from browser import PHONE, ChromiumPage
from serve import CODINGS
from website import Site, page_files

# Chromium's DevTools throttling: bytes per second and the least time from a request to its
# answer. Upload, which carries only the requests here, as in Chromium's own presets.
NETWORKS = {
    "4G": {"downloadThroughput": 9e6 / 8, "uploadThroughput": 1.5e6 / 8, "latency": 40},
    "slow 4G": {"downloadThroughput": 1.6e6 / 8, "uploadThroughput": 750e3 / 8, "latency": 150},
}
CPU_SLOWDOWN = 4
# What the page is to reach (at most): MB sent on a first visit, seconds to the first frame.
GOALS = {"sent": 2.0, ("first visit", "4G"): 2.5, ("first visit", "slow 4G"): 11.0,
         ("from the worker", "4G"): 0.5, ("from the worker", "slow 4G"): 0.5}
WAIT = 300  # s, the longest wait for a frame: 12 MB over slow 4G take a minute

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
# How long the page's own answer took, ms: at least the latency if the first request was slowed
# (Chromium holds back the answer's body, not its headers).
NAVIGATION_WAIT = """(() => { const n = performance.getEntriesByType("navigation")[0];
                             return n.responseEnd - n.requestStart; })()"""


class Phone(ChromiumPage):
    """A fresh Chromium on a phone's screen, its processor and network slowed from the blank
    page it starts on, before the first request, and so is every service worker that starts
    for its page: each waits for the network's conditions before it runs."""

    def __init__(self, network):
        self.network = dict(network, offline=False, connectionType="cellular4g")
        self.workers = {}  # session: the answers its commands are waited for by, then None
        super().__init__(device=PHONE)
        self.call("Emulation.setCPUThrottlingRate", rate=CPU_SLOWDOWN)
        self.call("Network.enable")
        self.call("Network.emulateNetworkConditions", **self.network)
        self.call("Target.setAutoAttach", autoAttach=True, waitForDebuggerOnStart=True,
                  flatten=True, filter=[{"type": "service_worker"}])

    def received(self, message):
        if message.get("method") == "Target.attachedToTarget":
            # Answered later, in order: the worker runs once its network is slowed.
            session = message["params"]["sessionId"]
            self.workers[session] = {
                self.send("Network.enable", session): "Network.enable",
                self.send("Network.emulateNetworkConditions", session, **self.network):
                    "Network.emulateNetworkConditions",
                self.send("Runtime.runIfWaitingForDebugger", session):
                    "Runtime.runIfWaitingForDebugger"}
        for session, waiting in self.workers.items():
            if message.get("id") in waiting:
                if "error" in message:
                    raise RuntimeError(f"the service worker: {waiting[message['id']]}: "
                                       f"{message['error']}")
                del waiting[message["id"]]
        super().received(message)

    def first_frame(self, address):
        """Opens the address and returns the seconds from navigation to the first frame."""
        self.open(address)
        self.socket.settimeout(WAIT)
        return self.evaluate("window.benchFirstFrame") / 1000


def sizes(folder):
    """The bytes of the page's files as they are, and as their copies in each coding (a file
    without a copy as it is)."""
    def size(name, suffix):
        path = os.path.join(folder, name + suffix)
        return os.path.getsize(path if os.path.isfile(path) else os.path.join(folder, name))
    return {coding: sum(size(name, suffix) for name in page_files(folder))
            for coding, suffix in {None: "", **CODINGS}.items()}


def encodings(page):
    """How the page's answers came, compressed or not: {file name: content encoding}."""
    found = {}
    for event in page._events:
        if event["method"] == "Network.responseReceived" and "sessionId" not in event:
            response = event["params"]["response"]
            headers = {name.lower(): value for name, value in response["headers"].items()}
            name = response["url"].split("?")[0].rsplit("/", 1)[-1] or "index.html"
            found[name] = headers.get("content-encoding", "none")
    return found


def visits(folder, network):
    """The first frame of a first visit, what it sent once its service worker kept the page,
    and the first frame of the next visit, which the worker serves."""
    site = Site(folder)
    page = Phone(network)
    try:
        page.call("Page.addScriptToEvaluateOnNewDocument", source=FIRST_FRAME)
        first = page.first_frame(site.address)
        if page.evaluate(NAVIGATION_WAIT) < page.network["latency"]:
            raise RuntimeError("the page's first request was not slowed")
        page.evaluate("navigator.serviceWorker.ready.then(() => true)")
        if not page.workers or any(page.workers.values()):
            raise RuntimeError("the service worker's network was not slowed")
        sent = site.sent()[1]
        program = next(encoding for name, encoding in encodings(page).items()
                       if name.endswith(".wasm"))
        page.open(site.blank)
        again = page.first_frame(site.address)
        if not page.evaluate("!!navigator.serviceWorker.controller"):
            raise RuntimeError("not served by the service worker")
        return {"first visit": first, "from the worker": again, "sent": sent,
                "program": program}
    finally:
        page.close()
        site.stop()


def main():
    folders = {"Tresomat": sys.argv[1], "bare window": sys.argv[2]}
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    results = {(name, network): [] for name in folders for network in NETWORKS}
    for run in range(runs):
        for network, conditions in NETWORKS.items():
            # Each page first in every other run: neither has the machine's quieter turn.
            for name in list(folders)[::1 if run % 2 == 0 else -1]:
                results[name, network].append(visits(folders[name], conditions))

    def median(name, what, networks=NETWORKS):
        return statistics.median(result[what] for network in networks
                                 for result in results[name, network])

    print(f"{'':38}{'Tresomat':>10}{'bare window':>13}{'ratio':>7}{'goal':>9}")

    def row(label, a, b, goal=None):
        print(f"{label:38}{a:10.2f}{b:13.2f}{a / b:7.2f}" +
              (f"{'<= ' + format(goal, '.1f'):>9}" if goal else ""))
    size = {name: sizes(folder) for name, folder in folders.items()}
    row("the page's files, MB", *(size[name][None] / 1e6 for name in folders))
    for coding, suffix in CODINGS.items():
        row(f"  as the {suffix} copies, MB", *(size[name][coding] / 1e6 for name in folders))
    row("first visit sends, MB", *(median(name, "sent") / 1e6 for name in folders),
        GOALS["sent"])
    for visit in ("first visit", "from the worker"):
        for network in NETWORKS:
            row(f"window, {visit}, {network}, s",
                *(median(name, visit, [network]) for name in folders), GOALS[visit, network])
    came = {name: sorted({r["program"] for network in NETWORKS for r in results[name, network]})
            for name in folders}
    print(f"\nMedians of {runs} runs, the pages and networks taking turns. Each visit in a fresh "
          f"headless\nChromium on a phone's screen ({PHONE['width']} x {PHONE['height']}, pixel "
          f"ratio {PHONE['deviceScaleFactor']}, touch), the processor slowed {CPU_SLOWDOWN} "
          "times\n(the page's main thread; not the service worker's), the network slowed for "
          "the page and\nits service worker alike from the first request:")
    for network, conditions in NETWORKS.items():
        print(f"  {network}: {conditions['downloadThroughput'] * 8 / 1e6:g} Mbit/s down, "
              f"{conditions['uploadThroughput'] * 8 / 1e6:g} Mbit/s up, "
              f"{conditions['latency']:g} ms to each answer")
    print("Sent: the bytes that the server wrote, headers included, until the service worker "
          "had kept\nthe page; the program's WebAssembly came with Content-Encoding: "
          + ", ".join(f"{' or '.join(kinds)} ({name})" for name, kinds in came.items())
          + ".\nThe window: from navigation to its first frame.")


if __name__ == "__main__":
    main()
