# Sourced by the reproducibility checks and the Debian 13 root: copy_tree SOURCE DESTINATION copies
# a checkout's files (tracked and new, not ignored ones such as build folders) and its git folder,
# from which the build takes its time; outside git, all but the build folders. The copy belongs to
# whoever copies, whoever owns the source: git refuses a repository of another owner. A checkout
# that git cannot read (one of another owner is fine) stops the copy rather than copying nothing.
copy_tree() {
    mkdir -p "$2"
    if [ -e "$1/.git" ]; then
        list=$(mktemp)
        git -c safe.directory="$(realpath "$1")" -C "$1" ls-files -z --cached --others \
            --exclude-standard >"$list" || { rm -f "$list"; return 1; }
        printf '.git\0' >>"$list"
        (cd "$1" && tar --null --files-from="$list" --ignore-failed-read -cf -) |
            tar -C "$2" --no-same-owner -xf -
        rm -f "$list"
    else
        (cd "$1" && tar --exclude='./build*' -cf - .) | tar -C "$2" --no-same-owner -xf -
    fi
}

# other_copy SOURCE DESTINATION SCRATCH: copies the tree for a build that differs from the one in
# SOURCE in all but the commit: at another path, its files all a day older (the git folder left as
# it is) and, run as root, belonging to another user (nobody), with a home of its own in SCRATCH
# (git reads its configuration there), where nobody can reach SCRATCH. as_other COMMAND... then
# runs a command as that user.
other_copy() {
    copy_tree "$1" "$2"
    find "$2" -path "$2/.git" -prune -o -exec touch -h -d '-1 day' {} +
    other=""
    other_scratch=$3
    if [ "$(id -u)" -ne 0 ]; then
        echo "both builds are $(id -un)'s: run as root, the second is another user's"
    elif ! as_user nobody "$3" test -x "$3"; then
        echo "nobody cannot reach $3 (a folder above it is closed to others): both builds are root's"
    else
        other=nobody
        chown -R "$other:$(id -g "$other")" "$2"
    fi
}
as_other() {
    if [ -n "$other" ]; then
        as_user "$other" "$other_scratch" "$@"
    else
        "$@"
    fi
}
as_user() { # USER SCRATCH COMMAND...
    _user=$1
    _home=$2/home-of-$1
    shift 2
    mkdir -p "$_home"
    chown "$_user:$(id -g "$_user")" "$_home"
    setpriv --reuid="$_user" --regid="$(id -g "$_user")" --clear-groups env HOME="$_home" "$@"
}
