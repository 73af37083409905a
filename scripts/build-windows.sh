#!/bin/sh
# Builds Tresomat for 64-bit Windows on Debian 12 or 13: Tresomat.exe, its NSIS installer and a
# zip of its folder, in build-windows/packages. Installs what it needs; fetches Debian's own
# qt6-base source of the version this machine's Qt has (apt checks it against the release's
# signed index) and cross-builds it, static, once into a cache folder outside the clone, reused
# while the version, the options and the toolchain file stay the same. A Qt build that was cut
# short goes on where it stopped.
#
# The cache: TRESOMAT_WINDOWS_CACHE, else ${XDG_CACHE_HOME:-$HOME/.cache}/tresomat/windows.
# Usage: build-windows.sh [--qt-only]
set -eu
cd "$(dirname "$0")/.."
src=$(pwd)
scripts/install-deps.sh --windows

cache=${TRESOMAT_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tresomat/windows}
mkdir -p "$cache"
cache=$(realpath "$cache")

# What Qt is built with: all that a Widgets program and its tests need (Core, Gui, Widgets, Test,
# the windows, offscreen and minimal platforms, the GIF reader), nothing else, with its own copies
# of the libraries it uses, optimized for size (the program carries all of it). The +dfsg tarball
# lacks wintab (tablet events); Debian's cross patch would build androiddeployqt.
qt_options="-release -static -static-runtime -optimize-size -platform linux-g++ -xplatform win32-g++
    -device-option CROSS_COMPILE=x86_64-w64-mingw32- -qt-host-path /usr
    -nomake examples -nomake tests -nomake benchmarks
    -no-opengl -no-dbus -no-icu -no-feature-network -no-feature-sql -no-feature-printsupport
    -no-feature-concurrent -no-feature-xml -no-feature-tabletevent -no-feature-androiddeployqt
    -no-feature-zstd -no-feature-jpeg -no-feature-direct2d1_1 -qt-zlib -qt-libpng -qt-freetype
    -qt-harfbuzz -qt-pcre -qt-doubleconversion"
# Qt's code gets the stack protector, as Tresomat's does.
qt_flags="-fstack-protector-strong"

qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
key=$(printf '%s\n' "$qt_version" "$qt_options" "$qt_flags" |
    cat - cmake/mingw-w64-x86_64.cmake | sha256sum | cut -c1-12)
qt_prefix=$cache/qt-$qt_version-$key

if [ ! -e "$qt_prefix/.complete" ]; then
    start=$(date +%s)
    work=$cache/work
    if [ "$(cat "$work/key" 2>/dev/null)" != "$key" ]; then
        rm -rf "$work" "$qt_prefix"
        mkdir -p "$work/lists" "$work/sources.list.d"
        # A deb-src entry for each deb entry of this machine's apt, in a private configuration:
        # the machine's own apt setup stays as it is.
        for f in /etc/apt/sources.list.d/*.sources; do
            [ -e "$f" ] && sed 's/^Types: deb$/Types: deb-src/' "$f" >"$work/sources.list.d/${f##*/}"
        done
        for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
            [ -e "$f" ] && sed -n 's/^deb /deb-src /p' "$f" >"$work/sources.list.d/${f##*/}.list"
        done
        apt_private="-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts=$work/sources.list.d
            -o Dir::State::Lists=$work/lists -o APT::Sandbox::User=root"
        # shellcheck disable=SC2086
        apt-get $apt_private update -qq
        # apt-get source checks each file against the release's signed index; dpkg-source
        # unpacks it and applies Debian's patches.
        # shellcheck disable=SC2086
        (cd "$work" && apt-get $apt_private source -qq "qt6-base=$qt_version" >"$work/source.log" 2>&1) ||
            { cat "$work/source.log"; exit 1; }
        qt_src=$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)
        [ -n "$qt_src" ] || { echo "$0: no qt6-base source unpacked in $work" >&2; exit 1; }

        mkdir -p "$work/build"
        # shellcheck disable=SC2086
        (cd "$work/build" && "$qt_src/configure" -prefix "$qt_prefix" $qt_options -- -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64-x86_64.cmake" \
            -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
            -DCMAKE_C_FLAGS="$qt_flags -ffile-prefix-map=$work=." \
            -DCMAKE_CXX_FLAGS="$qt_flags -ffile-prefix-map=$work=." >"$work/configure.log" 2>&1) ||
            { tail -n 40 "$work/configure.log"; exit 1; }
        echo "$key" >"$work/key"
    fi
    qt_src=$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)
    echo "Building Qt $qt_version for Windows in $work/build (about 30 minutes on 2 cores)"
    cmake --build "$work/build" --parallel "$(nproc)" >"$work/build.log" 2>&1 ||
        { grep -A 20 -m 3 'FAILED:' "$work/build.log" || tail -n 40 "$work/build.log"; exit 1; }
    cmake --install "$work/build" >"$work/install.log" 2>&1 ||
        { tail -n 40 "$work/install.log"; exit 1; }
    # What the LGPL asks to go along with a program that links Qt in: Qt's licences, and where
    # its exact source and the way it was built are.
    cp -r "$qt_src/LICENSES" "$qt_prefix/LICENSES"
    mkdir -p "$qt_prefix/source"
    cp "$work"/qt6-base_* "$qt_prefix/source/"
    cat >"$qt_prefix/tresomat-qt-source.txt" <<NOTE
Tresomat.exe contains Qt $(echo "$qt_version" | sed 's/[+-].*//') (the qtbase module), linked in
statically. Qt is licensed under the GNU Lesser General Public License, version 3 (LGPL-3.0-only.txt
in this folder, with the GNU GPL, version 3, that it builds on); the libraries that Qt carries
along have their licences here too.

The exact source of this Qt is Debian's source package qt6-base $qt_version, from
Debian's archive ("apt-get source qt6-base=$qt_version" fetches it):
$(cd "$qt_prefix/source" && sha256sum qt6-base_* | sed 's/^/    /')

It was built, with Debian's patches applied, by scripts/build-windows.sh in Tresomat's source
(Tresomat is free software, see LICENSE.txt), which names Qt's configure options. To relink
Tresomat with a Qt of your own, build that Qt with the same options and run the script with it.
NOTE
    rm -rf "$work"
    touch "$qt_prefix/.complete"
    echo "Qt for Windows built in $(($(date +%s) - start)) s: $qt_prefix"
fi
[ "${1:-}" = --qt-only ] && exit 0

cmake --preset windows -DTRESOMAT_WINDOWS_QT="$qt_prefix" >/dev/null
cmake --build --preset windows
(cd build-windows && cpack >/dev/null)
echo "Built for Windows:"
ls -1 "$src"/build-windows/packages/*.exe "$src"/build-windows/packages/*.zip
