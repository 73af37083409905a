#!/bin/sh
# Regenerates docs/screenshot.png from the end-to-end runner: the window at start and with a
# row filled in.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target Tresomat
dbus-run-session -- /usr/bin/python3 -B tests/e2e/screenshot.py build/window/Tresomat \
    docs/screenshot.png
