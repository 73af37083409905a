#!/usr/bin/env python3
"""Writes the copyright notices of the third-party code that Tresomat.exe carries, for the
licenses folder of the Windows package. Everything here is read from the records that come with
the code, nothing is copied by hand.

  notices.py qt SBOM LICENSES RECORDS OUTPUT
    Qt's bundled third-party code, as Qt's build recorded it in its SPDX document (configured
    with -sbom, installed as sbom/qtbase-<version>.spdx): every package of others' code that the
    build compiled in, each with the name, version, licence and copyright the document gives it.
    Packages that the document records more than once with the same fields (one library linked
    into several of Qt's modules) share one notice, which names them all. Each licence a notice
    names is a text in Qt's LICENSES folder, which ships beside the notices, or a text the
    document itself holds, or else the licence file that Qt's source names for that licence
    (RECORDS, as "notices.py records" keeps them); a licence with none of these stops the build,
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


def spdx_records(path):
    """The records of an SPDX document in its tag-value form, each a {tag: value} that begins
    with a PackageName or a LicenseID. A value between <text> and </text> may span lines."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    records = []
    pattern = re.compile(r"^([A-Za-z]+):[ \t]*(?:<text>(.*?)</text>|([^\n]*))", re.M | re.S)
    for tag, long_value, value in pattern.findall(text):
        if tag in ("PackageName", "LicenseID"):
            records.append({})
        if records:
            records[-1].setdefault(tag, long_value.strip("\n") if long_value else value)
    return records


# The kinds of package in Qt's document that hold code of others built into Qt (its SPDXID
# names the kind); "system-3rdparty" ones are the system's, which Tresomat does not carry.
THIRD_PARTY_KINDS = ("-qt-bundled-3rdparty-module-", "-qt-3rdparty-sources-",
                     "-3rdparty-library-")
# Code of others that Qt's build records and that Tresomat.exe does not carry: Qt Test's (only the
# test programs link it) and the CMake modules of Qt's build system (Platform).
NOT_IN_THE_PROGRAM = ("-Test-Attribution-", "-Platform-Attribution-")
NO_ASSERTION = ("", "NOASSERTION", "NONE", "unknown")


def is_carried(package):
    kind = package.get("SPDXID", "")
    return (any(k in kind for k in THIRD_PARTY_KINDS)
            and not any(k in kind for k in NOT_IN_THE_PROGRAM))


def readable_name(package):
    """The name Qt's attribution gives the code (its comment's "Name:"), else the package's."""
    match = re.search(r"^\s*Name: (.*)$", package.get("PackageComment", ""), re.M)
    return match.group(1).strip() if match else package["PackageName"]


def licence_of(package):
    for field in ("PackageLicenseConcluded", "PackageLicenseDeclared"):
        if package.get(field, "NOASSERTION") not in NO_ASSERTION:
            return package[field]
    return "NOASSERTION"


def recorded_licence_files(records):
    """{licence: [texts]} of the licence files that Qt's source names for each licence its
    attribution records give, for a licence with no text of its own in Qt's LICENSES folder."""
    from license_expression import get_spdx_licensing  # only the notices need it

    licensing = get_spdx_licensing()
    found = {}
    for folder, folders, files in os.walk(records):
        folders.sort()
        if "qt_attribution.json" not in files:
            continue
        with open(os.path.join(folder, "qt_attribution.json"), encoding="utf-8") as f:
            data = json.loads(f.read(), strict=False)  # some hold raw tabs and line breaks
        for entry in data if isinstance(data, list) else [data]:
            names = entry.get("LicenseFile") or entry.get("LicenseFiles") or []
            paths = [os.path.join(folder, n) for n in ([names] if isinstance(names, str) else names)]
            for licence in licensing.license_keys(entry.get("LicenseId") or "NONE"):
                for path in paths:
                    with open(path, encoding="utf-8", errors="replace") as f:
                        text = f.read().rstrip()
                    if text not in found.setdefault(licence, []):
                        found[licence].append(text)
    return found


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
    from license_expression import get_spdx_licensing  # only the notices need it

    licensing = get_spdx_licensing()
    records_of_sbom = spdx_records(sbom)
    extracted = {r["LicenseID"]: r["ExtractedText"] for r in records_of_sbom
                 if "LicenseID" in r and "ExtractedText" in r}
    # One notice for each different name, version, licence and copyright; every package that
    # the document records with them is named in it.
    notices = {}
    for package in filter(lambda r: "PackageName" in r and is_carried(r), records_of_sbom):
        version = package.get("PackageVersion", "")
        key = (readable_name(package), "" if version in NO_ASSERTION else version,
               licence_of(package), package.get("PackageCopyrightText", "NOASSERTION"))
        notices.setdefault(key, []).append(package)
    if not notices:
        sys.exit(f"{sbom} records no third-party code: not Qt's SPDX document?")
    # Qt's LICENSES folder goes along beside the notices, as licenses/Qt.
    shipped = {name[:-len(".txt")] for name in os.listdir(licenses) if name.endswith(".txt")}
    from_records = None

    out = ["Third-party code in Qt", "======================", "",
           "Tresomat.exe contains Qt's libraries and plugins (the qtbase module, see README.txt),",
           "and with them the following code of others, each under its own licence, as Qt's build",
           f"recorded it ({os.path.basename(sbom)}). The licence texts are in this folder, each",
           "under its SPDX identifier, or follow the notice where this folder has none.", ""]
    for (name, version, licence, copyright), packages in sorted(
            notices.items(), key=lambda item: [part.lower() for part in item[0]]):
        title = f"{name} {version}".strip()
        if licence == "NOASSERTION":
            sys.exit(f"{sbom}: {title}: no licence recorded")
        out += ["", title, "-" * len(title), ""]
        usage = re.search(r"^\s*Qt usage: (.*)$", packages[0].get("PackageComment", ""), re.M)
        if usage:
            out.append(usage.group(1).strip())
        out.append(f"Recorded as: {', '.join(p['PackageName'] for p in packages)}")
        out.append(f"Licence: {licence}")
        if copyright not in NO_ASSERTION:
            out += [""] + [line.rstrip() for line in copyright.split("\n")]
        for key in licensing.license_keys(licence):
            if key in shipped:
                continue
            if key in extracted:
                out += ["", f"{key}:", "", extracted[key].rstrip()]
                continue
            if from_records is None:
                from_records = recorded_licence_files(records)
            if not from_records.get(key):
                sys.exit(f"{sbom}: {title}: no licence text for {key}")
            out += ["", f"{key}:"]
            for text in from_records[key]:
                out += ["", text]
    return "\n".join(out).rstrip() + "\n"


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
    """mingw-w64's copyright file (Debian's machine-readable format): the project's own licence
    and every stanza of the parts that a program links in, the CRT and winpthreads (not the
    headers, tools and tests), then once each the texts of the licences they name but do not
    spell out."""
    from debian.copyright import Copyright  # only the runtime's notices need it

    with open(path, encoding="utf-8") as f:
        copyright = Copyright(f, strict=False)
    linked = ("mingw-w64-crt/", "mingw-w64-libraries/winpthreads/")
    left_out = ("/tests_pthread/", "/build-aux/")
    stanzas = [stanza for stanza in copyright.all_files_paragraphs()
               if stanza.files == ("*",) or any(
                   p.startswith(linked) and not any(x in p for x in left_out)
                   for p in stanza.files)]
    named = []
    for stanza in stanzas:
        if not stanza.license.text:
            for name in re.split(r"\s+(?:and|or)\s+", stanza.license.synopsis):
                name = re.sub(r"\s+with\s+.*$", "", name).strip()
                if name not in named:
                    named.append(name)
    texts = {p.license.synopsis: p for p in copyright.all_license_paragraphs()}
    return "\n\n".join(stanza.dump().rstrip() for stanza in
                       stanzas + [texts[name] for name in named if name in texts])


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
