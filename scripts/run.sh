#!/bin/sh
# Builds Tresomat and starts its window.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target Tresomat
exec build/window/Tresomat
