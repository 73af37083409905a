#!/bin/sh
# Runs the README's test command (scripts/test.sh) inside a fresh Debian 13 (trixie) root, built
# with debootstrap from the Debian mirror this machine's apt already uses. Proves that the two
# commands work on Debian 13 as well, from a clean state. Run as root.
#
# With --windows the root also builds Tresomat for Windows, as every Debian release builds it
# (scripts/build-windows.sh), and tests it (scripts/test-windows.sh): the Windows packages are
# installed and Qt's source fetched while the root has the network; the Qt cache
# (TRESOMAT_WINDOWS_CACHE, else ~/.cache/tresomat/windows), that of the Qt without Tresomat's
# patches which bench/windows.sh builds (TRESOMAT_WINDOWS_UNPATCHED_CACHE, else
# ~/.cache/tresomat/windows-unpatched) and build-windows/ are this machine's own folders, mounted
# into the root, so that Qt is built once and the packages land in the clone.
#
# With --web the root also builds Tresomat for the web (scripts/build-web.sh) and tests it in
# Chromium, Firefox and WebKit (scripts/test-web.sh), in the same way: the packages installed and
# Qt's source fetched while the root has the network, the web Qt cache (TRESOMAT_WEB_CACHE, else
# ~/.cache/tresomat/web) and build-web/ mounted from this machine. --windows and --web combine.
#
# The root lives in build-debian13/root and is made anew on every run. To reuse one across runs
# (saves debootstrap and the package downloads), name its folder in TRESOMAT_DEBIAN13_ROOT; it is
# made there if it does not exist yet. TRESOMAT_DEBIAN_MIRROR overrides the mirror.
#
# Usage: test-debian13.sh [--windows] [--web] [command [argument ...]]
# A command, run in /src of the root, replaces the test command (with --windows or --web: the test
# command, then the Windows tests, then the web tests), e.g. to run one test there:
#   test-debian13.sh sh -c 'cmake --preset default && cmake --build --preset default &&
#                           ctest --test-dir build -R e2e_speech --output-on-failure'
set -eu
cd "$(dirname "$0")/.."
src=$(pwd)
windows=""
web=""
while [ $# -gt 0 ]; do
    case "$1" in
    --windows) windows=yes ;;
    --web) web=yes ;;
    *) break ;;
    esac
    shift
done
[ "$(id -u)" -eq 0 ] || { echo "$0: needs root (debootstrap, chroot, mount)" >&2; exit 1; }
start=$(date +%s)
scripts/install-deps.sh --with-debootstrap

reuse=${TRESOMAT_DEBIAN13_ROOT:+yes}
root=${TRESOMAT_DEBIAN13_ROOT:-$src/build-debian13/root}
mkdir -p "$root"
root=$(realpath "$root")
[ "$root" != / ] || { echo "$0: refusing to use / as the root" >&2; exit 1; }

# Something of ours still mounted below the root (a run killed hard)? Then stop: removing the
# folder would reach through the mount into this machine's /dev or /proc.
mounted_below() { awk -v r="$root/" 'index($5 "/", r) == 1 { print $5 }' /proc/self/mountinfo; }
if [ -n "$(mounted_below)" ]; then
    echo "$0: still mounted below $root, unmount first:" >&2
    mounted_below >&2
    exit 1
fi

# The mirrors: the ones this machine's apt uses for its own Debian release and for its security
# updates.
mirror=${TRESOMAT_DEBIAN_MIRROR:-}
security_mirror=${TRESOMAT_DEBIAN_SECURITY_MIRROR:-}
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
debian_mirror() { # the suite, e.g. bookworm or bookworm-security
    apt-get indextargets --format '$(REPO_URI) $(ORIGIN) $(RELEASE)' |
        awk -v c="$1" '$2 == "Debian" && $3 == c { print $1; exit }'
}
[ -n "$mirror" ] || mirror=$(debian_mirror "$codename")
# apt only lists the sources whose indexes it has fetched.
[ -n "$mirror" ] || { apt-get update -qq && mirror=$(debian_mirror "$codename"); }
[ -n "$mirror" ] || { echo "$0: no Debian mirror in apt's sources; set TRESOMAT_DEBIAN_MIRROR" >&2; exit 1; }
[ -n "$security_mirror" ] || security_mirror=$(debian_mirror "$codename-security")
# Debian's own layout where the machine's apt has no security entry: debian-security beside debian.
[ -n "$security_mirror" ] || security_mirror="${mirror%/}-security/"

if [ -n "$(ls -A "$root")" ] && [ ! -e "$root/etc/os-release" ]; then
    echo "$0: $root holds something other than a Debian root; not touching it" >&2
    exit 1
fi
if [ "$reuse" = yes ] && grep -q '^VERSION_CODENAME=trixie$' "$root/etc/os-release" 2>/dev/null; then
    echo "reusing the Debian 13 root in $root"
else
    # --one-file-system: never follow into anything mounted below (checked above, kept as a net).
    rm -rf --one-file-system "$root"
    echo "building a Debian 13 root in $root from $mirror"
    # iproute2: "ip" brings up loopback in the test's network namespace.
    debootstrap --variant=minbase --include=iproute2 trixie "$root" "$mirror" >"$root.log" 2>&1 ||
        { tail -n 30 "$root.log"; exit 1; }
    echo "Debian 13 root built in $(($(date +%s) - start)) s"
fi
# Debian 13 as a Debian 13 machine has it, with its point releases' and its security updates, so
# that the packages, and the Qt source that the Windows and web builds compile, are the newest
# that Debian ships.
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror trixie main
deb $mirror trixie-updates main
deb $security_mirror trixie-security main
EOF
# Package scripts must not start services in the root: they would outlive the run.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
cp /etc/resolv.conf "$root/etc/resolv.conf"

# Mounts are undone whatever happens: on success, on failure and on HUP, INT and TERM. Anything
# still running in the root (a daemon a test or a package left) is ended first, or the unmount
# would fail as busy.
mounts=""
cleanup() {
    status=$?
    trap - EXIT HUP INT TERM
    for signal in TERM KILL; do
        pids=""
        for dir in /proc/[0-9]*; do
            [ "$(readlink "$dir/root" 2>/dev/null)" = "$root" ] && pids="$pids ${dir#/proc/}"
        done
        [ -z "$pids" ] && break
        kill -s "$signal" $pids 2>/dev/null || true
        sleep 1
    done
    for target in $mounts; do # newest first
        umount "$target" || status=1
    done
    if [ -n "$(mounted_below)" ]; then
        echo "$0: still mounted below $root:" >&2
        mounted_below >&2
        status=1
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

for target in proc sys dev dev/pts dev/shm; do
    mount --bind "/$target" "$root/$target"
    mounts="$root/$target $mounts"
done

# The checkout's files and its history, which names the commit a build comes from, copied so that
# the root builds in its own tree, owned by root, who builds there.
rm -rf --one-file-system "$root/src"
. tests/support/copy_tree.sh
copy_tree "$src" "$root/src"

# The Windows and web builds' folders of this machine: the Qt cache, a Qt of the user's own, and
# the build folder, so that Qt is built once and the packages land in this clone.
root_env=""
mount_build_folders() { # target (windows or web), its name in the variables, its Qt cache, a Qt
    mkdir -p "$3" "$src/build-$1" "$root/var/cache/tresomat-$1" "$root/src/build-$1"
    mount --bind "$3" "$root/var/cache/tresomat-$1"
    mounts="$root/var/cache/tresomat-$1 $mounts"
    mount --bind "$src/build-$1" "$root/src/build-$1"
    mounts="$root/src/build-$1 $mounts"
    root_env="$root_env TRESOMAT_$2_CACHE=/var/cache/tresomat-$1"
    if [ -n "$4" ]; then
        mkdir -p "$root/opt/user-qt6-$1"
        mount --bind -o ro "$4" "$root/opt/user-qt6-$1"
        mounts="$root/opt/user-qt6-$1 $mounts"
        root_env="$root_env TRESOMAT_$2_QT=/opt/user-qt6-$1"
    fi
}
caches=${XDG_CACHE_HOME:-$HOME/.cache}/tresomat
[ "$windows" = yes ] && mount_build_folders windows WINDOWS \
    "${TRESOMAT_WINDOWS_CACHE:-$caches/windows}" "${TRESOMAT_WINDOWS_QT:-}"
if [ "$windows" = yes ]; then
    # The cache of the Qt without Tresomat's patches that bench/windows.sh compares with.
    unpatched=${TRESOMAT_WINDOWS_UNPATCHED_CACHE:-$caches/windows-unpatched}
    mkdir -p "$unpatched" "$root/var/cache/tresomat-windows-unpatched"
    mount --bind "$unpatched" "$root/var/cache/tresomat-windows-unpatched"
    mounts="$root/var/cache/tresomat-windows-unpatched $mounts"
    root_env="$root_env TRESOMAT_WINDOWS_UNPATCHED_CACHE=/var/cache/tresomat-windows-unpatched"
fi
[ "$web" = yes ] && mount_build_folders web WEB "${TRESOMAT_WEB_CACHE:-$caches/web}" "${TRESOMAT_WEB_QT:-}"

# A clean environment in the root: nothing of this machine's session leaks in. The command runs
# in the background and is waited for, so that a signal reaches the trap at once instead of
# after the command ends; the trap then ends the command with everything else in the root.
in_root() {
    # shellcheck disable=SC2086
    chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" $root_env "$@" &
    wait $!
}

# A kept root catches up with Debian's updates first.
in_root sh -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get upgrade -y -qq >/dev/null'
in_root /src/scripts/install-deps.sh
if [ "$windows" = yes ]; then
    in_root /src/scripts/build-windows.sh --fetch
fi
if [ "$web" = yes ]; then
    in_root /src/scripts/build-web.sh --fetch
fi
echo "Debian 13 packages installed after $(($(date +%s) - start)) s"

# The tests run without network: only loopback, in a network namespace of their own, so that
# their X and D-Bus sockets cannot meet another server's. install-deps.sh then finds nothing
# missing, and the package test installs its local .deb offline.
if [ $# -eq 0 ]; then
    tests=scripts/test.sh
    [ "$windows" = yes ] && tests="$tests && scripts/test-windows.sh"
    [ "$web" = yes ] && tests="$tests && scripts/test-web.sh"
    set -- sh -c "$tests"
fi
in_root unshare --net sh -c 'ip link set lo up && cd /src && exec "$@"' sh "$@"
echo "Debian 13: $* passed after $(($(date +%s) - start)) s"
