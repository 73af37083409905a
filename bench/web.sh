#!/bin/sh
# Measures the web page as a phone loads it, against a bare Qt window built the same way
# (bench/barewindow.cpp for WebAssembly, linked alike, on the same page with the same service
# worker), as a ratio: the time from navigation to the window's first frame in headless Chromium on
# a phone's screen with the processor slowed 4 times, on a first visit over 4G and over slow 4G and
# on the next visit, which the service worker serves, and the bytes that a first visit sends over
# the wire, as the folder is served with its compressed copies (see bench/web.py). Like the web
# build, it runs on Debian 13, on any other release inside the Debian 13 root that the build keeps.
# The default's 3 runs take about 4 minutes for a page that sends 3 MB, most on slow 4G.
# Usage: bench/web.sh [runs]
set -eu
cd "$(dirname "$0")/.."
. scripts/debian13.sh
run_on_debian13 --web bench/web.sh "$@"
scripts/build-web.sh >/dev/null
cmake --build build-web --target barewindow_web_folder >/dev/null
folder=$(find build-web/packages -mindepth 1 -maxdepth 1 -type d -name '*-web' | head -n 1)
PYTHONPATH=tests/web:tests/support:packaging/web /usr/bin/python3 -B bench/web.py "$folder" \
    build-web/bench/barewindow-web "${1:-3}"
