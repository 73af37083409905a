"""Serves a folder over HTTP on this machine, as a web server should serve Tresomat's page: each
file with its type (WebAssembly as application/wasm, which the browser's streaming compile asks
for; the manifest as a web app manifest), the page and the service worker to be checked anew with
the server at every use, so that a new build is seen at once, and the files named by their
content to be kept for good, as they never change; and each file as the compressed copy beside
it that the browser accepts best (brotli's before gzip's), as a web server set up as the README
says sends it. Prints its address once it listens, then serves
until it is ended.

Usage: python3 serve.py FOLDER [PORT] [ADDRESS]   (port 0, the default, takes a free one;
the address defaults to 127.0.0.1, this machine alone)
"""

import functools
import http.server
import os
import re
import sys
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".webmanifest": "application/manifest+json",
    ".png": "image/png",
    ".svg": "image/svg+xml",
}
# A file named by its content, as the build names all but the page and the service worker:
# Tresomat.0123456789abcdef.wasm.
NAMED_BY_CONTENT = re.compile(r"\.[0-9a-f]{16}\.[^/]+$")


# The compressed copies of a file that the build writes beside it (compress.cmake), by their
# coding's name in Accept-Encoding and Content-Encoding, the best first: brotli's is the smaller.
CODINGS = {"br": ".br", "gzip": ".gz"}


def negotiate(accept_encoding, codings):
    """The coding to send a file in, of the codings of its copies, as the browser's
    Accept-Encoding (None: none sent) accepts them, or None for the file as it is. The highest
    q-value wins, and of equal ones brotli, then gzip, then the file as it is; q=0 refuses a
    coding, and "*" stands for every coding not named. The file as it is ("identity") competes
    only where it is named, or "*" is; else it is what is sent when no copy is accepted, as it is
    to a browser that sends no Accept-Encoding."""
    if not accept_encoding:
        return None
    weights = {}
    for item in accept_encoding.split(","):
        coding, *parameters = (part.strip() for part in item.split(";"))
        weight = 1.0
        for parameter in parameters:
            name, _, value = (part.strip() for part in parameter.partition("="))
            if name.lower() == "q":
                try:
                    weight = float(value)
                except ValueError:
                    weight = 0.0  # a q-value that means nothing accepts nothing
        if coding:
            weights[coding.lower()] = weight
    anything = weights.get("*", 0.0)
    weight, _, coding = max(((weights.get(coding, anything), -rank, coding)
                             for rank, coding in enumerate(CODINGS) if coding in codings),
                            default=(0.0, 0, None))
    return coding if weight > 0 and weight >= weights.get("identity", anything) else None


def cache_control(path, status):
    """The Cache-Control of an answer: a file named by its content is kept for good, anything
    else (the page, the service worker, an error) is checked with the server at every use."""
    if status in (200, 304) and NAMED_BY_CONTENT.search(path):
        return "public, max-age=31536000, immutable"
    return "no-cache"


def headers(path, status, coding=None, varies=False):
    """The headers of an answer besides its type and length: its Cache-Control and, for a file
    with compressed copies (varies), that the answer depends on the Accept-Encoding, and the
    coding of the copy sent, if one is."""
    yield "Cache-Control", cache_control(path, status)
    if varies and status in (200, 304):
        yield "Vary", "Accept-Encoding"
    if coding and status == 200:
        yield "Content-Encoding", coding


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}
    coding = None  # of the copy sent instead of the file, or None: the file as it is
    copy = None  # that copy's path
    varies = False  # the file has copies: what is sent depends on the Accept-Encoding

    def send_head(self):
        # The file asked for (a folder's index.html), and of its copies the one to send, which
        # the server's own send_head then sends in its place.
        path = super().translate_path(self.path)
        if os.path.isdir(path) and urllib.parse.urlsplit(self.path).path.endswith("/"):
            path = os.path.join(path, "index.html")
        codings = [coding for coding, suffix in CODINGS.items() if os.path.isfile(path + suffix)]
        self.varies = bool(codings)
        self.coding = negotiate(self.headers.get("Accept-Encoding"), codings)
        self.copy = path + CODINGS[self.coding] if self.coding else None
        return super().send_head()

    def translate_path(self, path):
        return self.copy or super().translate_path(path)

    def guess_type(self, path):
        # A copy is of its file's type.
        if self.copy and path == self.copy:
            path = path.removesuffix(CODINGS[self.coding])
        return super().guess_type(path)

    def send_response(self, code, message=None):
        super().send_response(code, message)
        for name, value in headers(self.path.split("?")[0], code, self.coding, self.varies):
            self.send_header(name, value)

    def log_message(self, format, *args):
        pass  # quiet: a page loads a handful of files at each start


class Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A browser that hangs up in the middle of a file (it left the page, or took the file
        # from its cache after all) is no error of the server's.
        if isinstance(sys.exc_info()[1], ConnectionError):
            return
        super().handle_error(request, client_address)


def main():
    folder = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    address = sys.argv[3] if len(sys.argv) > 3 else "127.0.0.1"
    server = Server((address, port), functools.partial(Handler, directory=folder))
    host, port = server.server_address[:2]
    print(f"http://{host}:{port}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
