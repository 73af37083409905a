# Sourced by the scripts that build a Qt of their own from Debian's qt6-base source.
#
# fetch_qt_source CACHE VERSION: downloads the files of Debian's qt6-base source package of this
# version into CACHE/qt6-base-source-VERSION, unless a complete download is there. The deb-src
# entries are made from each of Debian's own archive entries that this machine's apt uses, in a
# private configuration: the machine's own apt setup stays as it is, and a repository of someone
# else's, which may offer no sources, is left out. apt-get source checks each file against the
# release's signed index.
fetch_qt_source() {
    _cache=$1
    _source_dir=$_cache/qt6-base-source-$2
    [ -e "$_source_dir/.complete" ] && return
    rm -rf "$_source_dir"
    _lists=$_cache/apt-lists
    mkdir -p "$_source_dir" "$_lists/partial"
    apt-get indextargets --format '$(ORIGIN) $(TARGET_OF) $(REPO_URI) $(RELEASE) $(COMPONENT)' |
        awk '$1 == "Debian" && $2 == "deb" { print "deb-src", $3, $4, $5 }' | sort -u \
        >"$_cache/debian-sources.list"
    [ -s "$_cache/debian-sources.list" ] ||
        { echo "$0: apt knows no Debian archive entry (run apt-get update)" >&2; exit 1; }
    _apt_private="-o Dir::Etc::SourceList=$_cache/debian-sources.list
        -o Dir::Etc::SourceParts=/dev/null -o Dir::State::Lists=$_lists -o APT::Sandbox::User=root"
    # shellcheck disable=SC2086
    apt-get $_apt_private update -qq
    # shellcheck disable=SC2086
    (cd "$_source_dir" && apt-get $_apt_private source --download-only -qq \
        "qt6-base=$2" >"$_cache/source.log" 2>&1) ||
        { cat "$_cache/source.log"; exit 1; }
    rm -rf "$_lists"
    touch "$_source_dir/.complete"
}

# unpack_qt_source SOURCE_DIR TARGET: dpkg-source checks the files against the .dsc, unpacks them
# and applies Debian's patches.
unpack_qt_source() {
    dpkg-source --no-copy -x "$1"/qt6-base_*.dsc "$2" >"$2.unpack.log" 2>&1 ||
        { cat "$2.unpack.log"; exit 1; }
    rm -f "$2.unpack.log"
}

# qt_deprecated_up_to VERSION: the -disable-deprecated-up-to value that leaves out everything this
# version of Qt deprecates (6.8.2+dfsg-9 gives 0x060800).
qt_deprecated_up_to() {
    echo "$1" | awk -F '[.+~-]' '{ printf "0x%02x%02x00", $1, $2 }'
}

# build_qt_into_cache NAME SOURCE_DIR QT_DIR PREFIX KEY TOOLCHAIN_FILE OPTIONS [CHANGE...]: builds
# Qt from the fetched source with OPTIONS and installs it into QT_DIR (its PREFIX below it), unless
# it is there. The source is unpacked, Tresomat's CHANGEs made to it (a patch file, *.patch, is
# applied; any other CHANGE is the caller's command, run in the source's folder), and built in
# QT_DIR's folder's work/, its C and C++ code compiled and linked with qt_build_flags too where the
# caller sets them; a build cut short goes on where it stopped, unless KEY changed (which must
# cover the changes and flags). Beside the Qt go what the LGPL asks to go along with a program
# that links it in (its licences and its exact source), its records of others' code in it with
# the licence files they name (for the notices), and the build's times.
build_qt_into_cache() {
    _name=$1 _source=$2 _qt=$3 _prefix=$4 _key=$5 _toolchain=$6 _options=$7
    shift 7
    [ -e "$_qt/.complete" ] && return
    [ -e "$_source/.complete" ] ||
        { echo "$0: Qt's source is not fetched; run $0 --fetch where the network is" >&2; exit 1; }
    _start=$(date +%s)
    _work=$(dirname "$_qt")/work
    if [ "$(cat "$_work/key" 2>/dev/null)" != "$_key" ]; then
        rm -rf "$_work" "$_qt"
        mkdir -p "$_work/build"
        unpack_qt_source "$_source" "$_work/qt6-base"
        # Without fuzz: a Qt source that has changed where a patch applies stops the build
        # rather than being patched in the wrong place.
        for _change in "$@"; do
            case "$_change" in
            *.patch)
                patch -d "$_work/qt6-base" -p1 --quiet --no-backup-if-mismatch --fuzz=0 \
                    <"$_change" ;;
            *) (cd "$_work/qt6-base" && "$_change") ;;
            esac
        done
        _flags="-ffile-prefix-map=$_work=. ${qt_build_flags:-}"
        # shellcheck disable=SC2086
        (cd "$_work/build" && CFLAGS="$_flags" CXXFLAGS="$_flags" \
            "$_work/qt6-base/configure" -prefix "$_prefix" $_options -- -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$_toolchain" \
            -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_BUILD_MULTIARCH)/cmake" \
            >"$_work/configure.log" 2>&1) ||
            { tail -n 40 "$_work/configure.log"; exit 1; }
        echo "configure: $(($(date +%s) - _start)) s" >"$_work/times"
        echo "$_key" >"$_work/key"
    fi
    echo "Building Qt for $_name in $_work/build (10 to 20 minutes on 2 cores)"
    # Qt's resources record file times: those of its source release, not of this unpacking.
    SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$_work/qt6-base/debian/changelog" -STimestamp)
    export SOURCE_DATE_EPOCH
    _built=$(date +%s)
    cmake --build "$_work/build" --parallel "$(nproc)" >"$_work/build.log" 2>&1 ||
        { grep -A 20 -m 3 'FAILED:' "$_work/build.log" || tail -n 40 "$_work/build.log"; exit 1; }
    # A build cut short and taken up again counts its last part only.
    echo "build: $(($(date +%s) - _built)) s on $(nproc) cores" >>"$_work/times"
    rm -rf "$_qt.partial"
    DESTDIR="$_qt.partial" cmake --install "$_work/build" >"$_work/install.log" 2>&1 ||
        { tail -n 40 "$_work/install.log"; exit 1; }
    unset SOURCE_DATE_EPOCH
    cp -r "$_work/qt6-base/LICENSES" "$_qt.partial$_prefix/LICENSES"
    python3 packaging/windows/notices.py records "$_work/qt6-base" "$_qt.partial$_prefix/attribution"
    cp "$_work/times" "$_qt.partial$_prefix/tresomat-qt-build-times.txt"
    mkdir -p "$_qt.partial$_prefix/source"
    cp "$_source"/qt6-base_* "$_qt.partial$_prefix/source/"
    mv "$_qt.partial" "$_qt"
    rm -rf "$_work"
    touch "$_qt/.complete"
    echo "Qt for $_name built in $(($(date +%s) - _start)) s: $_qt"
}

# remove_other_qts CACHE QT_DIR SOURCE_DIR: only the Qt of this key stays in CACHE; older ones,
# their sources and a cut-short build's leftovers go.
remove_other_qts() {
    for _old in "$1"/qt-* "$1"/qt6-base-source-*; do
        case "$_old" in "$2" | "$3") ;; *) [ ! -e "$_old" ] || rm -rf "$_old" ;; esac
    done
}
