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
