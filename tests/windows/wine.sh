#!/bin/sh
# Runs a Windows program of the build under Wine, in the Wine prefix that make_prefix.sh made:
# a German user (Wine takes the user's locale from the Unix locale of each run), Qt's variables
# passed on and QtTest's output on stderr.
# Usage: wine.sh FOLDER PROGRAM [ARGUMENT...]   (FOLDER as given to make_prefix.sh)
set -eu
folder=$(realpath -m "$1")
shift
export WINEPREFIX="$folder/prefix" LOCPATH="$folder/locale" LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8
export WINEARCH=win64 WINEDEBUG="${WINEDEBUG:--all}"
# Wine hands a Windows program no QT_ variable, but it hands on every WINE-prefixed one with the
# prefix taken off.
for name in $(env | sed -n 's/^\(QT_[A-Za-z0-9_]*\)=.*/\1/p'); do
    eval "export WINE$name=\"\$$name\""
done
# Without a debugger, Qt on Windows writes its messages, QtTest's results among them, to the
# debugger's channel; this sends them to stderr.
export WINEQT_FORCE_STDERR_LOGGING=1
exec wine "$@"
