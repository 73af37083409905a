"""A web server for the web tests that changes what it serves between steps, as a site does while
a release is copied to it: the page's files under /tresomat/, with the types and cache headers of
packaging/web/serve.py, each file sent as serve.py sends it, as the compressed copy that the
browser accepts best, answered whole, with an error or cut short on demand (the bytes sent, the
copy's), and every answer logged with the bytes it sent; a file's answer may come in pieces, each
as the test releases it, as over a slow network. /blank.html, outside the page's folder and so
outside its service worker's reach, is a page to leave the page for."""

import hashlib
import http.server
import os
import sys
import threading

from serve import CODINGS, TYPES, headers, negotiate

PREFIX = "/tresomat/"
BLANK = b"<!doctype html><title>blank</title>"
HELD = 120  # s that a piece waits for its release at most, past any test's wait


class Pieces:
    """A file's answer sent in pieces of about the same size (of the copy it sends), each once
    the test releases it: its headers at once, its body as slowly as the test wants."""

    def __init__(self, count):
        self.count = count
        self._released = threading.Semaphore(0)

    def release(self):
        self._released.release()

    def ends(self, length):
        """Where each piece of a body of this length ends."""
        return [length * number // self.count for number in range(1, self.count + 1)]

    def send(self, file, data):
        start = 0
        for end in self.ends(len(data)):
            if not self._released.acquire(timeout=HELD):
                raise ConnectionAbortedError("a piece never released")
            file.write(data[start:end])
            start = end


def page_files(folder):
    """The names of the page's files in its folder, without their compressed copies."""
    return [name for name in os.listdir(folder) if not name.endswith(tuple(CODINGS.values()))]


class Site:
    def __init__(self, folder=None, codings=tuple(CODINGS)):
        self.files = {}
        self.codings = codings  # those whose copies it sends, as a server set up for them
        self.faults = {}  # name: "error" (500), "short" (fewer bytes, said so) or "cut" (said
        #                   in full, then the connection closed half way)
        self.offline = False  # the page's files unanswered, as with no network
        self.pieces = {}  # name: Pieces, for a file whose whole answers come in pieces
        self.log = []  # (name, status, bytes sent: headers and body, coding sent or None)
        self._lock = threading.Lock()
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            # As web servers answer: a browser revalidates by an ETag from HTTP/1.1 on only.
            protocol_version = "HTTP/1.1"

            def setup(self):
                super().setup()
                self.sent = 0
                write = self.wfile.write

                def counted(data):
                    self.sent += len(data)
                    return write(data)
                self.wfile.write = counted

            def do_GET(self):
                self.sent = 0  # one connection carries many answers
                path = self.path.split("?")[0]
                if site.offline and path.startswith(PREFIX):
                    self.close_connection = True
                    return
                self.coding, self.varies = None, False  # what _answer sends
                status = site._answer(self, path)
                name = (path[len(PREFIX):] or "index.html") if path.startswith(PREFIX) else path
                with site._lock:
                    site.log.append((name, status, self.sent, self.coding))

            def log_message(self, format, *args):
                pass

        class Server(http.server.ThreadingHTTPServer):
            def handle_error(self, request, client_address):
                if not isinstance(sys.exc_info()[1], ConnectionError):
                    super().handle_error(request, client_address)  # a browser that hung up is none

        self.server = Server(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        host, port = self.server.server_address[:2]
        self.origin = f"http://{host}:{port}"
        self.address = self.origin + PREFIX
        self.blank = self.origin + "/blank.html"
        if folder:
            self.publish(folder)

    def stop(self):
        self.server.shutdown()
        self.server.server_close()

    def publish(self, folder, only=None):
        """Copies a build's folder to the site, or only the named files of it, each with its
        compressed copies; files named by their content that the site has already stay beside
        the new ones."""
        for name in only or page_files(folder):
            copies = [name + suffix for suffix in CODINGS.values()
                      if os.path.isfile(os.path.join(folder, name + suffix))]
            for copy in [name] + copies:
                with open(os.path.join(folder, copy), "rb") as file:
                    self.files[copy] = file.read()

    def sent(self):
        """{name: [status, ...]} of the answers so far, and the bytes they sent in all."""
        with self._lock:
            answers = {}
            for name, status, _, _ in self.log:
                answers.setdefault(name, []).append(status)
            return answers, sum(sent for _, _, sent, _ in self.log)

    def codings_sent(self):
        """{name: {coding sent, ...}} of the whole answers (200) so far; None: the file as it
        is."""
        with self._lock:
            codings = {}
            for name, status, _, coding in self.log:
                if status == 200:
                    codings.setdefault(name, set()).add(coding)
            return codings

    def _answer(self, handler, path):
        if path == "/blank.html":
            return self._send(handler, path, 200, BLANK, len(BLANK))
        name = path[len(PREFIX):] if path.startswith(PREFIX) else None
        name = "index.html" if name == "" else name
        data = self.files.get(name)
        if data is None:
            return self._send(handler, path, 404, b"", 0)
        fault = self.faults.get(name)
        if fault == "error":
            return self._send(handler, path, 500, b"", 0)
        # The copy to send, each with an ETag of its own, as its bytes are others.
        codings = [coding for coding in self.codings if name + CODINGS[coding] in self.files]
        handler.varies = bool(codings)
        coding = negotiate(handler.headers.get("Accept-Encoding"), codings)
        data = self.files[name + CODINGS[coding]] if coding else data
        tag = '"' + hashlib.sha256(data).hexdigest()[:32] + '"'
        if not fault and handler.headers.get("If-None-Match") == tag:
            return self._send(handler, path, 304, b"", None, tag)
        handler.coding = coding
        if fault == "short":
            return self._send(handler, path, 200, data[:len(data) // 2], len(data) // 2, tag)
        if fault == "cut":
            handler.close_connection = True
            return self._send(handler, path, 200, data[:len(data) // 2], len(data), tag)
        return self._send(handler, path, 200, data, len(data), tag, self.pieces.get(name))

    def hold(self, name, count):
        """Has the file's answers come in count pieces, each once the test releases it."""
        self.pieces[name] = Pieces(count)
        return self.pieces[name]

    @staticmethod
    def _send(handler, path, status, body, length, tag=None, pieces=None):
        handler.send_response(status)
        handler.send_header("Content-Type", TYPES.get(os.path.splitext(path)[1] or ".html",
                                                      "application/octet-stream"))
        for name, value in headers(path, status, handler.coding, handler.varies):
            handler.send_header(name, value)
        if tag:
            handler.send_header("ETag", tag)
        if length is not None:
            handler.send_header("Content-Length", str(length))
        handler.end_headers()
        if pieces:
            pieces.send(handler.wfile, body)
        else:
            handler.wfile.write(body)
        handler.wfile.flush()
        return status
