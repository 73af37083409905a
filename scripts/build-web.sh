#!/bin/sh
# Builds Tresomat for the web: one folder of static files (the page, Tresomat.js, Tresomat.wasm,
# Qt's loader, the icons, the web app manifest and the service worker) that any web server can
# serve, and a zip of it, in build-web/packages.
#
# There is one web build, whatever Debian release makes it: Qt from Debian 13's qt6-base source,
# compiled to WebAssembly with Debian 13's emscripten. On Debian 13 the build runs here; on any
# other release inside a Debian 13 root (scripts/test-debian13.sh --web), kept between runs in
# ${XDG_CACHE_HOME:-$HOME/.cache}/tresomat/debian13-root unless TRESOMAT_DEBIAN13_ROOT names one.
#
# Qt is built once, static, into a cache folder outside the clone and outside any root, and
# reused while its source, its options and the emscripten toolchain stay the same; a changed one
# builds Qt anew and removes the old. A Qt build that was cut short goes on where it stopped. The
# cache: TRESOMAT_WEB_CACHE, else ${XDG_CACHE_HOME:-$HOME/.cache}/tresomat/web. TRESOMAT_WEB_QT
# names a Qt for WebAssembly of your own (its install prefix) instead; it must be built with the
# options below.
#
# Usage: build-web.sh [--fetch | --qt-only]
#   --fetch    only install the packages and download Qt's source (the steps that need the
#              network; the root's builds run without it)
#   --qt-only  stop once Qt is built
set -eu
cd "$(dirname "$0")/.."
src=$(pwd)
step=${1:-}
case "$step" in "" | --fetch | --qt-only) ;; *) echo "usage: $0 [--fetch | --qt-only]" >&2; exit 2 ;; esac

cache=${TRESOMAT_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tresomat/web}
if [ "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")" != trixie ]; then
    export TRESOMAT_WEB_CACHE="$cache"
    export TRESOMAT_DEBIAN13_ROOT="${TRESOMAT_DEBIAN13_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/tresomat/debian13-root}"
    exec scripts/test-debian13.sh --web scripts/build-web.sh "$@"
fi

scripts/install-deps.sh --web
. scripts/qt-source.sh
mkdir -p "$cache"
cache=$(realpath "$cache")

# What Qt is built with: only what Tresomat uses (qt-lean-options.sh, shared with the Windows Qt),
# with its own copies of the libraries it uses, static (WebAssembly has no shared libraries),
# single-threaded (threads would need cross-origin isolation headers that not every web server
# sends), optimized for size (every user downloads all of it), nothing deprecated in this Qt's
# version, and compiled a batch of files at a time (unity build). OpenGL stays: the wasm platform
# draws through WebGL.
. scripts/qt-lean-options.sh
qt_options="-release -static -optimize-size -platform wasm-emscripten -qt-host-path /usr
    -nomake examples -nomake tests -nomake benchmarks -unity-build
    -no-dbus -no-icu -no-feature-thread -no-feature-network -no-feature-sql
    -no-feature-printsupport -no-feature-concurrent -no-feature-xml -no-feature-tabletevent
    -no-feature-zstd -no-feature-jpeg -qt-zlib -qt-libpng -qt-freetype -qt-harfbuzz -qt-pcre
    -qt-doubleconversion $qt_lean_options"
# Qt's own prefix, the same on every machine (a static Qt's CMake files keep it); the install goes
# to the cache below it (DESTDIR).
qt_prefix=/opt/qt6-web

# Qt's configure asks an emsdk folder for emscripten: its .emscripten file names the emscripten
# root, below the folder. Debian's emscripten has no such folder, so a small one links to it.
emscripten_root=/usr/share/emscripten
emsdk=$cache/emsdk
mkdir -p "$emsdk"
ln -sfn "$emscripten_root" "$emsdk/emscripten"
echo "EMSCRIPTEN_ROOT = '/emscripten'" >"$emsdk/.emscripten"
export EMSDK="$emsdk"

# The source version (a binary-only rebuild, +b1, has no source of its own version).
source_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
# Nothing that this version of Qt deprecates: 6.8.2+dfsg-9 gives 0x060800.
qt_options="$qt_options -disable-deprecated-up-to $(echo "$source_version" |
    awk -F '[.+~-]' '{ printf "0x%02x%02x00", $1, $2 }')"
source_dir=$cache/qt6-base-source-$source_version
# Everything that makes this Qt what it is: its source, its options and prefix, and the packages
# that compile and link it (emscripten and the LLVM, binaryen and node that it runs).
toolchain_packages="emscripten qt6-base-dev $(dpkg-query -W -f='${Depends}' emscripten |
    tr ',' '\n' | sed -n 's/^ *\(llvm\|clang\|lld\|binaryen\|nodejs\)\([-0-9]*\).*/\1\2/p' | sort -u)"
key=$({
    echo "$source_version" "$qt_prefix" $qt_options
    # shellcheck disable=SC2086
    dpkg-query -W -f='${Package} ${Version}\n' $toolchain_packages
} | sha256sum | cut -c1-12)
qt_dir=$cache/qt-$source_version-$key

build_qt() {
    [ -e "$qt_dir/.complete" ] && return
    [ -e "$source_dir/.complete" ] ||
        { echo "$0: Qt's source is not fetched; run $0 --fetch where the network is" >&2; exit 1; }
    start=$(date +%s)
    work=$cache/work
    if [ "$(cat "$work/key" 2>/dev/null)" != "$key" ]; then
        rm -rf "$work" "$qt_dir"
        mkdir -p "$work/build"
        unpack_qt_source "$source_dir" "$work/qt6-base"
        # shellcheck disable=SC2086
        (cd "$work/build" && CFLAGS="-ffile-prefix-map=$work=." CXXFLAGS="-ffile-prefix-map=$work=." \
            "$work/qt6-base/configure" -prefix "$qt_prefix" $qt_options -- -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$emscripten_root/cmake/Modules/Platform/Emscripten.cmake" \
            -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_BUILD_MULTIARCH)/cmake" \
            >"$work/configure.log" 2>&1) ||
            { tail -n 40 "$work/configure.log"; exit 1; }
        echo "$key" >"$work/key"
    fi
    echo "Building Qt $source_version for WebAssembly in $work/build (about 10 minutes on 2 cores)"
    # Qt's resources record file times: those of its source release, not of this unpacking.
    SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$work/qt6-base/debian/changelog" -STimestamp)
    export SOURCE_DATE_EPOCH
    cmake --build "$work/build" --parallel 2 >"$work/build.log" 2>&1 ||
        { grep -A 20 -m 3 'FAILED:' "$work/build.log" || tail -n 40 "$work/build.log"; exit 1; }
    rm -rf "$qt_dir.partial"
    DESTDIR="$qt_dir.partial" cmake --install "$work/build" >"$work/install.log" 2>&1 ||
        { tail -n 40 "$work/install.log"; exit 1; }
    unset SOURCE_DATE_EPOCH
    # What the LGPL asks to go along with a program that links Qt in: Qt's licences and its
    # exact source.
    cp -r "$work/qt6-base/LICENSES" "$qt_dir.partial$qt_prefix/LICENSES"
    mkdir -p "$qt_dir.partial$qt_prefix/source"
    cp "$source_dir"/qt6-base_* "$qt_dir.partial$qt_prefix/source/"
    mv "$qt_dir.partial" "$qt_dir"
    rm -rf "$work"
    touch "$qt_dir/.complete"
    echo "Qt for WebAssembly built in $(($(date +%s) - start)) s: $qt_dir"
}

if [ "$step" = --fetch ]; then
    [ -n "${TRESOMAT_WEB_QT:-}" ] || [ -e "$qt_dir/.complete" ] ||
        fetch_qt_source "$cache" "$source_version"
    exit 0
fi
if [ -n "${TRESOMAT_WEB_QT:-}" ]; then
    qt=$(realpath "$TRESOMAT_WEB_QT")
else
    fetch_qt_source "$cache" "$source_version"
    build_qt
    qt=$qt_dir$qt_prefix
    # Only the Qt of this key stays: older ones, their sources and a cut-short build's leftovers go.
    for old in "$cache"/qt-* "$cache"/qt6-base-source-*; do
        case "$old" in "$qt_dir" | "$source_dir") ;; *) [ -e "$old" ] && rm -rf "$old" ;; esac
    done
fi
[ "$step" = --qt-only ] && exit 0

# A build folder configured for another Qt (or in another place) starts afresh: its cache would
# keep pointing at the Qt it first found.
fresh=""
if [ -e build-web/CMakeCache.txt ] &&
    { ! grep -qxF "CMAKE_TOOLCHAIN_FILE:FILEPATH=$qt/lib/cmake/Qt6/qt.toolchain.cmake" build-web/CMakeCache.txt ||
      ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$src" build-web/CMakeCache.txt; }; then
    fresh=--fresh
fi
cmake --preset web $fresh -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" >/dev/null
cmake --build --preset web
echo "Built for the web:"
ls -1 "$src"/build-web/packages/*
