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
# Usage: build-windows.sh [--fetch | --qt-only | --unpatched-qt]
#   --fetch         only install the packages and download Qt's source (the steps that need the
#                   network; the root's builds run without it)
#   --qt-only       stop once Qt is built
#   --unpatched-qt  only build a Qt without Tresomat's patches to it, and so with the widgets that
#                   Qt's Windows styles then need, into a cache of its own
#                   (TRESOMAT_WINDOWS_UNPATCHED_CACHE, else .../tresomat/windows-unpatched), for
#                   bench/windows.sh to measure what the patches save; prints its prefix
set -eu
cd "$(dirname "$0")/.."
src=$(pwd)
step=${1:-}
case "$step" in
"" | --fetch | --qt-only | --unpatched-qt) ;;
*) echo "usage: $0 [--fetch | --qt-only | --unpatched-qt]" >&2; exit 2 ;;
esac

caches=${XDG_CACHE_HOME:-$HOME/.cache}/tresomat
export TRESOMAT_WINDOWS_CACHE="${TRESOMAT_WINDOWS_CACHE:-$caches/windows}"
TRESOMAT_WINDOWS_UNPATCHED_CACHE=${TRESOMAT_WINDOWS_UNPATCHED_CACHE:-$caches/windows-unpatched}
export TRESOMAT_WINDOWS_UNPATCHED_CACHE
. scripts/debian13.sh
run_on_debian13 --windows scripts/build-windows.sh "$@"

scripts/install-deps.sh --windows
mkdir -p "$TRESOMAT_WINDOWS_CACHE"
cache=$(realpath "$TRESOMAT_WINDOWS_CACHE")

# What Qt is built with: only what Tresomat and its tests use (qt-lean-options.sh: the widgets, the
# accessibility, the GIF and PNG readers; besides them Qt Test and the windows, offscreen and
# minimal platforms, the Windows 11 and Vista styles and Fusion), with its own copies of the
# libraries it uses, optimized for size (the program carries all of it), nothing deprecated in this
# Qt's version, and compiled a batch of files at a time (unity build), which halves the build. The
# +dfsg tarball lacks wintab (tablet events); Debian's cross patch would build androiddeployqt; the
# Direct2D platform (direct2d1_1) is left out, while Direct2D itself stays, since Qt 6.8's
# DirectWrite font code does not build without it. -sbom: Qt records which third-party code this
# build compiled in, for the notices that go along with the program. The compiler and linker flags
# are the toolchain file's.
. scripts/qt-lean-options.sh
. scripts/qt-source.sh
qt_options="-release -static -static-runtime -optimize-size -platform linux-g++ -xplatform win32-g++
    -device-option CROSS_COMPILE=x86_64-w64-mingw32- -qt-host-path /usr
    -nomake examples -nomake tests -nomake benchmarks -unity-build -sbom
    -no-opengl -no-dbus -no-icu -no-feature-network -no-feature-sql -no-feature-printsupport
    -no-feature-concurrent -no-feature-xml -no-feature-tabletevent -no-feature-androiddeployqt
    -no-feature-zstd -no-feature-jpeg -no-feature-direct2d1_1 -qt-zlib -qt-libpng -qt-freetype
    -qt-harfbuzz -qt-pcre -qt-doubleconversion"
# Tresomat's own changes to Qt's source, applied after Debian's (they go with the corresponding
# source as part of Tresomat's).
qt_patches=$(find packaging/windows/qt-patches -name '*.patch' | LC_ALL=C sort)
if [ "$step" = --unpatched-qt ]; then
    qt_patches=""
    qt_options="$qt_options $qt_windows_unpatched_options"
else
    qt_options="$qt_options $qt_windows_lean_options"
fi
# Qt's own prefix, the same on every machine: the program keeps it (a static Qt does), so it must
# name no folder of the building machine. The install goes to the cache below it (DESTDIR).
qt_prefix=/opt/qt6-windows

# The source version (a binary-only rebuild, +b1, has no source of its own version).
source_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
# Nothing that this version of Qt deprecates.
qt_options="$qt_options -disable-deprecated-up-to $(qt_deprecated_up_to "$source_version")"
source_dir=$cache/qt6-base-source-$source_version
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

if [ "$step" = --unpatched-qt ]; then
    # From the source in the build's cache (the bench runs without the network), built in a
    # cache of its own, never the build's.
    fetch_qt_source "$cache" "$source_version"
    mkdir -p "$TRESOMAT_WINDOWS_UNPATCHED_CACHE"
    unpatched_cache=$(realpath "$TRESOMAT_WINDOWS_UNPATCHED_CACHE")
    [ "$unpatched_cache" != "$cache" ] ||
        { echo "$0: the unpatched Qt needs a cache of its own" >&2; exit 1; }
    qt_dir=$unpatched_cache/qt-$source_version-$key
    build_qt_into_cache "Windows (unpatched)" "$source_dir" "$qt_dir" "$qt_prefix" "$key" \
        "$src/cmake/mingw-w64-x86_64.cmake" "$qt_options" >&2
    remove_other_qts "$unpatched_cache" "$qt_dir" ""
    echo "$qt_dir$qt_prefix"
    exit 0
fi

if [ "$step" = --fetch ]; then
    [ -n "${TRESOMAT_WINDOWS_QT:-}" ] || [ -e "$qt_dir/.complete" ] ||
        fetch_qt_source "$cache" "$source_version"
    exit 0
fi
if [ -n "${TRESOMAT_WINDOWS_QT:-}" ]; then
    qt=$(realpath "$TRESOMAT_WINDOWS_QT")
else
    fetch_qt_source "$cache" "$source_version"
    # shellcheck disable=SC2086
    build_qt_into_cache Windows "$source_dir" "$qt_dir" "$qt_prefix" "$key" \
        "$src/cmake/mingw-w64-x86_64.cmake" "$qt_options" $qt_patches
    qt=$qt_dir$qt_prefix
    remove_other_qts "$cache" "$qt_dir" "$source_dir"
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
