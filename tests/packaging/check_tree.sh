#!/bin/sh
# Installs into a staging folder and checks the tree, the desktop entry and the metainfo.
# Usage: check_tree.sh <build dir> <desktop id> <release date> <Key=value of the version record>...
set -eu
build=$1
id=$2
date=$3
shift 3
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

# The whole version record travels in the metainfo's custom values: every field with its value,
# in the order given, and nothing else. The release names the text form of the version.
metainfo="$stage/usr/share/metainfo/$id.metainfo.xml"
record=$(python3 -c '
import sys
import xml.etree.ElementTree as tree
for value in tree.parse(sys.argv[1]).getroot().iterfind("custom/value"):
    print(value.get("key") + "=" + (value.text or ""))
' "$metainfo")
expected=$(printf '%s\n' "$@")
[ "$record" = "$expected" ] || {
    echo "version record in the metainfo:"
    printf '%s\n' "$record"
    echo "expected:"
    printf '%s\n' "$expected"
    exit 1
}
for key in FileVersionNumbers ProductVersionNumbers FileType Comments FileDescription ProductName \
    FileVersion ProductVersion InternalName OriginalFilename CompanyName LegalCopyright \
    LegalTrademarks Language CodePage; do
    printf '%s\n' "$record" | grep -q "^$key=." || { echo "metainfo lacks $key"; exit 1; }
done
version_text=$(printf '%s\n' "$record" | sed -n 's/^FileVersion=//p')
grep -q "<release version=\"$version_text\" date=\"$date\"" "$metainfo" ||
    { echo "metainfo lacks the release $version_text of $date"; exit 1; }
released=$(LC_ALL=C date -u -R -d "$date 12:00")
zcat "$stage/usr/share/doc/tresomat/changelog.gz" | grep -q -- "$released" ||
    { echo "the changelog is not dated $released"; exit 1; }
echo "install tree, desktop entry and metainfo are fine"
