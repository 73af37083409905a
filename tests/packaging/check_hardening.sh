#!/bin/sh
# Checks the packaged program as Debian checks its own: hardening-check finds every protection
# that this release's dpkg-buildflags asks for, and the program carries no RUNPATH or RPATH.
# Usage: check_hardening.sh <package dir> <DEB_BUILD_MAINT_OPTIONS of the build> <built program>
#        <compiler>
# (the built program is the packaged one before stripping: its symbols and line table tell where
# a call comes from)
set -eu
deb=$(ls "$1"/tresomat_*.deb)
options=$2
built=$3
compiler=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp"
program=$tmp/usr/bin/Tresomat

flags=$(DEB_BUILD_MAINT_OPTIONS=$options dpkg-buildflags --get CXXFLAGS)
echo "dpkg-buildflags with $options: $flags"
# hardening-check's status is 1 when it finds a "no", which is judged below; any other failure
# means that it could not check the program.
status=0
report=$(hardening-check "$program") || status=$?
printf '%s\n' "$report"
[ "$status" -le 1 ] && [ -n "$report" ] || { echo "hardening-check failed ($status)"; exit 1; }
failed=no

# Fortify's "only unprotected functions" stands when every such call is one the compiler left
# unchecked on its own: inside glibc's fortify wrappers (which were thus compiled in; the object
# size was unknown or the call provably safe) or a builtin that libstdc++ calls directly.
fortify_explained() {
    functions=$(hardening-check -v "$built" | sed -n 's/^[[:space:]]*unprotected: //p' | paste -sd'|')
    [ -n "$functions" ] || return 1
    sites=$(objdump -d -l --no-show-raw-insn "$built" |
        awk -v f="$functions" '/^\/.*:[0-9]+/ { at = $1 } $0 ~ "call.*<(" f ")@plt>" { print at }' |
        sort | uniq -c)
    echo "call sites of $functions:"
    printf '%s\n' "$sites"
    ! printf '%s\n' "$sites" | awk '{ print $2 }' |
        grep -v -E '/bits/[a-z0-9_]*fortified\.h:|/bits/stdio2\.h:|/c\+\+/[0-9]+/bits/char_traits\.h:'
}
# A "no" fails, except for a protection whose flag this release's dpkg-buildflags does not give
# (Debian 12's gives no -fcf-protection, neither release -mbranch-protection on amd64) and the
# two explained below.
# Control-flow protection is marked on a program only when every object linked in carries the
# mark; Debian 13's C library start file carries none, so no program linked against it, Debian's
# own included, is marked. It stands when the program's own code has the landing pads.
cfi_explained() {
    start=$("$compiler" -print-file-name=Scrt1.o)
    ! readelf -n "$start" | grep -q 'x86 feature: IBT' || return 1
    echo "$start carries no x86 feature IBT, SHSTK"
    objdump -d --no-show-raw-insn --disassemble=main "$built" | grep -A1 '<main>:' | grep -q endbr64
}

while IFS= read -r line; do
    case $line in *": no"*) ;; *) continue ;; esac
    case $line in
    *"Stack clash protection:"*) flag=-fstack-clash-protection ;;
    *"Control flow integrity:"*) flag=-fcf-protection ;;
    *"Branch Protection:"*) flag=-mbranch-protection ;;
    *) flag="" ;;
    esac
    if [ -n "$flag" ] && ! printf ' %s ' "$flags" | grep -q -e " $flag[ =]"; then
        echo "allowed, dpkg-buildflags gives no $flag:$line"
    elif [ "$line" = " Fortify Source functions: no, only unprotected functions found!" ] &&
        fortify_explained; then
        echo "allowed, the compiler left each call unchecked:$line"
    elif [ "$flag" = -fcf-protection ] && cfi_explained; then
        echo "allowed, main starts at a landing pad, the start file is unmarked:$line"
    else
        echo "missing:$line"
        failed=yes
    fi
done <<END
$report
END

runpath=$(readelf -d "$program" | grep -E '\((RUNPATH|RPATH)\)' || true)
if [ -n "$runpath" ]; then
    echo "the program carries a library search path: $runpath"
    failed=yes
fi
[ "$failed" = no ] || exit 1
echo "usr/bin/Tresomat is hardened and carries no RUNPATH"
