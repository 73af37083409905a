#!/bin/sh
# Makes a fresh Wine prefix for the Windows tests in FOLDER/prefix, with FOLDER/locale holding
# the German locale that wine.sh runs it under (compiled here, so that the machine's own locale
# setup stays as it is), and Windows' dialog font, Tahoma, from Wine's own fonts.
# Usage: make_prefix.sh FOLDER
set -eu
folder=$(realpath -m "$1")
wineserver_of() { WINEPREFIX="$folder/prefix" wineserver "$@"; }
[ -d "$folder/prefix" ] && { wineserver_of -k 2>/dev/null || true; }
rm -rf "$folder"
mkdir -p "$folder/locale"
localedef -i de_DE -c -f UTF-8 "$folder/locale/de_DE.UTF-8"
# No Mono and no Gecko: nothing here needs them, and Wine would offer to download them.
WINEDLLOVERRIDES="mscoree,mshtml=" "$(dirname "$0")/wine.sh" "$folder" wineboot --init
wineserver_of -w
# Wine draws its own controls in Tahoma from its data folder, but lists to a program only the
# fonts of the Windows folder: without it there, Qt would fall back to another family.
cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf \
    "$folder/prefix/drive_c/windows/Fonts/"
# Windows lists its fonts in the registry too, and Qt's DirectWrite font database, which it uses
# from Qt 6.8 on, finds fonts there only: without the entries the window falls back to a serif.
for font in "Tahoma (TrueType)=tahoma.ttf" "Tahoma Bold (TrueType)=tahomabd.ttf"; do
    "$(dirname "$0")/wine.sh" "$folder" reg add \
        'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' /v "${font%%=*}" /t REG_SZ \
        /d "${font#*=}" /f >/dev/null
done
wineserver_of -w
