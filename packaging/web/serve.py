"""Serves a folder over HTTP on this machine, as a web server should serve Tresomat's page: each
file with its type (WebAssembly as application/wasm, which the browser's streaming compile asks
for; the manifest as a web app manifest), the page and the service worker to be checked anew with
the server at every use, so that a new build is seen at once, and the files named by their
content to be kept for good, as they never change. Prints its address once it listens, then
serves until it is ended.

Usage: python3 serve.py FOLDER [PORT] [ADDRESS]   (port 0, the default, takes a free one;
the address defaults to 127.0.0.1, this machine alone)
"""

import functools
import http.server
import re
import sys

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


def cache_control(path, status):
    """The Cache-Control of an answer: a file named by its content is kept for good, anything
    else (the page, the service worker, an error) is checked with the server at every use."""
    if status in (200, 304) and NAMED_BY_CONTENT.search(path):
        return "public, max-age=31536000, immutable"
    return "no-cache"


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}

    def send_response(self, code, message=None):
        super().send_response(code, message)
        self.send_header("Cache-Control", cache_control(self.path.split("?")[0], code))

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
