#!/bin/sh
# Builds Tresomat for 64-bit Windows: Tresomat.exe, its NSIS installer, a zip of its folder and
# the corresponding source (Tresomat's and Qt's), in build-windows/packages.
#
# There is one Windows program, whatever Debian release builds it: Qt from Debian 13's qt6-base
# source, compiled with Debian 13's MinGW-w64. On Debian 13 the build runs here; on any other
# release inside a Debian 13 root (scripts/test-debian13.sh --windows), kept between runs in
# ${XDG_CACHE_HOME:-$HOME/.cache}/tresomat/debian13-root unless TRESOMAT_DEBIAN13_ROOT names one.
#
# Qt is cross-built once, static, into a cache folder outside the clone and outside any root,
# and reused while its source, its options, the toolchain and the MinGW-w64 packages stay the
# same; a changed one builds Qt anew and removes the old. A Qt build that was cut short goes on
# where it stopped. The cache: TRESOMAT_WINDOWS_CACHE, else
# ${XDG_CACHE_HOME:-$HOME/.cache}/tresomat/windows. TRESOMAT_WINDOWS_QT names a Qt for Windows of
# your own (its install prefix) instead; it must be built with the options below.
#
# Usage: build-windows.sh [--fetch | --qt-only]
#   --fetch    only install the packages and download Qt's source (the steps that need the
#              network; the root's builds run without it)
#   --qt-only  stop once Qt is built
set -eu
cd "$(dirname "$0")/.."
src=$(pwd)
step=${1:-}
case "$step" in "" | --fetch | --qt-only) ;; *) echo "usage: $0 [--fetch | --qt-only]" >&2; exit 2 ;; esac

cache=${TRESOMAT_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tresomat/windows}
if [ "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")" != trixie ]; then
    export TRESOMAT_WINDOWS_CACHE="$cache"
    export TRESOMAT_DEBIAN13_ROOT="${TRESOMAT_DEBIAN13_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/tresomat/debian13-root}"
    exec scripts/test-debian13.sh --windows scripts/build-windows.sh "$@"
fi

scripts/install-deps.sh --windows
mkdir -p "$cache"
cache=$(realpath "$cache")

# What Qt is built with: only what Tresomat and its tests use (qt-lean-options.sh: the widgets,
# the accessibility, the GIF and PNG readers; besides them Qt Test and the windows, offscreen and
# minimal platforms, the Windows 11 and Vista styles and Fusion), with its own copies of the
# libraries it uses, optimized for size (the program carries all of it), nothing deprecated in this Qt's
# version, and compiled a batch of files at a time (unity build), which halves the build. The
# +dfsg tarball lacks wintab (tablet events); Debian's cross patch would build androiddeployqt;
# the Direct2D platform (direct2d1_1) is left out, while Direct2D itself stays, since Qt 6.8's
# DirectWrite font code does not build without it. -sbom: Qt records which third-party code this
# build compiled in, for the notices that go along with the program. The compiler and linker
# flags are the toolchain file's.
. scripts/qt-lean-options.sh
. scripts/qt-source.sh
qt_options="-release -static -static-runtime -optimize-size -platform linux-g++ -xplatform win32-g++
    -device-option CROSS_COMPILE=x86_64-w64-mingw32- -qt-host-path /usr
    -nomake examples -nomake tests -nomake benchmarks -unity-build -sbom
    -no-opengl -no-dbus -no-icu -no-feature-network -no-feature-sql -no-feature-printsupport
    -no-feature-concurrent -no-feature-xml -no-feature-tabletevent -no-feature-androiddeployqt
    -no-feature-zstd -no-feature-jpeg -no-feature-direct2d1_1 -qt-zlib -qt-libpng -qt-freetype
    -qt-harfbuzz -qt-pcre -qt-doubleconversion $qt_windows_lean_options"
# Qt's own prefix, the same on every machine: the program keeps it (a static Qt does), so it must
# name no folder of the building machine. The install goes to the cache below it (DESTDIR).
qt_prefix=/opt/qt6-windows

# The source version (a binary-only rebuild, +b1, has no source of its own version).
source_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
# Nothing that this version of Qt deprecates: 6.8.2+dfsg-9 gives 0x060800.
qt_options="$qt_options -disable-deprecated-up-to $(echo "$source_version" |
    awk -F '[.+~-]' '{ printf "0x%02x%02x00", $1, $2 }')"
source_dir=$cache/qt6-base-source-$source_version
# Tresomat's own changes to Qt's source, applied after Debian's (they go with the corresponding
# source as part of Tresomat's).
qt_patches=$(find packaging/windows/qt-patches -name '*.patch' | LC_ALL=C sort)
# Everything that makes this Qt what it is: its source and Tresomat's patches, its options and
# prefix, the toolchain file's settings (its comments aside) and the packages that compile and
# link it.
toolchain_packages="g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix-runtime
    binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev mingw-w64-common qt6-base-dev"
key=$({
    echo "$source_version" "$qt_prefix" $qt_options
    # shellcheck disable=SC2086
    cat $qt_patches
    grep -v '^ *#' cmake/mingw-w64-x86_64.cmake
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
        mkdir -p "$work"
        unpack_qt_source "$source_dir" "$work/qt6-base"
        for qt_patch in $qt_patches; do
            patch -d "$work/qt6-base" -p1 --quiet --no-backup-if-mismatch <"$qt_patch"
        done
        mkdir -p "$work/build"
        # shellcheck disable=SC2086
        (cd "$work/build" && CFLAGS="-ffile-prefix-map=$work=." CXXFLAGS="-ffile-prefix-map=$work=." \
            "$work/qt6-base/configure" -prefix "$qt_prefix" $qt_options -- -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64-x86_64.cmake" \
            -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_BUILD_MULTIARCH)/cmake" \
            >"$work/configure.log" 2>&1) ||
            { tail -n 40 "$work/configure.log"; exit 1; }
        echo "configure: $(($(date +%s) - start)) s" >"$work/times"
        echo "$key" >"$work/key"
    fi
    echo "Building Qt $source_version for Windows in $work/build (about 15 minutes on 2 cores)"
    # Qt's resources record file times: those of its source release, not of this unpacking.
    SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$work/qt6-base/debian/changelog" -STimestamp)
    export SOURCE_DATE_EPOCH
    built=$(date +%s)
    cmake --build "$work/build" --parallel "$(nproc)" >"$work/build.log" 2>&1 ||
        { grep -A 20 -m 3 'FAILED:' "$work/build.log" || tail -n 40 "$work/build.log"; exit 1; }
    # The build's times, kept with it (bench/windows.sh reads them); a build cut short and taken
    # up again counts its last part only.
    echo "build: $(($(date +%s) - built)) s on $(nproc) cores" >>"$work/times"
    rm -rf "$qt_dir.partial"
    DESTDIR="$qt_dir.partial" cmake --install "$work/build" >"$work/install.log" 2>&1 ||
        { tail -n 40 "$work/install.log"; exit 1; }
    unset SOURCE_DATE_EPOCH
    # What the LGPL asks to go along with a program that links Qt in: Qt's licences and its
    # exact source. The notices of the third-party code that it compiled in are written from
    # Qt's own record of it (sbom/) whenever the packages are made.
    cp -r "$work/qt6-base/LICENSES" "$qt_dir.partial$qt_prefix/LICENSES"
    # Qt's records of others' code in it, with the licence files they name, which its SPDX
    # document points to.
    python3 packaging/windows/notices.py records "$work/qt6-base" \
        "$qt_dir.partial$qt_prefix/attribution"
    cp "$work/times" "$qt_dir.partial$qt_prefix/tresomat-qt-build-times.txt"
    mkdir -p "$qt_dir.partial$qt_prefix/source"
    cp "$source_dir"/qt6-base_* "$qt_dir.partial$qt_prefix/source/"
    mv "$qt_dir.partial" "$qt_dir"
    rm -rf "$work"
    touch "$qt_dir/.complete"
    echo "Qt for Windows built in $(($(date +%s) - start)) s: $qt_dir"
}

if [ "$step" = --fetch ]; then
    [ -n "${TRESOMAT_WINDOWS_QT:-}" ] || [ -e "$qt_dir/.complete" ] ||
        fetch_qt_source "$cache" "$source_version"
    exit 0
fi
if [ -n "${TRESOMAT_WINDOWS_QT:-}" ]; then
    qt=$(realpath "$TRESOMAT_WINDOWS_QT")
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
if [ -e build-windows/CMakeCache.txt ] &&
    { ! grep -qxF "TRESOMAT_WINDOWS_QT:UNINITIALIZED=$qt" build-windows/CMakeCache.txt ||
      ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$src" build-windows/CMakeCache.txt; }; then
    fresh=--fresh
fi
cmake --preset windows $fresh -DTRESOMAT_WINDOWS_QT="$qt" >/dev/null
cmake --build --preset windows
cmake --build --preset windows --target package corresponding_source
echo "Built for Windows:"
ls -1 "$src"/build-windows/packages/*
