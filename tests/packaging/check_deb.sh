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

# lintian prints E: lines for errors; warnings are allowed.
report=$(lintian --no-tag-display-limit "$deb" 2>/dev/null || true)
printf '%s\n' "$report"
if printf '%s\n' "$report" | grep -q '^E:'; then
    echo "lintian reports errors"
    exit 1
fi
echo "$(basename "$deb") is fine"
