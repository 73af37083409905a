#!/bin/sh
# Builds Tresomat for Windows (scripts/build-windows.sh: the program, its installer, its zip and
# their source; the first run on a machine also builds Qt for Windows) and runs its tests under
# Wine: the same unit and widget tests as on Linux, the program end to end on an X server with a
# window manager, read through UI Automation, the executable's resources, imports and hardening,
# and the installer installed, upgraded, run and uninstalled. Like the build, the tests run on
# Debian 13 (Wine 10, which answers UI Automation clients): on any other release inside a Debian 13
# root, kept as build-windows.sh keeps it.
set -eu
cd "$(dirname "$0")/.."
if [ "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")" != trixie ]; then
    export TRESOMAT_DEBIAN13_ROOT="${TRESOMAT_DEBIAN13_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/tresomat/debian13-root}"
    exec scripts/test-debian13.sh --windows scripts/test-windows.sh
fi
scripts/build-windows.sh
ctest --test-dir build-windows --output-on-failure
echo "all Windows tests passed"
