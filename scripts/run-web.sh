#!/bin/sh
# Builds Tresomat for the web (scripts/build-web.sh) and serves its folder on this machine, at the
# address it prints, until Ctrl+C. Open that address in a browser. A phone or another computer
# reaches it with an address of this machine's: TRESOMAT_WEB_ADDRESS=0.0.0.0 serves on every
# network interface (a browser keeps the page for use without a network, and offers to install
# it, only from https:// or from the machine itself).
# Usage: run-web.sh [port]   (default: a free one)
set -eu
cd "$(dirname "$0")/.."
scripts/build-web.sh
folder=$(find build-web/packages -mindepth 1 -maxdepth 1 -type d -name '*-web' | head -n 1)
[ -n "$folder" ] || { echo "$0: no web folder in build-web/packages" >&2; exit 1; }
echo "Serving $folder (Ctrl+C ends it):"
exec python3 -B packaging/web/serve.py "$folder" "${1:-0}" "${TRESOMAT_WEB_ADDRESS:-127.0.0.1}"
