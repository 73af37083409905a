#!/bin/sh
# Measures the Windows program as it ships: the size of Tresomat.exe, of the zip and of the
# installer; what Tresomat's patches to Qt save (Tresomat.exe built alike against a Qt without
# them, which keeps the widgets that Qt's Windows styles use unasked; that Qt is built once, into
# a cache of its own, in about 25 minutes on 2 cores); how long its Qt took to build (from the
# times the build kept with it); and its start-up under Wine against a bare Qt window built the
# same way, static, as a ratio of the two in one run. Like the Windows build, it runs on
# Debian 13, on any other release inside the Debian 13 root that the build keeps.
# Usage: bench/windows.sh [runs]
set -eu
cd "$(dirname "$0")/.."
. scripts/debian13.sh
run_on_debian13 --windows bench/windows.sh "$@"
scripts/build-windows.sh >/dev/null
cmake --build build-windows --target barewindow >/dev/null
qt=$(sed -n 's/^TRESOMAT_WINDOWS_QT:[A-Z]*=//p' build-windows/CMakeCache.txt)
unpatched_qt=$(scripts/build-windows.sh --unpatched-qt)
cmake --preset windows --fresh -B build-windows-unpatched -DTRESOMAT_WINDOWS_QT="$unpatched_qt" \
    -DTRESOMAT_TESTS=OFF >/dev/null
cmake --build build-windows-unpatched --target Tresomat >/dev/null
sh tests/windows/make_prefix.sh build-windows/wine-bench >/dev/null 2>&1
PYTHONPATH=tests/support:bench dbus-run-session -- /usr/bin/python3 -B bench/windows.py \
    build-windows "$qt" build-windows-unpatched/Tresomat.exe "${1:-20}"
