#!/bin/sh
# Builds the installer of an earlier release from its commit, with this build's Qt for Windows, as
# that release built it: the real thing that users may have installed, for the installer test to
# upgrade over. Prints the installer's path.
# Usage: earlier_installer.sh SOURCE COMMIT FOLDER QT
#   SOURCE: this checkout, whose history holds COMMIT; FOLDER: made anew for the build.
set -eu
src=$1
commit=$2
folder=$3
qt=$4
rm -rf "$folder"
mkdir -p "$folder"
# A clone, so that the release's build finds its commit and takes its time from it.
git -c safe.directory="$(realpath "$src")" clone --quiet --no-checkout "$src" "$folder/src"
git -C "$folder/src" checkout --quiet "$commit"
cd "$folder/src"
cmake --preset windows -DTRESOMAT_WINDOWS_QT="$qt" -DTRESOMAT_TESTS=OFF \
    >"$folder/configure.log" 2>&1 || { cat "$folder/configure.log" >&2; exit 1; }
cmake --build build-windows --target Tresomat >"$folder/build.log" 2>&1 ||
    { tail -n 50 "$folder/build.log" >&2; exit 1; }
(cd build-windows && cpack -G NSIS >"$folder/cpack.log" 2>&1) ||
    { cat "$folder/cpack.log" >&2; exit 1; }
ls "$folder"/src/build-windows/packages/*.exe
