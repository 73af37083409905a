#!/bin/sh
# Builds Tresomat and starts its window.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target Tresomat
exec build/window/Tresomat
