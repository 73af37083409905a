#!/bin/sh
# Builds Tresomat for Windows (scripts/build-windows.sh: the program, its installer and its zip;
# the first run on a machine also builds Qt for Windows) and runs its tests under Wine: the same
# unit and widget tests as on Linux, an end-to-end test of the program on an X server with a
# window manager, a check of the executable's resources, imports and hardening, and the installer
# installed, run and uninstalled.
set -eu
cd "$(dirname "$0")/.."
scripts/build-windows.sh
ctest --test-dir build-windows --output-on-failure
echo "all Windows tests passed"
