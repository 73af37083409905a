"""Tresomat's page as a site serves it with Debian's nginx, set up as the README says (the one
file of that set-up, packaging/web/nginx.conf, included for the page's folder), and a first visit
there in one browser engine: each file reaches the browser as the compressed copy it accepts
best (brotli's, where it accepts brotli), said so, with its type, "Vary: Accept-Encoding" and its
cache headers, and the bytes nginx sent are the copies'; the page runs (an estimate brings its
warning); and with nginx stopped, it starts again from its service worker.

nginx runs as any user may run it, in the foreground and as one process, with its prefix, pid,
logs and temporary folders in a scratch folder of its own, on a free port of loopback; what it
sent comes from its access log (a line of JSON for each answer), and the headers as the browser
got them from the service worker's kept copies of each file.

Usage: python3 nginx_web.py chromium|firefox|webkit path/to/Tresomat-VERSION-web
"""

import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

import browser
import e2e_web
from desktop import stop
from e2e_web import HIGH, WINDOW_SHOWN, WebPage, field_value, worker_state
from serve import CODINGS, TYPES, cache_control, negotiate
from tresomat import CALL, FIELD_CAPTIONS, WEIGHT
from website import page_files

FOLDER = None
SET_UP = os.path.join(os.path.dirname(__file__), "..", "..", "packaging", "web", "nginx.conf")
PATH = "/tresomat/"  # where the site has the page's folder
# nginx's own settings for a run of its own: all its files in its prefix, the module for brotli
# copies loaded as Debian's package loads it, nginx's own types as Debian's nginx.conf has them,
# and the page's folder set up as the README says.
CONFIGURATION = """
load_module /usr/lib/nginx/modules/ngx_http_brotli_static_module.so;
daemon off;
master_process off;
pid {prefix}/nginx.pid;
error_log {prefix}/error.log;
events {{ worker_connections 64; }}
http {{
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    client_body_temp_path {prefix}/body;
    proxy_temp_path {prefix}/proxy;
    fastcgi_temp_path {prefix}/fastcgi;
    uwsgi_temp_path {prefix}/uwsgi;
    scgi_temp_path {prefix}/scgi;
    log_format answers escape=json '{{"uri": "$uri", "status": "$status", "bytes": "$bytes_sent", '
        '"body": "$body_bytes_sent", "coding": "$sent_http_content_encoding", '
        '"type": "$sent_http_content_type", "cache": "$sent_http_cache_control", '
        '"accepted": "$http_accept_encoding"}}';
    access_log {prefix}/access.log answers;
    server {{
        listen 127.0.0.1:{port};
        root {prefix}/site;
        location {path} {{
            include {set_up};
        }}
    }}
}}
"""
# The headers of the service worker's kept copy of each file, as the browser got them.
KEPT_HEADERS = """(async () => {
    const headers = {};
    for (const name of await caches.keys()) {
        const cache = await caches.open(name);
        for (const request of await cache.keys()) {
            const response = await cache.match(request);
            headers[request.url.split("/").pop() || "index.html"] = Object.fromEntries(
                ["vary", "content-type", "cache-control"].map((h) => [h, response.headers.get(h)]));
        }
    }
    return headers;
})()"""


class Nginx:
    """Debian's nginx serving the page's folder at PATH of a site of its own."""

    def __init__(self, folder):
        self.prefix = tempfile.mkdtemp(prefix="tresomat-nginx-")
        self.process = None
        try:
            os.mkdir(os.path.join(self.prefix, "site"))
            os.symlink(os.path.abspath(folder), os.path.join(self.prefix, "site", PATH.strip("/")))
            with socket.socket() as probe:  # a free port of loopback
                probe.bind(("127.0.0.1", 0))
                port = probe.getsockname()[1]
            configuration = os.path.join(self.prefix, "nginx.conf")
            with open(configuration, "w") as file:
                file.write(CONFIGURATION.format(prefix=self.prefix, port=port, path=PATH,
                                                set_up=os.path.abspath(SET_UP)))
            nginx = shutil.which("nginx", path=os.environ.get("PATH", "") + ":/usr/sbin")
            # -e: the log of its start, before the configuration names one, here too.
            self.process = subprocess.Popen(
                [nginx, "-p", self.prefix, "-c", configuration,
                 "-e", os.path.join(self.prefix, "error.log")],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
            self._wait_until_it_listens(port)
            self.address = f"http://127.0.0.1:{port}{PATH}"
        except BaseException:
            self.close()
            raise

    def _wait_until_it_listens(self, port):
        deadline = time.monotonic() + browser.TIMEOUT
        while True:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=5).close()
                return
            except ConnectionError:
                if time.monotonic() > deadline:
                    raise
            # Not listening yet: asked again a moment on, unless it ended.
            try:
                self.process.wait(timeout=0.05)
                raise RuntimeError("nginx ended as it started: " + self.errors())
            except subprocess.TimeoutExpired:
                pass

    def errors(self):
        with open(os.path.join(self.prefix, "error.log"), errors="replace") as log:
            return log.read()

    def answers(self):
        """Each answer so far, as its access log tells it: a dict of uri, status, bytes (all
        it sent), body (the body's bytes), coding, type, cache and accepted (the request's
        Accept-Encoding)."""
        with open(os.path.join(self.prefix, "access.log")) as log:
            return [json.loads(line) for line in log]

    def stop(self):
        if self.process:
            stop(self.process, timeout=30)

    def close(self):
        self.stop()
        shutil.rmtree(self.prefix, ignore_errors=True)


class FirstVisit(WebPage):
    @classmethod
    def setUpClass(cls):
        cls.server = Nginx(FOLDER)
        try:
            cls.page = e2e_web.Page(accept_language=cls.LANGUAGE)
        except BaseException:
            cls.server.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.page.close()
        cls.server.close()

    def test_sends_the_compressed_copies_then_runs_offline(self):
        self.start()
        kg, litres, vol, hours, result = HIGH
        self.estimate(kg, litres, vol, hours)
        self.assertEqual(self.box()["text"], CALL)
        self.assertEqual(self.page.evaluate(field_value(FIELD_CAPTIONS["PR"])), result)
        self.close_box()
        self.page.wait_for_python(
            lambda: self.page.evaluate(worker_state(self.server.address)).get("active")
            == "activated", "the service worker in use")

        # What nginx sent for each file: the copy that the browser accepts best, each file
        # compressed that has copies (every engine accepts gzip), its bytes the copy's.
        names = page_files(FOLDER)
        answers = [a for a in self.server.answers() if a["uri"].startswith(PATH)]
        self.assertEqual(sorted({a["uri"][len(PATH):] for a in answers if a["status"] == "200"}),
                         sorted(names), "the files sent")
        sent_in = {}
        for answer in answers:
            name = answer["uri"][len(PATH):]
            with self.subTest(answer=answer):
                self.assertIn(answer["status"], ("200", "304"))
                self.assertEqual(answer["cache"],
                                 cache_control(answer["uri"], int(answer["status"])))
                if answer["status"] != "200":
                    continue
                codings = [c for c, suffix in CODINGS.items()
                           if os.path.isfile(os.path.join(FOLDER, name + suffix))]
                coding = negotiate(answer["accepted"], codings)
                if codings:
                    self.assertIsNotNone(coding, "a browser that accepts no copy")
                self.assertEqual(answer["coding"], coding or "")
                sent = os.path.join(FOLDER, name + (CODINGS[coding] if coding else ""))
                self.assertEqual(int(answer["body"]), os.path.getsize(sent))
                self.assertEqual(answer["type"], TYPES[os.path.splitext(name)[1]])
                sent_in[name] = coding or "identity"
        # Brotli's, the smallest, to a browser that accepts it.
        wasm = next(a for a in answers if a["uri"].endswith(".wasm") and a["status"] == "200")
        accepted = [coding.split(";")[0].strip() for coding in wasm["accepted"].split(",")]
        self.assertEqual(wasm["coding"], "br" if "br" in accepted else "gzip")
        # The headers as the browser got them, which the service worker kept with each file
        # (all but itself).
        kept = self.page.evaluate(KEPT_HEADERS)
        self.assertEqual(sorted(kept), sorted(set(names) - {"sw.js"}))
        for name, headers in kept.items():
            with self.subTest(kept=name):
                varies = any(os.path.isfile(os.path.join(FOLDER, name + suffix))
                             for suffix in CODINGS.values())
                self.assertEqual(headers["vary"], "Accept-Encoding" if varies else None)
                self.assertEqual(headers["content-type"], TYPES[os.path.splitext(name)[1]])
                self.assertEqual(headers["cache-control"], cache_control(PATH + name, 200))
        total = sum(int(a["bytes"]) for a in answers)
        whole = sum(os.path.getsize(os.path.join(FOLDER, name)) for name in names)
        print(f"\n  first visit through nginx: {total} bytes sent ({len(answers)} answers) for "
              f"{whole} bytes of files; Accept-Encoding: {wasm['accepted']}; "
              + ", ".join(f"{name} {coding}" for name, coding in sorted(sent_in.items())),
              file=sys.stderr)

        # Offline: nginx gone, the page starts again from the service worker, and runs.
        self.server.stop()
        self.page.reload()
        self.page.wait_for(WINDOW_SHOWN, "the Tresomat window, from the service worker's cache")
        self.page.wait_for(f"tresomatTest.focused() === {FIELD_CAPTIONS['KG']!r}",
                           "the focus in KG")
        self.page.type_text("81")
        self.assertEqual(self.box()["text"], WEIGHT)


if __name__ == "__main__":
    e2e_web.Page = browser.ENGINES[sys.argv.pop(1)]
    FOLDER = sys.argv.pop(1)
    sys.exit(0 if e2e_web.run(sys.modules[__name__]) else 1)
