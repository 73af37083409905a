#!/bin/sh
# Builds Tresomat with warnings as errors and runs every test.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRESOMAT_WERROR=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure
