#!/usr/bin/env python3
"""Writes the copyright notices of the third-party code that Tresomat.exe carries, for the
licenses folder of the Windows package. Everything here is read from the files that come with the
code, nothing is copied by hand.

  notices.py qt QT_SOURCE QT_BUILD OUTPUT
    Qt's bundled third-party code, as the Qt build compiled it into its libraries and plugins:
    every source and header file that ninja records as read for one of their objects (third-party
    code is often included into a Qt file, not compiled on its own), and every file that a
    generated one was made from (a resource, the MIME database), is looked up in Qt's own
    records of its third-party code, the qt_attribution.json files, which name each one's files,
    copyright and licence file. A file that Debian's debian/copyright puts under a licence that
    is not Qt's own, and that no record covers, brings its debian/copyright stanza along.
    Run once Qt is built, before its build folder goes (scripts/build-windows.sh).

  notices.py runtime COMPILER OUTPUT
    The MinGW-w64 runtime that the compiler links into every program (-static): libstdc++ and
    libgcc under GCC's runtime library exception, the mingw-w64 CRT and winpthreads. The compiler
    names its libraries, dpkg the packages they come from, and those packages' copyright files
    give the text. Run when Tresomat is configured.
"""

import fnmatch
import hashlib
import json
import os
import re
import subprocess
import sys


def paragraphs(text):
    """The paragraphs of a Debian control-style file: lists of lines, blank lines between."""
    block = []
    for line in text.splitlines():
        if line.strip():
            block.append(line)
        elif block:
            yield block
            block = []
    if block:
        yield block


def fields(block):
    """{name: value} of a paragraph; a value keeps its continuation lines."""
    found = {}
    name = None
    for line in block:
        if line[:1] in (" ", "\t") and name:
            found[name] += "\n" + line
        elif ":" in line:
            name, value = line.split(":", 1)
            found[name] = value.strip()
        else:
            name = None
    return found


class Dep5:
    """A copyright file in Debian's machine-readable format: its Files stanzas, in order, and the
    licence texts that stand on their own."""

    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        self.stanzas = []
        self.licenses = {}
        for block in list(paragraphs(text))[1:]:
            found = fields(block)
            if "Files" in found:
                self.stanzas.append((found["Files"].split(), block))
            elif "License" in found:
                self.licenses[found["License"].split("\n")[0].strip()] = block

    @staticmethod
    def matches(pattern, path):
        # In a Files pattern * stands for any characters, / among them.
        return fnmatch.fnmatchcase(path, pattern)

    def stanza_of(self, path):
        """The stanza that governs a file: the last one whose pattern matches it."""
        found = None
        for patterns, block in self.stanzas:
            if any(self.matches(p, path) for p in patterns):
                found = block
        return found

    def text(self, blocks):
        """Stanzas as written, then once each the texts of the licences they name but do not
        spell out."""
        parts, named = [], []
        for block in blocks:
            parts.append("\n".join(block))
            license_lines = fields(block).get("License", "").split("\n")
            if len(license_lines) == 1:
                for name in re.split(r"\s+(?:and|or)\s+", license_lines[0]):
                    name = re.sub(r"\s+with\s+.*$", "", name).strip()
                    if name in self.licenses and name not in named:
                        named.append(name)
        parts += ["\n".join(self.licenses[name]) for name in named]
        return "\n\n".join(parts)


def attribution_records(source):
    """Every record of third-party code in Qt's qt_attribution.json files, with the folder its
    paths are relative to."""
    records = []
    for folder, folders, files in os.walk(source):
        folders.sort()
        if "qt_attribution.json" not in files:
            continue
        with open(os.path.join(folder, "qt_attribution.json"), encoding="utf-8") as f:
            data = json.loads(f.read(), strict=False)  # some hold raw tabs and line breaks
        for record in data if isinstance(data, list) else [data]:
            records.append((os.path.relpath(folder, source), record))
    return records


def as_list(value):
    if value is None:
        return []
    return value.split() if isinstance(value, str) else list(value)


def covering_record(path, records):
    """The record that covers a file of Qt's source, or None: one that names the file itself
    before one that names its folder (Path), before one that covers its whole folder; the deeper
    folder before the shallower."""
    best, best_rank = None, None
    for folder, record in records:
        base = os.path.normpath(folder)
        named = {os.path.normpath(os.path.join(base, f)) for f in as_list(record.get("Files"))}
        if named:
            rank = (2, len(base)) if path in named else None
        elif record.get("Path"):
            sub = os.path.normpath(os.path.join(base, record["Path"]))
            rank = (1, len(sub)) if path.startswith(sub + os.sep) else None
        else:
            rank = (0, len(base)) if path.startswith(base + os.sep) else None
        if rank and (best_rank is None or rank > best_rank):
            best, best_rank = (folder, record), rank
    return best


def ninja(build, *args):
    return subprocess.run(["ninja", "-C", build, *args], capture_output=True, text=True,
                          check=True).stdout


def compiled_files(source, build):
    """Qt's source files that went into the objects of its libraries and plugins (not those
    linked only into programs): what ninja's deps log records as read for each, and the files
    that the build's own steps made a generated one from (resources, the MIME database)."""
    with open(os.path.join(build, "build.ninja"), encoding="utf-8") as f:
        build_file = f.read()
    programs_only = set()
    for match in re.finditer(r"^build [^\n]*?: \S*EXECUTABLE_LINKER\S* ([^|\n]*)", build_file,
                             re.M):
        programs_only.update(match.group(1).split())
    read = set()
    target = None
    for line in ninja(build, "-t", "deps").splitlines():
        if line and not line[0].isspace():
            target = line.split(":", 1)[0]
        elif line.strip() and target.endswith(".obj") and target not in programs_only:
            read.add(os.path.realpath(os.path.join(build, line.strip())))

    # A generated file's inputs, asked of ninja, and theirs where they are generated too; the
    # order-only ones (||) are not read.
    build = os.path.realpath(build)
    targets = {line.split(":", 1)[0] for line in ninja(build, "-t", "targets", "all").splitlines()}
    todo = {os.path.relpath(p, build) for p in read if p.startswith(build + os.sep)} & targets
    seen = set(todo)
    while todo:
        inputs = False
        for line in ninja(build, "-t", "query", *sorted(todo)).splitlines():
            if not line.startswith(" "):
                continue
            entry = line.strip()
            if entry.startswith("input:") or entry.startswith("outputs:"):
                inputs = entry.startswith("input:")
            elif inputs and not entry.startswith("||"):
                read.add(os.path.realpath(os.path.join(build, entry.lstrip("| "))))
        todo = {os.path.relpath(p, build) for p in read if p.startswith(build + os.sep)}
        todo = (todo & targets) - seen
        seen |= todo

    source = os.path.realpath(source)
    files = {os.path.relpath(p, source) for p in read if p.startswith(source + os.sep)}
    if not files:
        sys.exit(f"{build} records no compiled file of {source}: not built yet?")
    return files


def qt_notices(source, build):
    records = attribution_records(source)
    debian = Dep5(os.path.join(source, "debian", "copyright"))
    qt_license = next(fields(block)["License"] for patterns, block in debian.stanzas
                      if patterns == ["*"])

    used, debian_only = {}, {}
    for path in sorted(compiled_files(source, build)):
        found = covering_record(path, records)
        if found:
            used.setdefault(found[1]["Id"], found)
            continue
        block = debian.stanza_of(path)
        license_name = fields(block)["License"].split("\n")[0]
        if license_name != qt_license:
            debian_only.setdefault("\n".join(block), block)

    out = ["Third-party code in Qt", "======================", "",
           "Tresomat.exe contains Qt's libraries and plugins (the qtbase module, see README.txt),",
           "and with them the following code of others, each under its own licence. Licence texts",
           "named by their SPDX identifier only are in this folder under that name.", ""]
    for folder, record in sorted(used.values(), key=lambda r: r[1]["Name"].lower()):
        title = record["Name"] + (f" {record['Version']}" if record.get("Version") else "")
        out += ["", title, "-" * len(title), ""]
        where = os.path.normpath(os.path.join(folder, record.get("Path", "")))
        files = as_list(record.get("Files"))
        out.append(f"In Qt's source: {where}" + (f" ({', '.join(files)})" if files else ""))
        out.append(f"Licence: {record.get('License', '')} ({record['LicenseId']})")
        out += [""] + as_list_of_lines(record.get("Copyright"))
        for name in as_list(record.get("LicenseFile")) + as_list(record.get("LicenseFiles")):
            with open(os.path.join(source, folder, name), encoding="utf-8", errors="replace") as f:
                out += ["", f.read().rstrip()]
    if debian_only:
        out += ["", "", "Other code, as Debian's copyright file for Qt records it",
                "--------------------------------------------------------", ""]
        out.append(debian.text(debian_only.values()))
    return "\n".join(out).rstrip() + "\n"


def as_list_of_lines(value):
    if value is None:
        return []
    lines = value if isinstance(value, list) else value.split("\n")
    return [line.rstrip() for line in lines]


def between(text, start, end, where):
    """The part of a text from the line that starts with start up to the one that starts with
    end; a copyright file that changed its wording stops the build rather than lose a notice."""
    match = re.search(rf"^{re.escape(start)}.*?(?=^{re.escape(end)})", text, re.M | re.S)
    if not match:
        sys.exit(f"{where}: no text from '{start}' to '{end}'")
    return match.group(0).rstrip()


def gcc_notice(path, text):
    """GCC's copyright file is free text: its copyright statement with the list of the runtime
    libraries under the exception, and the exception itself."""
    return "\n\n".join([between(text, "GCC is Copyright", "The libbacktrace library", path),
                        between(text, "GCC RUNTIME LIBRARY EXCEPTION", "libquadmath/", path)])


def mingw_notice(path):
    """mingw-w64's copyright file: the project's own licence and every stanza of the parts that
    a program links in, the CRT and winpthreads (not the headers, tools and tests)."""
    copyright = Dep5(path)
    linked = ("mingw-w64-crt/", "mingw-w64-libraries/winpthreads/")
    left_out = ("/tests_pthread/", "/build-aux/")
    return copyright.text(
        block for patterns, block in copyright.stanzas
        if patterns == ["*"] or any(p.startswith(linked) and not any(x in p for x in left_out)
                                    for p in patterns))


# The runtime libraries that a -static link of Tresomat with MinGW-w64's g++ takes code from,
# as the linker's --trace lists them (-lpthread is winpthreads).
RUNTIME_LIBRARIES = ("stdc++", "ssp", "gcc", "gcc_eh", "winpthread", "mingw32", "mingwex",
                     "msvcrt")


def runtime_notices(compiler):
    copyrights = {}
    for name in RUNTIME_LIBRARIES:
        library = subprocess.run([compiler, f"-print-file-name=lib{name}.a"], capture_output=True,
                                 text=True, check=True).stdout.strip()
        if not os.path.isabs(library):
            sys.exit(f"{compiler} does not know lib{name}.a")
        owner = subprocess.run(["dpkg", "-S", os.path.realpath(library)], capture_output=True,
                               text=True, check=True).stdout.split(":")[0]
        copyrights.setdefault(f"/usr/share/doc/{owner}/copyright", []).append(f"lib{name}.a")

    # The GCC packages share one copyright file; each text comes once, with all its libraries.
    texts = {}
    for path, libraries in sorted(copyrights.items()):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        entry = texts.setdefault(hashlib.sha256(text.encode()).hexdigest(), [path, text, []])
        entry[2] += libraries

    out = ["The MinGW-w64 runtime", "=====================", "",
           "Tresomat.exe is built with MinGW-w64's GCC, which links its runtime libraries into",
           "the program. Their copyright and licences, as Debian's packages of them record it. The",
           "GNU General Public License, version 3, that GCC's text names is Qt/GPL-3.0-only.txt",
           "in this folder."]
    for path, text, libraries in texts.values():
        title = ", ".join(sorted(libraries))
        out += ["", "", title, "-" * len(title), ""]
        out.append(mingw_notice(path) if text.startswith("Format:") else gcc_notice(path, text))
    return "\n".join(out).rstrip() + "\n"


def write(path, text):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    if len(argv) == 5 and argv[1] == "qt":
        write(argv[4], qt_notices(argv[2], argv[3]))
    elif len(argv) == 4 and argv[1] == "runtime":
        write(argv[3], runtime_notices(argv[2]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
