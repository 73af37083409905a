"""The page's web server (packaging/web/serve.py) as browsers meet it: each file as the compressed
copy that the browser's Accept-Encoding accepts best, said so, with the file's type and cache
headers and the copy's length, and the file as it is where no copy is accepted or there is none;
and a browser that hangs up in the middle of a file (it left the page, or took the file from its
cache after all) is no error of the server's, which says nothing of it and serves the next
request.

Usage: python3 serve_web.py
"""

import email.utils
import http.client
import os
import socket
import struct
import subprocess
import sys
import tempfile
import unittest
import urllib.request

SERVE = os.path.join(os.path.dirname(__file__), "..", "..", "packaging", "web", "serve.py")
sys.path.insert(0, os.path.dirname(SERVE))
from serve import cache_control  # noqa: E402


class Served:
    """serve.py serving a folder of its own, as run-web.sh runs it."""

    def __init__(self, folder):
        self.process = subprocess.Popen([sys.executable, "-B", SERVE, folder],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.address = self.process.stdout.readline().strip()
        self.host, port = self.address.removeprefix("http://").rstrip("/").split(":")
        self.port = int(port)

    def stop(self):
        """Ends the server and gives what it wrote on its error output."""
        self.process.terminate()
        return self.process.communicate(timeout=30)[1]


WASM = "Tresomat.0123456789abcdef.wasm"
ICON = "icon-16.0123456789abcdef.png"
# Each file's bytes, and its copies' (bytes of their own, so that an answer tells which it is).
FILES = {"index.html": b"<!doctype html>" * 40, "index.html.br": b"page in brotli",
         "index.html.gz": b"page in gzip, a little longer",
         WASM: b"\0asm" * 1000, WASM + ".br": b"wasm in brotli", WASM + ".gz": b"wasm in gzip",
         ICON: b"\x89PNG" * 20}


class Negotiation(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        for name, data in FILES.items():
            with open(os.path.join(cls.folder.name, name), "wb") as file:
                file.write(data)
        cls.server = Served(cls.folder.name)

    @classmethod
    def tearDownClass(cls):
        errors = cls.server.stop()
        cls.folder.cleanup()
        if errors:
            raise AssertionError(f"the server wrote: {errors}")

    def ask(self, path, accept_encoding, method="GET", headers=()):
        """The answer's status, headers and body, the Accept-Encoding sent as given (None: no
        such header)."""
        connection = http.client.HTTPConnection(self.server.host, self.server.port, timeout=30)
        try:
            connection.putrequest(method, path, skip_accept_encoding=True)
            if accept_encoding is not None:
                connection.putheader("Accept-Encoding", accept_encoding)
            for name, value in headers:
                connection.putheader(name, value)
            connection.endheaders()
            answer = connection.getresponse()
            return answer.status, answer.headers, answer.read()
        finally:
            connection.close()

    def test_the_copy_the_browser_accepts_best(self):
        # (Accept-Encoding, the coding sent: None for the file as it is)
        cases = [
            ("br", "br"),
            ("gzip", "gzip"),
            ("gzip, deflate, br, zstd", "br"),  # as browsers send it: the best of equals
            ("gzip, deflate", "gzip"),
            ("br;q=0.5, gzip", "gzip"),
            ("gzip;q=0.8, br;q=0.9", "br"),
            ("BR;Q=0.2, gzip;q=0.1", "br"),
            ("br;q=0, gzip", "gzip"),
            ("br;q=0, gzip;q=0", None),
            ("br;q=0.5, identity", None),  # the file as it is, preferred
            ("*", "br"),
            ("*;q=0.5, gzip", "gzip"),
            ("*;q=0, gzip;q=0.5", "gzip"),
            ("*;q=0", None),  # nothing acceptable: the file as it is all the same
            ("br;q=nothing, gzip;q=0.1", "gzip"),
            ("identity", None),
            ("deflate", None),
            ("", None),
            (None, None),
        ]
        for path, name in (("/", "index.html"), ("/" + WASM, WASM)):
            for accept_encoding, coding in cases:
                with self.subTest(path=path, accept_encoding=accept_encoding):
                    status, headers, body = self.ask(path, accept_encoding)
                    self.assertEqual(status, 200)
                    sent = name + {"br": ".br", "gzip": ".gz", None: ""}[coding]
                    self.assertEqual(body, FILES[sent])
                    self.assertEqual(headers.get("Content-Encoding"), coding)
                    self.assertEqual(headers.get("Content-Length"), str(len(FILES[sent])))
                    self.assertEqual(headers.get("Vary"), "Accept-Encoding")
                    self.assertEqual(headers.get("Content-Type"),
                                     {"index.html": "text/html; charset=utf-8",
                                      WASM: "application/wasm"}[name])
                    self.assertEqual(headers.get("Cache-Control"), cache_control(path, 200))

    def test_a_file_without_copies_as_it_is(self):
        status, headers, body = self.ask("/" + ICON, "gzip, deflate, br")
        self.assertEqual((status, body), (200, FILES[ICON]))
        self.assertEqual(headers.get("Content-Type"), "image/png")
        self.assertEqual(headers.get("Content-Length"), str(len(FILES[ICON])))
        self.assertIsNone(headers.get("Content-Encoding"))
        self.assertIsNone(headers.get("Vary"))
        self.assertEqual(headers.get("Cache-Control"), "public, max-age=31536000, immutable")

    def test_head_as_get_without_the_body(self):
        for accept_encoding, coding, sent in (("br", "br", WASM + ".br"), (None, None, WASM)):
            with self.subTest(accept_encoding=accept_encoding):
                status, headers, body = self.ask("/" + WASM, accept_encoding, method="HEAD")
                self.assertEqual((status, body), (200, b""))
                self.assertEqual(headers.get("Content-Encoding"), coding)
                self.assertEqual(headers.get("Content-Length"), str(len(FILES[sent])))
                self.assertEqual(headers.get("Vary"), "Accept-Encoding")

    def test_not_modified_says_it_varies(self):
        _, headers, _ = self.ask("/", "br")
        status, headers, body = self.ask(
            "/", "br", headers=[("If-Modified-Since", headers["Last-Modified"])])
        self.assertEqual((status, body), (304, b""))
        self.assertEqual(headers.get("Vary"), "Accept-Encoding")
        self.assertEqual(headers.get("Cache-Control"), "no-cache")

    def test_a_missing_file_has_no_copy(self):
        status, headers, _ = self.ask("/nothing.js", "br")
        self.assertEqual(status, 404)
        self.assertIsNone(headers.get("Content-Encoding"))
        self.assertEqual(headers.get("Cache-Control"), "no-cache")


class HangingUp(unittest.TestCase):
    def test_a_browser_that_hangs_up_is_no_error(self):
        with tempfile.TemporaryDirectory() as folder:
            # Larger than the sockets take at once, so that the server is still writing.
            with open(os.path.join(folder, WASM), "wb") as file:
                file.write(b"\0" * (16 << 20))
            server = Served(folder)
            try:
                for _ in range(3):
                    with socket.create_connection((server.host, server.port)) as browser:
                        browser.sendall(f"GET /{WASM} HTTP/1.1\r\nHost: {server.host}\r\n\r\n"
                                        .encode())
                        browser.recv(4096)
                        # Hung up at once, with a reset, as a browser does.
                        browser.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                           struct.pack("ii", 1, 0))
                with urllib.request.urlopen(server.address + WASM) as answer:
                    self.assertEqual(len(answer.read()), 16 << 20)
            finally:
                errors = server.stop()
            self.assertEqual(errors, "")


if __name__ == "__main__":
    unittest.main(verbosity=2)
