#!/bin/sh
# Regenerates docs/screenshot.png from the end-to-end runner: the window at start and with a
# row filled in.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target Tresomat
PYTHONPATH=tests/support dbus-run-session -- /usr/bin/python3 -B tests/e2e/screenshot.py build/window/Tresomat \
    docs/screenshot.png
