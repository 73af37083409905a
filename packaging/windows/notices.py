#!/usr/bin/env python3
"""Writes the copyright notices of the third-party code that Tresomat.exe carries, for the
licenses folder of the Windows package. Everything here is read from the records that come with
the code, nothing is copied by hand.

  notices.py qt SBOM LICENSES RECORDS OUTPUT
    Qt's bundled third-party code, as Qt's build recorded it in its SPDX document (configured
    with -sbom, installed as sbom/qtbase-<version>.spdx): one package for each library of others
    that the build compiled into Qt and for each piece of others' code in Qt's own modules, with
    its name, version, licence and copyright, taken by Qt from its qt_attribution.json files.
    The build records only what its configuration compiles in. Each licence the notices name
    is a text in Qt's LICENSES folder, which ships beside them, or else the licence file that
    the package's qt_attribution.json entry names (RECORDS: Qt's source's records with their
    licence files, as "notices.py records" keeps them); a licence with neither stops the build,
    rather than ship a notice without its licence.
    Run when the packages are made, so that a change here reaches a Qt that was built before.

  notices.py records QT_SOURCE RECORDS
    Keeps Qt's records of others' code, every qt_attribution.json of its source with the licence
    files it names, at their paths below RECORDS. Run once Qt is built.

  notices.py runtime COMPILER OUTPUT
    The MinGW-w64 runtime that the compiler links into every program (-static): libstdc++ and
    libgcc under GCC's runtime library exception, the mingw-w64 CRT and winpthreads. The compiler
    names its libraries, dpkg the packages they come from, and those packages' copyright files
    give the text. Run when Tresomat is configured.
"""

import hashlib
import json
import os
import re
import shutil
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


def spdx_records(path):
    """The records of an SPDX document in its tag-value form: a list of [(tag, value)] that each
    begin with a PackageName, a LicenseID or the document's own first tag. A value between
    <text> and </text> may span lines."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    records, pairs = [], []
    position = 0
    pattern = re.compile(r"^([A-Za-z]+):[ \t]*(<text>.*?</text>|[^\n]*)", re.M | re.S)
    for match in pattern.finditer(text):
        if match.start() < position:
            continue
        position = match.end()
        tag, value = match.group(1), match.group(2)
        if value.startswith("<text>"):
            value = value[len("<text>"):-len("</text>")].strip("\n")
        if tag in ("PackageName", "LicenseID") and pairs:
            records.append(pairs)
            pairs = []
        pairs.append((tag, value))
    if pairs:
        records.append(pairs)
    return records


# The kinds of package in Qt's document that hold code of others built into Qt (its SPDXID
# names the kind); "system-3rdparty" ones are the system's, which Tresomat does not carry.
THIRD_PARTY_KINDS = ("-qt-bundled-3rdparty-module-", "-qt-3rdparty-sources-",
                     "-3rdparty-library-")
# Code of others that Qt's build records and that Tresomat.exe does not carry: Qt Test's (only the
# test programs link it) and the CMake modules of Qt's build system (Platform).
NOT_IN_THE_PROGRAM = ("-Test-Attribution-", "-Platform-Attribution-")


def license_names(expression):
    """The licences of an SPDX licence expression, exceptions among them."""
    words = re.split(r"[\s()]+", expression)
    return [w for w in words if w and w not in ("AND", "OR", "WITH", "NOASSERTION", "NONE")]


def attribution_entry(values, records):
    """The qt_attribution.json entry that Qt made a package from, as its comment names it."""
    comment = values.get("PackageComment", "")
    path = re.search(r"Information extracted from:\s*\S*?/qtbase/(\S+)", comment)
    index = re.search(r"Entry index: (\d+)", comment)
    if not path:
        return None, None
    folder = os.path.join(records, os.path.dirname(path.group(1)))
    with open(os.path.join(records, path.group(1)), encoding="utf-8") as f:
        data = json.loads(f.read(), strict=False)  # some hold raw tabs and line breaks
    entries = data if isinstance(data, list) else [data]
    return folder, entries[int(index.group(1)) if index else 0]


def license_files(values, records):
    """The texts of the licence files that a package's attribution entry names."""
    folder, entry = attribution_entry(values, records)
    if not entry:
        return []
    names = entry.get("LicenseFile") or entry.get("LicenseFiles") or []
    texts = []
    for name in [names] if isinstance(names, str) else names:
        with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
            texts.append(f.read().rstrip())
    return texts


def keep_records(source, records):
    for folder, folders, files in os.walk(source):
        folders.sort()
        if "qt_attribution.json" not in files:
            continue
        target = os.path.join(records, os.path.relpath(folder, source))
        os.makedirs(target, exist_ok=True)
        path = os.path.join(folder, "qt_attribution.json")
        shutil.copyfile(path, os.path.join(target, "qt_attribution.json"))
        with open(path, encoding="utf-8") as f:
            data = json.loads(f.read(), strict=False)
        for entry in data if isinstance(data, list) else [data]:
            names = entry.get("LicenseFile") or entry.get("LicenseFiles") or []
            for name in [names] if isinstance(names, str) else names:
                if os.path.isfile(os.path.join(folder, name)):
                    copy = os.path.normpath(os.path.join(target, name))
                    os.makedirs(os.path.dirname(copy), exist_ok=True)
                    shutil.copyfile(os.path.join(folder, name), copy)


def qt_notices(sbom, licenses, records):
    packages, extracted = [], {}
    for record in spdx_records(sbom):
        first = dict(record[:1])
        values = dict(record)
        if "LicenseID" in first and "ExtractedText" in values:
            extracted[values["LicenseID"]] = values["ExtractedText"]
        elif "PackageName" in first and any(
                k in values.get("SPDXID", "") for k in THIRD_PARTY_KINDS) and not any(
                k in values.get("SPDXID", "") for k in NOT_IN_THE_PROGRAM):
            packages.append(values)
    if not packages:
        sys.exit(f"{sbom} records no third-party code: not Qt's SPDX document?")
    # Qt's LICENSES folder goes along beside the notices, as licenses/Qt.
    shipped = {name[:-len(".txt")] for name in os.listdir(licenses) if name.endswith(".txt")}

    out = ["Third-party code in Qt", "======================", "",
           "Tresomat.exe contains Qt's libraries and plugins (the qtbase module, see README.txt),",
           "and with them the following code of others, each under its own licence, as Qt's build",
           f"recorded it ({os.path.basename(sbom)}). The licence texts are in this folder, each",
           "under its SPDX identifier, or follow the notice where this folder has none.", ""]
    titles = set()
    for values in sorted(packages, key=lambda v: comment_field(v, "Name", v["PackageName"]).lower()):
        name = comment_field(values, "Name", values["PackageName"])
        version = values.get("PackageVersion", "")
        title = name + (f" {version}" if version and version not in ("unknown", "NOASSERTION")
                        else "")
        if title in titles:
            continue
        titles.add(title)
        license = values.get("PackageLicenseConcluded", "NOASSERTION")
        if license == "NOASSERTION":
            license = values.get("PackageLicenseDeclared", "NOASSERTION")
        missing = [n for n in license_names(license) if n not in shipped and n not in extracted]
        files = license_files(values, records) if missing else []
        if (missing and not files) or license == "NOASSERTION":
            sys.exit(f"{sbom}: {title}: no licence text for {missing or license}")
        out += ["", title, "-" * len(title), ""]
        usage = comment_field(values, "Qt usage", "")
        if usage:
            out.append(usage)
        out.append(f"Licence: {license}")
        copyright = values.get("PackageCopyrightText", "NOASSERTION")
        if copyright != "NOASSERTION":
            out += [""] + as_list_of_lines(copyright)
        for name in license_names(license):
            if name not in shipped and name in extracted:
                out += ["", f"{name}:", "", extracted[name].rstrip()]
        if files:
            out += ["", f"{', '.join(missing)}:"]
        for text in files:
            out += ["", text]
    return "\n".join(out).rstrip() + "\n"


def comment_field(values, field, default):
    """A field of the attribution that Qt writes into a package's comment ("    Name: ...")."""
    match = re.search(rf"^\s*{re.escape(field)}: (.*)$", values.get("PackageComment", ""), re.M)
    return match.group(1).strip() if match else default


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
    if len(argv) == 6 and argv[1] == "qt":
        write(argv[5], qt_notices(argv[2], argv[3], argv[4]))
    elif len(argv) == 4 and argv[1] == "records":
        keep_records(argv[2], argv[3])
    elif len(argv) == 4 and argv[1] == "runtime":
        write(argv[3], runtime_notices(argv[2]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
