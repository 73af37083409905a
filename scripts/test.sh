#!/bin/sh
# Checks the C++ files' format, builds Tresomat with warnings as errors and runs every test:
# unit, widget (with the monkey test), end-to-end on Xvfb, packaging; then the unit and widget
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzz target for a
# bounded time.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check-format.sh

cmake --preset default >/dev/null
cmake --build --preset default
ctest --test-dir build --output-on-failure

cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
ctest --preset sanitize

scripts/fuzz.sh
echo "all tests passed"
