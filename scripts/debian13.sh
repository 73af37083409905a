# Sourced by the scripts that run on Debian 13 only (the Windows and web builds, their tests and
# benchmarks). run_on_debian13 OPTION COMMAND [ARGUMENT ...]: on Debian 13 it returns; on any
# other release it runs the command again inside a Debian 13 root (scripts/test-debian13.sh
# OPTION, --windows or --web), kept between runs in
# ${XDG_CACHE_HOME:-$HOME/.cache}/tresomat/debian13-root unless TRESOMAT_DEBIAN13_ROOT names one.
run_on_debian13() {
    [ "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")" = trixie ] && return
    export TRESOMAT_DEBIAN13_ROOT="${TRESOMAT_DEBIAN13_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/tresomat/debian13-root}"
    exec scripts/test-debian13.sh "$@"
}
