#!/bin/sh
# Measures start-up, peak memory and the warning's latency against a bare Qt window on Xvfb,
# and the handling of pastes up to 1 MB. Usage: bench/run.sh [runs]
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target Tresomat barewindow bench_paste
PYTHONPATH=tests/support dbus-run-session -- /usr/bin/python3 -B bench/startup.py build/window/Tresomat \
    build/bench/barewindow "${1:-20}" 2>/dev/null
echo
echo "Paste into the body weight field (offscreen):"
echo
build/bench/bench_paste 2>/dev/null
