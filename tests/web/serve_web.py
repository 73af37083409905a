"""The page's web server (packaging/web/serve.py) as browsers meet it: one that hangs up in the
middle of a file (it left the page, or took the file from its cache after all) is no error of
the server's, which says nothing of it and serves the next request.

Usage: python3 serve_web.py
"""

import os
import socket
import struct
import subprocess
import sys
import tempfile
import unittest
import urllib.request

SERVE = os.path.join(os.path.dirname(__file__), "..", "..", "packaging", "web", "serve.py")


class HangingUp(unittest.TestCase):
    def test_a_browser_that_hangs_up_is_no_error(self):
        with tempfile.TemporaryDirectory() as folder:
            # Larger than the sockets take at once, so that the server is still writing.
            with open(os.path.join(folder, "Tresomat.0123456789abcdef.wasm"), "wb") as file:
                file.write(b"\0" * (16 << 20))
            server = subprocess.Popen([sys.executable, "-B", SERVE, folder],
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                address = server.stdout.readline().strip()
                host, port = address.removeprefix("http://").rstrip("/").split(":")
                for _ in range(3):
                    with socket.create_connection((host, int(port))) as browser:
                        browser.sendall(b"GET /Tresomat.0123456789abcdef.wasm HTTP/1.1\r\n"
                                        b"Host: " + host.encode() + b"\r\n\r\n")
                        browser.recv(4096)
                        # Hung up at once, with a reset, as a browser does.
                        browser.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                           struct.pack("ii", 1, 0))
                with urllib.request.urlopen(address + "Tresomat.0123456789abcdef.wasm") as answer:
                    self.assertEqual(len(answer.read()), 16 << 20)
            finally:
                server.terminate()
                _, errors = server.communicate(timeout=30)
            self.assertEqual(errors, "")


if __name__ == "__main__":
    unittest.main(verbosity=2)
