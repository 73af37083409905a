#!/bin/sh
# Builds a cross build of Tresomat (Windows or the web) twice, from two copies of the tree at
# different paths and with different file times, with no SOURCE_DATE_EPOCH from the caller, and
# checks that every package (for Windows: the installer, the zip, the source; for the web: the
# page's folder, file by file, and its zip) and the built program are the same bytes from both.
# Run as root, it has the second copy belong to another user (nobody), who builds it. Only what
# the packages need is built (no tests), with the Qt that this build uses.
# Usage: check_reproducible.sh <source dir> <scratch dir> <preset> <targets> [configure option ...]
#   e.g. check_reproducible.sh src scratch windows "package corresponding_source" -DTRESOMAT_WINDOWS_QT=qt
set -eu
src=$1
scratch=$2
preset=$3
targets=$4
shift 4
unset SOURCE_DATE_EPOCH
rm -rf "$scratch"
mkdir -p "$scratch"
trap 'rm -rf "$scratch"' EXIT

. "$(dirname "$0")/copy_tree.sh"
copy() { copy_tree "$src" "$1"; }
build() { # COPY USER-OR-EMPTY [CONFIGURE OPTION ...]
    dir=$1
    user=$2
    shift 2
    # shellcheck disable=SC2086
    (cd "$dir" && ${user:+as_user "$user"} cmake --preset "$preset" -DTRESOMAT_TESTS=OFF "$@" \
            >"$dir.log" 2>&1 &&
        ${user:+as_user "$user"} cmake --build "build-$preset" --target $targets \
            >>"$dir.log" 2>&1) || { cat "$dir.log"; exit 1; }
}
# Runs a command as USER, with a home of its own (git reads its configuration there).
as_user() { # USER COMMAND...
    user=$1
    shift
    setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups \
        env HOME="$scratch/home-of-$user" "$@"
}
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

one=$scratch/one/tresomat
two=$scratch/second-copy/src
copy "$one"
copy "$two"
# The second copy's files all a day older, the git folder left as it is.
find "$two" -path "$two/.git" -prune -o -exec touch -h -d '-1 day' {} +
other=""
if [ "$(id -u)" -eq 0 ]; then
    other=nobody
    mkdir "$scratch/home-of-$other"
    chown -R "$other:$(id -g "$other")" "$two" "$scratch/home-of-$other"
else
    echo "both copies are built by $(id -un): run as root, the second is another user's"
fi
build "$one" "" "$@"
build "$two" "$other" "$@"

same=0
differ=0
(cd "$one/build-$preset/packages" && find . -type f | sort) >"$scratch/packages-one"
(cd "$two/build-$preset/packages" && find . -type f | sort) >"$scratch/packages-two"
if ! diff -u "$scratch/packages-one" "$scratch/packages-two"; then
    echo "the two builds made different packages"
    exit 1
fi
# The built program, wherever the build puts it (not cpack's copy of it).
program=$(cd "$one/build-$preset" &&
    find . -name Tresomat.exe -not -path './_CPack_Packages/*' -o -name Tresomat.wasm \
        -not -path './packages/*')
[ -n "$program" ] || { echo "no program in $one/build-$preset"; exit 1; }
for name in $program $(sed 's|^\./|packages/|' "$scratch/packages-one"); do
    a=$one/build-$preset/$name
    b=$two/build-$preset/$name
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
    echo "$differ of $((same + differ)) files differ"
    exit 1
fi
