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
. scripts/debian13.sh
run_on_debian13 --windows scripts/test-windows.sh
scripts/build-windows.sh
ctest --test-dir build-windows --output-on-failure
echo "all Windows tests passed"
