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
export TRESOMAT_WEB_CACHE="$cache"
. scripts/debian13.sh
run_on_debian13 --web scripts/build-web.sh "$@"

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
# Full link-time optimization: Qt's code and the program's are optimized as one at the program's
# link, which drops what the program never reaches (Qt's -ltcg would ask for thin LTO, whose
# program Debian 13's wasm-ld 19 links wrongly: the page stops at its start with "null
# function"). -optimize-size is clang's -Oz, which the code keeps into the link.
qt_build_flags=-flto
# Qt's platform for the web builds two fonts into every program: DejaVu Sans, which it draws with,
# and DejaVu Sans Mono, its fixed-pitch font, which nothing in Tresomat draws; 1 MB of the
# download. Before Qt is configured, its copy of the source gets, in their place, subsets that
# Debian's fonttools make of them: DejaVu Sans with the characters below, and DejaVu Sans Mono with
# the space alone (Qt reads its fonts in turn and stops at the first it cannot read, which is the
# monospaced one, so its file stays, next to empty). The characters: those the window, its boxes
# and Qt's German texts show, and those a user may type or paste into a field: Basic Latin,
# Latin-1 and Latin Extended-A (the letters of the Latin alphabets with their accents), the spacing
# accents of dead keys, the decimal point of the Arabic number formats (the result is written in
# the browser's), the general punctuation (spaces, dashes, quotes, bullet, ellipsis, per mille,
# the invisible marks), the currency signs, numero and trade mark, the minus and a few signs of
# comparison, the byte order mark and the replacement character. Hinting, the box drawn for a
# missing character and the kerning table that Qt reads beside the OpenType kerning stay, so text
# looks as before, pixel for pixel; tables that Qt does not read (FFTM, MATH) go.
wasm_font_characters="U+0020-007E,U+00A0-017F,U+0192,U+02C6-02DD,U+066B,U+2000-206F,U+20A0-20C0,
    U+2116,U+2122,U+2212,U+2215,U+221E,U+2248,U+2260,U+2264-2265,U+FEFF,U+FFFD"
# shellcheck disable=SC2086
wasm_fonts="DejaVuSans --unicodes=$(echo $wasm_font_characters | tr -d ' ') --notdef-outline
    DejaVuSansMono --unicodes=U+0020 --no-hinting"
wasm_font_options="--legacy-kern --drop-tables+=FFTM,MATH"
subset_wasm_fonts() {
    echo "$wasm_fonts" | while read -r font options; do
        # shellcheck disable=SC2086
        pyftsubset "src/3rdparty/wasm/$font.ttf" $options $wasm_font_options \
            --output-file="$font.subset.ttf"
        mv "$font.subset.ttf" "src/3rdparty/wasm/$font.ttf"
    done
}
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
# Nothing that this version of Qt deprecates.
qt_options="$qt_options -disable-deprecated-up-to $(qt_deprecated_up_to "$source_version")"
source_dir=$cache/qt6-base-source-$source_version
# Everything that makes this Qt what it is: its source, its options, flags, fonts and prefix, and
# the packages that compile and link it (emscripten and the LLVM, binaryen and node that it runs)
# and that make its fonts.
toolchain_packages="emscripten qt6-base-dev $(dpkg-query -W -f='${Depends}' emscripten |
    tr ',' '\n' | sed -n 's/^ *\(llvm\|clang\|lld\|binaryen\|nodejs\)\([-0-9]*\).*/\1\2/p' | sort -u)
    fonttools python3-fonttools"
key=$({
    echo "$source_version" "$qt_prefix" $qt_options "$qt_build_flags"
    echo "$wasm_fonts" "$wasm_font_options"
    # shellcheck disable=SC2086
    dpkg-query -W -f='${Package} ${Version}\n' $toolchain_packages
} | sha256sum | cut -c1-12)
qt_dir=$cache/qt-$source_version-$key


if [ "$step" = --fetch ]; then
    [ -n "${TRESOMAT_WEB_QT:-}" ] || [ -e "$qt_dir/.complete" ] ||
        fetch_qt_source "$cache" "$source_version"
    exit 0
fi
if [ -n "${TRESOMAT_WEB_QT:-}" ]; then
    qt=$(realpath "$TRESOMAT_WEB_QT")
else
    fetch_qt_source "$cache" "$source_version"
    # shellcheck disable=SC2086
    build_qt_into_cache WebAssembly "$source_dir" "$qt_dir" "$qt_prefix" "$key" \
        "$emscripten_root/cmake/Modules/Platform/Emscripten.cmake" "$qt_options" subset_wasm_fonts
    qt=$qt_dir$qt_prefix
    remove_other_qts "$cache" "$qt_dir" "$source_dir"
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
