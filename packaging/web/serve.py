"""Serves a folder over HTTP on this machine, as a web server serves Tresomat's page: each file
with its type (WebAssembly as application/wasm, which the browser's streaming compile asks for;
the manifest as a web app manifest), and every answer to be checked anew with the server, so that
a changed build is seen at once. Prints its address once it listens, then serves until it is
ended.

Usage: python3 serve.py FOLDER [PORT] [ADDRESS]   (port 0, the default, takes a free one;
the address defaults to 127.0.0.1, this machine alone)
"""

import functools
import http.server
import sys

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".webmanifest": "application/manifest+json",
    ".png": "image/png",
    ".svg": "image/svg+xml",
}


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        pass  # quiet: a page loads a handful of files at each start


def main():
    folder = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    address = sys.argv[3] if len(sys.argv) > 3 else "127.0.0.1"
    server = http.server.ThreadingHTTPServer(
        (address, port), functools.partial(Handler, directory=folder))
    host, port = server.server_address[:2]
    print(f"http://{host}:{port}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
