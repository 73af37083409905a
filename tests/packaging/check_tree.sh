#!/bin/sh
# Installs into a staging folder and checks the tree, the desktop entry and the metainfo.
# Usage: check_tree.sh <build dir> <desktop id>
set -eu
build=$1
id=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null

expected="usr/bin/Tresomat
usr/share/applications/$id.desktop
usr/share/doc/tresomat/changelog.gz
usr/share/doc/tresomat/copyright
usr/share/icons/hicolor/16x16/apps/$id.png
usr/share/icons/hicolor/32x32/apps/$id.png
usr/share/man/man1/Tresomat.1.gz
usr/share/metainfo/$id.metainfo.xml"
actual=$(cd "$stage" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
    echo "installed tree differs:"
    printf '%s\n' "$expected" >"$stage.expected"
    printf '%s\n' "$actual" | diff "$stage.expected" - || true
    rm -f "$stage.expected"
    exit 1
fi

desktop-file-validate "$stage/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$stage/usr/share/metainfo/$id.metainfo.xml"

# Each icon is the size its folder says.
for size in 16 32; do
    [ "$(identify -format '%wx%h' "$stage/usr/share/icons/hicolor/${size}x$size/apps/$id.png")" \
        = "${size}x$size" ] || { echo "icon $size has the wrong size"; exit 1; }
done

# The version record and the maker's fields travel in the metainfo.
metainfo="$stage/usr/share/metainfo/$id.metainfo.xml"
grep -q '<release version="0.01.0002"' "$metainfo"
for key in Comments FileDescription ProductName InternalName OriginalFilename CompanyName \
    LegalCopyright LegalTrademarks; do
    grep -q "<value key=\"$key\">" "$metainfo" || { echo "metainfo lacks $key"; exit 1; }
done
echo "install tree, desktop entry and metainfo are fine"
