#!/bin/sh
# Builds the package twice, from two copies of the tree at different paths and with different
# file times, with no SOURCE_DATE_EPOCH from the caller, and checks that both are the same bytes.
# Only what the package needs is built: the program, its compressed documents and the package.
# Usage: check_reproducible.sh <source dir> <scratch dir>
set -eu
src=$1
scratch=$2
unset SOURCE_DATE_EPOCH
rm -rf "$scratch"
mkdir -p "$scratch"
trap 'rm -rf "$scratch"' EXIT

. "$(dirname "$0")/../support/copy_tree.sh"
copy() { copy_tree "$src" "$1"; }
build() {
    (cd "$1" && cmake --preset default -DTRESOMAT_TESTS=OFF >"$1.log" 2>&1 &&
        cmake --build build --target Tresomat compressed_docs >>"$1.log" 2>&1 &&
        cd build && cpack -G DEB >>"$1.log" 2>&1) || { cat "$1.log"; exit 1; }
}

one=$scratch/one/tresomat
two=$scratch/second-copy/src
copy "$one"
copy "$two"
# The second copy's files all a day older, the git folder left as it is.
find "$two" -path "$two/.git" -prune -o -exec touch -h -d '-1 day' {} +
build "$one"
build "$two"

a=$(ls "$one"/build/packages/tresomat_*.deb)
b=$(ls "$two"/build/packages/tresomat_*.deb)
if cmp -s "$a" "$b"; then
    echo "$(basename "$a") is the same from $one and from $two"
    exit 0
fi
echo "the two packages differ:"
cmp "$a" "$b" || true
if command -v diffoscope >/dev/null; then
    diffoscope "$a" "$b" || true
else
    # What diffoscope would point at: the archive members, the file lists and the control part
    # (its md5sums name each file whose bytes differ).
    describe() {
        mkdir "$scratch/$1"
        ar tv "$2" >"$scratch/$1/ar"
        dpkg-deb -c "$2" >"$scratch/$1/files"
        dpkg-deb -e "$2" "$scratch/$1/control"
    }
    describe listing-one "$a"
    describe listing-two "$b"
    diff -u -r "$scratch/listing-one" "$scratch/listing-two" || true
fi
exit 1
