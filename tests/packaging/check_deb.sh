#!/bin/sh
# Builds the Debian package and checks its name, version, dependencies and lintian's verdict.
# Usage: check_deb.sh <build dir> <version> <maintainer>
set -eu
build=$1
version=$2
maintainer=$3
rm -f "$build"/packages/tresomat_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/packages/tresomat_*.deb)
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "tresomat_${version}_$arch.deb" ] || { echo "unexpected name $deb"; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tresomat ]
[ "$(field Version)" = "$version" ]
depends=$(field Depends)
# The package names in Depends, without versions or alternatives' bars. Debian 13 renamed some
# libraries for the 64-bit time_t move (libqt6core6 became libqt6core6t64): either name counts.
names=$(printf '%s\n' "$depends" | tr ',|' '\n\n' | sed 's/(.*//; s/[[:space:]]//g; s/:.*//')
for package in libqt6widgets6 libqt6gui6 libqt6core6 libc6 fonts-dejavu-core; do
    printf '%s\n' "$names" | grep -qx -e "$package" -e "${package}t64" ||
        { echo "Depends lacks $package: $depends"; exit 1; }
done
[ "$(field Maintainer)" = "$maintainer" ] || { echo "maintainer: $(field Maintainer)"; exit 1; }

# Debian's compression, and the copyright file in its machine-readable form.
ar t "$deb" | grep -qx data.tar.xz || { echo "data not xz-compressed: $(ar t "$deb" | xargs)"; exit 1; }
format=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/tresomat/copyright | head -n 1)
[ "$format" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    { echo "copyright file not machine-readable: $format"; exit 1; }

# lintian as Debian's own packages meet it, with its informational, pedantic and experimental
# tags too: any tag it shows fails the package (status 2), and so does a lintian that could not
# check it (any other status).
status=0
report=$(lintian --tag-display-limit 0 -I -E --pedantic \
    --fail-on error,warning,info,pedantic,experimental "$deb" 2>&1) || status=$?
if [ "$status" -ne 0 ]; then
    printf '%s\n' "$report"
    if [ "$status" -eq 2 ]; then echo "lintian shows tags"; else echo "lintian failed ($status)"; fi
    exit 1
fi
echo "$(basename "$deb") is fine"
