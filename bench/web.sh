#!/bin/sh
# Measures the web page as it ships: the size of what a browser downloads (the page's files as
# they are, as their gzip copies and as their brotli copies, and what a first visit transfers from
# a server that sends each of these), and the time from navigation to the first frame of the window in headless Chromium,
# on a first visit and on the next, which the service worker serves, against a bare Qt window
# built the same way (bench/barewindow.cpp for WebAssembly, linked alike, on the same page with
# the same service worker), as a ratio of the two in one run. Like the web build, it runs on
# Debian 13, on any other release inside the Debian 13 root that the build keeps.
# Usage: bench/web.sh [runs]
set -eu
cd "$(dirname "$0")/.."
. scripts/debian13.sh
run_on_debian13 --web bench/web.sh "$@"
scripts/build-web.sh >/dev/null
cmake --build build-web --target barewindow_web_folder >/dev/null
folder=$(find build-web/packages -mindepth 1 -maxdepth 1 -type d -name '*-web' | head -n 1)
PYTHONPATH=tests/web:tests/support:packaging/web /usr/bin/python3 -B bench/web.py "$folder" \
    build-web/bench/barewindow-web "${1:-10}"
