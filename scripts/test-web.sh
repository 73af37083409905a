#!/bin/sh
# Builds Tresomat for the web (scripts/build-web.sh: the page's folder and its zip; the first run
# on a machine also builds Qt for WebAssembly) and runs its tests in three browser engines,
# Debian's Chromium, Firefox ESR and WebKitGTK, against the folder served on loopback: the
# window, the estimate, the warnings and the advice, both number formats, the keyboard, the
# accessibility tree, a phone's screen, and the page offline and without WebAssembly. Like the
# build, the tests run on Debian 13: on any other release inside a Debian 13 root, kept as
# build-web.sh keeps it.
set -eu
cd "$(dirname "$0")/.."
. scripts/debian13.sh
run_on_debian13 --web scripts/test-web.sh
scripts/build-web.sh
# The engines' tests side by side, beside the reproducibility build, which waits mostly on its link.
ctest --test-dir build-web --output-on-failure -j 3
echo "all web tests passed"
