#!/bin/sh
# Builds a cross build of Tresomat (Windows or the web) once more, from a copy of the tree at
# another path and with other file times, with no SOURCE_DATE_EPOCH from the caller, and checks
# that every package (for Windows: the installer, the zip, the source; for the web: the page's
# folder, file by file, and its zip) and the built program are the same bytes as those of the
# build that the tests run on, which the test run has made from the tree as it is. Run as root,
# it has the copy belong to another user (nobody), who builds it. The copy is configured as that
# build was (its preset, the same Qt), but without the tests, which that build has and which go
# into no package: only what the packages need is built.
# Usage: check_reproducible.sh <build dir> <source dir> <scratch dir> <preset> <targets>
#                              [configure option ...]
#   e.g. check_reproducible.sh src/build-windows src scratch windows "package corresponding_source"
#        -DTRESOMAT_WINDOWS_QT=qt
set -eu
one=$1
src=$2
scratch=$3
preset=$4
targets=$5
shift 5
unset SOURCE_DATE_EPOCH
rm -rf "$scratch"
mkdir -p "$scratch"
trap 'rm -rf "$scratch"' EXIT

. "$(dirname "$0")/copy_tree.sh"
# What tells two zips or two programs apart, where the bytes alone do not.
describe() {
    case "$1" in
    *.zip)
        python3 -c 'import sys, zipfile
for i in zipfile.ZipFile(sys.argv[1]).infolist():
    print(i.filename, i.date_time, oct(i.external_attr >> 16), i.file_size, hex(i.CRC),
          i.extra.hex())
' "$1" ;;
    *.exe) python3 -c 'import pefile, sys; print(pefile.PE(sys.argv[1]).dump_info())' "$1" ;;
    esac
}

copy=$scratch/second-copy/src
two=$copy/build-$preset
other_copy "$src" "$copy" "$scratch"
# shellcheck disable=SC2086
(cd "$copy" && as_other cmake --preset "$preset" -DTRESOMAT_TESTS=OFF "$@" >"$copy.log" 2>&1 &&
    as_other cmake --build "$two" --target $targets >>"$copy.log" 2>&1) ||
    { cat "$copy.log"; exit 1; }

# The built program, wherever the build puts it (not cpack's copy of it).
program=$(cd "$two" &&
    find . -name Tresomat.exe -not -path './_CPack_Packages/*' -o -name Tresomat.wasm \
        -not -path './packages/*')
[ -n "$program" ] || { echo "no program in $two"; exit 1; }
# Each package of the second build must be one of the first's too; a file of another name among
# the first's may be left from an earlier build in that folder, which is said but not compared.
(cd "$one/packages" && find . -type f | LC_ALL=C sort) >"$scratch/packages-one"
(cd "$two/packages" && find . -type f | LC_ALL=C sort) >"$scratch/packages-two"
same=0
differ=0
if [ -n "$(LC_ALL=C comm -13 "$scratch/packages-one" "$scratch/packages-two")" ]; then
    echo "the two builds made different packages:"
    diff -u "$scratch/packages-one" "$scratch/packages-two" || true
    differ=1
fi
LC_ALL=C comm -23 "$scratch/packages-one" "$scratch/packages-two" |
    sed "s|^\./|not made by the second build, so not compared: $one/packages/|"
for name in $program $(LC_ALL=C comm -12 "$scratch/packages-one" "$scratch/packages-two" |
    sed 's|^\./|packages/|'); do
    a=$one/$name
    b=$two/$name
    if cmp -s "$a" "$b"; then
        echo "$name is the same from $one and from $two"
        same=$((same + 1))
        continue
    fi
    echo "$name differs:"
    cmp -l "$a" "$b" | head -n 10 || true
    if command -v diffoscope >/dev/null; then
        diffoscope "$a" "$b" || true
    else
        describe "$a" >"$scratch/one.txt" 2>&1 || true
        describe "$b" >"$scratch/two.txt" 2>&1 || true
        diff -u "$scratch/one.txt" "$scratch/two.txt" | head -n 60 || true
    fi
    differ=$((differ + 1))
done
# The program, and at least two packages.
if [ "$differ" -ne 0 ] || [ "$same" -lt 3 ]; then
    echo "$differ of $((same + differ)) files differ (was $one built from $src as it is now?)"
    exit 1
fi
