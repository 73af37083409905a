#!/bin/sh
# Builds Tresomat for the web (scripts/build-web.sh: the page's folder and its zip; the first run
# on a machine also builds Qt for WebAssembly) and runs its tests in Debian's Chromium, headless,
# against the folder served on loopback: the window, the estimate, the warnings and the advice,
# both number formats, the keyboard, the accessibility tree, a phone's screen, and the page
# offline and without WebAssembly. Like the build, the tests run on Debian 13: on any other
# release inside a Debian 13 root, kept as build-web.sh keeps it.
set -eu
cd "$(dirname "$0")/.."
if [ "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")" != trixie ]; then
    export TRESOMAT_DEBIAN13_ROOT="${TRESOMAT_DEBIAN13_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/tresomat/debian13-root}"
    exec scripts/test-debian13.sh --web scripts/test-web.sh
fi
scripts/build-web.sh
ctest --test-dir build-web --output-on-failure
echo "all web tests passed"
