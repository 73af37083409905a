#!/bin/sh
# Installs the Debian packages that building, running and testing Tresomat need, on Debian 12
# (bookworm) and Debian 13 (trixie) alike: every name below exists in both, so the unversioned
# names (libclang-rt-dev, llvm) follow each release's default clang. Idempotent: it calls
# apt-get only when a package is missing. Run as root, or with sudo available.
# Usage: install-deps.sh [--with-debootstrap | --windows | --web]   (the first adds what .ci/run
# needs to build a Debian 13 root; the second what the Windows build and its tests under Wine need;
# the third what the web build and its tests in a browser need)
set -eu

# libclang-rt-dev: clang's libFuzzer and sanitizer runtimes; llvm: llvm-symbolizer for their
# reports; clang-format: the format check. weston, xwayland and qt6-wayland: the Wayland
# end-to-end test; mutter and kwin-wayland: the same checks in GNOME's and KDE's compositors;
# orca: the screen reader test; devscripts: hardening-check for the package test.
packages="
    cmake ninja-build g++ pkg-config clang clang-format libclang-rt-dev llvm
    qt6-base-dev qt6-base-dev-tools libgl-dev qt6-qpa-plugins qt6-wayland qt6-translations-l10n
    fonts-dejavu-core
    xvfb openbox xdotool x11-utils imagemagick weston xwayland
    mutter kwin-wayland
    dbus-daemon at-spi2-core python3 python3-pyatspi python3-xlib orca
    dpkg-dev desktop-file-utils appstream lintian devscripts
"
case "${1:-}" in
--with-debootstrap) packages="$packages debootstrap" ;;
# The MinGW-w64 compilers with the posix thread model, which Qt needs; dpkg-dev: dpkg-source, for
# Debian's Qt source; nsis: the installer (CPack writes the zip itself, strip-nondeterminism
# makes its owners and times the build's); git: the source archive of the commit built. The Windows tests: wine (the wine and wineserver commands; wine64 alone
# brings only the 64-bit loader), with Wine's own fonts (Tahoma is Windows' dialog font), and
# locales for a German user; python3-pefile reads the executable; xclip reads the clipboard and
# tesseract what the window draws. python3-debian and python3-license-expression: the notices of
# the code of others read Debian's copyright files and SPDX licence expressions.
--windows)
    packages="$packages g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 dpkg-dev nsis git
        strip-nondeterminism wine wine64 fonts-wine locales python3-pefile xclip tesseract-ocr tesseract-ocr-deu
        python3-debian python3-license-expression"
    ;;
# Emscripten, which compiles Qt and Tresomat to WebAssembly; dpkg-dev: dpkg-source, for Debian's
# Qt source; git: the build's time is the commit's; strip-nondeterminism: the zip's owners and
# times the build's. The web tests, in three browser engines: Chromium, headless, driven
# through its DevTools protocol; Firefox ESR through WebDriver BiDi, which it speaks itself; both
# over a WebSocket (python3-websocket); WebKitGTK's MiniBrowser through WebKitWebDriver
# (webkitgtk-webdriver), on the X server of xvfb (above), in the locale of the browser's language
# (locales: localedef). tesseract reads what the page draws. The same browsers, on that X server,
# show the page to the AT-SPI checks and to Orca. brotli and gzip: the page's compressed copies;
# nginx with its module for brotli copies (libnginx-mod-http-brotli-static): the page served as
# the README says, in a test that runs its own nginx (on a machine of its own Debian also starts
# nginx's service, which the test does not use).
--web)
    packages="$packages emscripten dpkg-dev git strip-nondeterminism chromium firefox-esr
        webkitgtk-webdriver locales python3-websocket tesseract-ocr tesseract-ocr-deu
        brotli gzip nginx libnginx-mod-http-brotli-static"
    ;;
"") ;;
*) echo "usage: $0 [--with-debootstrap | --windows | --web]" >&2; exit 2 ;;
esac

missing=""
for package in $packages; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = installed ] || missing="$missing $package"
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
