#!/bin/sh
# Installs the Debian packages that building, running and testing Tresomat need. Idempotent:
# it calls apt-get only when a package is missing. Run as root, or with sudo available.
set -eu

packages="
    cmake ninja-build g++ pkg-config clang clang-format libclang-rt-14-dev
    qt6-base-dev qt6-base-dev-tools libgl-dev qt6-qpa-plugins qt6-translations-l10n
    fonts-dejavu-core
    xvfb openbox xdotool x11-utils imagemagick
    weston qt6-wayland xwayland
    dbus-daemon at-spi2-core python3 python3-pyatspi python3-xlib orca
    dpkg-dev desktop-file-utils appstream lintian
"

missing=""
for package in $packages; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = installed ] || missing="$missing $package"
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
