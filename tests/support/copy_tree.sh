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
