#!/bin/sh
# Builds the package once more, from a copy of the tree at another path and with other file
# times, with no SOURCE_DATE_EPOCH from the caller, and checks that it is the same bytes as the
# package of the build that the tests run on (packaging_deb makes it there). Run as root, the copy
# belongs to another user (nobody), who builds it. The copy is configured as that build was (the
# default preset), but without the tests, which go into no package, and builds only what the
# package needs: the program, its compressed documents and the package.
# Usage: check_reproducible.sh <build dir> <source dir> <scratch dir>
set -eu
one=$1
src=$2
scratch=$3
unset SOURCE_DATE_EPOCH
rm -rf "$scratch"
mkdir -p "$scratch"
trap 'rm -rf "$scratch"' EXIT

. "$(dirname "$0")/../support/copy_tree.sh"
copy=$scratch/second-copy/src
two=$copy/build
other_copy "$src" "$copy" "$scratch"
(cd "$copy" && as_other cmake --preset default -DTRESOMAT_TESTS=OFF >"$copy.log" 2>&1 &&
    as_other cmake --build "$two" --target Tresomat compressed_docs >>"$copy.log" 2>&1 &&
    cd "$two" && as_other cpack -G DEB >>"$copy.log" 2>&1) || { cat "$copy.log"; exit 1; }

a=$(ls "$one"/packages/tresomat_*.deb)
b=$(ls "$two"/packages/tresomat_*.deb)
if [ "$(basename "$a")" = "$(basename "$b")" ] && cmp -s "$a" "$b"; then
    echo "$(basename "$a") is the same from $one and from $two"
    exit 0
fi
echo "the two packages differ (was $one built from $src as it is now?):"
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
