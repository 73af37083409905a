# Sourced by the reproducibility checks: copy_tree SOURCE DESTINATION copies a checkout's files
# (tracked and new, not ignored ones such as build folders) and its git folder, from which the
# build takes its time; outside git, all but the build folders.
copy_tree() {
    mkdir -p "$2"
    if [ -e "$1/.git" ]; then
        git -C "$1" ls-files -z --cached --others --exclude-standard |
            (cd "$1" && tar --null --files-from=- --ignore-failed-read -cf -) | tar -C "$2" -xf -
        cp -a "$1/.git" "$2/.git"
    else
        (cd "$1" && tar --exclude='./build*' -cf - .) | tar -C "$2" -xf -
    fi
}
