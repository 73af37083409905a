"""Checks the notices of Qt's third-party code that go with the Windows program, written from an
SPDX document of Qt's kind: every package of others' code the document records has its notice
with its own licence, none is lost to another of the same name, and every licence's text goes
along or the build stops.

Usage: check_notices.py (notices.py is found beside the packaging it belongs to)
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

NOTICES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging",
                       "windows", "notices.py")


def package(name, kind, licence, version="1.0", copyright="Copyright 2020 Someone", title=None):
    comment = f"<text>\n    Name: {title}\n    Qt usage: Used in Qt Core.\n</text>" if title else ""
    kind_id = f"SPDXRef-Package-qtbase-{kind}-{name.replace('_', '-')}"
    return "\n".join([
        f"PackageName: {name}", f"SPDXID: {kind_id}", f"PackageVersion: {version}",
        f"PackageLicenseConcluded: {licence}", "PackageLicenseDeclared: NOASSERTION",
        f"PackageCopyrightText: <text>{copyright}</text>", f"PackageComment: {comment}",
        f"Relationship: SPDXRef-Package-qtbase CONTAINS {kind_id}", "", ""])


BUNDLED, SOURCES, SYSTEM = "qt-bundled-3rdparty-module", "qt-3rdparty-sources", "qt-system-3rdparty"


class QtNotices(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.licenses = os.path.join(self.folder.name, "LICENSES")
        self.records = os.path.join(self.folder.name, "attribution")
        os.makedirs(self.licenses)
        os.makedirs(self.records)
        for name in ("MIT", "Zlib", "BSD-3-Clause"):
            with open(os.path.join(self.licenses, f"{name}.txt"), "w", encoding="utf-8") as f:
                f.write(f"The {name} licence.\n")

    def tearDown(self):
        self.folder.cleanup()

    def notices(self, *packages, licences=""):
        sbom = os.path.join(self.folder.name, "qtbase-6.8.2.spdx")
        with open(sbom, "w", encoding="utf-8") as f:
            f.write("SPDXVersion: SPDX-2.3\nSPDXID: SPDXRef-DOCUMENT\n\n")
            f.write(package("qtbase", "main", "LGPL-3.0-only"))
            f.write("".join(packages) + licences)
        output = os.path.join(self.folder.name, "third-party.txt")
        run = subprocess.run([sys.executable, NOTICES, "qt", sbom, self.licenses, self.records,
                              output], capture_output=True, text=True)
        if run.returncode:
            return None, run.stderr
        with open(output, encoding="utf-8") as f:
            return f.read(), run.stderr

    def notice(self, text, title):
        """The notice under a title, up to the next one."""
        start = text.index(f"\n{title}\n{'-' * len(title)}\n")
        end = text.find("\n\n\n", start + 1)
        return text[start:end if end > 0 else None]

    def test_same_name_under_another_licence_keeps_both(self):
        text, _ = self.notices(
            package("Gui_Attribution_zlib", SOURCES, "Zlib", title="zlib"),
            package("Core_Attribution_zlib", SOURCES, "MIT", title="zlib",
                    copyright="Copyright 2021 Someone Else"))
        self.assertEqual(text.count("\nzlib 1.0\n--------\n"), 2)
        self.assertIn("Licence: Zlib", text)
        self.assertIn("Licence: MIT", text)
        self.assertIn("Copyright 2021 Someone Else", text)

    def test_one_library_in_several_modules_is_one_notice_naming_each(self):
        text, _ = self.notices(
            package("BundledZLIB", BUNDLED, "Zlib", title="zlib"),
            package("ZlibPrivate", BUNDLED, "Zlib", title="zlib"))
        self.assertEqual(text.count("\nzlib 1.0\n"), 1)
        self.assertIn("Recorded as: BundledZLIB, ZlibPrivate", self.notice(text, "zlib 1.0"))

    def test_only_code_the_program_carries(self):
        text, _ = self.notices(
            package("BundledPcre2", BUNDLED, "BSD-3-Clause", title="PCRE2"),
            package("Test_Attribution_catch", SOURCES, "MIT", title="Catch2"),
            package("Platform_Attribution_kwin", SOURCES, "MIT", title="KWin modules"),
            package("WrapSystemZLIB", SYSTEM, "Zlib", title="system zlib"))
        self.assertIn("\nPCRE2 1.0\n", text)
        for name in ("Catch2", "KWin modules", "system zlib", "LGPL-3.0-only"):
            self.assertNotIn(name, text)

    def test_licence_texts_from_the_document_and_from_the_records(self):
        entry = {"Id": "scaling", "Name": "Smooth Scaling", "LicenseId": "BSD-2-Clause AND Imlib2",
                 "LicenseFile": "SCALING_LICENSE.txt"}
        painting = os.path.join(self.records, "src", "gui", "painting")
        os.makedirs(painting)
        with open(os.path.join(painting, "qt_attribution.json"), "w", encoding="utf-8") as f:
            json.dump([entry], f)
        with open(os.path.join(painting, "SCALING_LICENSE.txt"), "w", encoding="utf-8") as f:
            f.write("The scaling code's BSD and Imlib2 terms.\n")
        text, _ = self.notices(
            package("Gui_Attribution_scaling", SOURCES, "BSD-3-Clause AND Imlib2",
                    title="Smooth Scaling"),
            package("Core_Attribution_sha1", SOURCES, "LicenseRef-SHA1-Public-Domain",
                    title="SHA-1"),
            licences="LicenseID: LicenseRef-SHA1-Public-Domain\n"
                     "ExtractedText: <text>Public domain, by its author.</text>\n\n")
        self.assertIn("Imlib2:\n\nThe scaling code's BSD and Imlib2 terms.",
                      self.notice(text, "Smooth Scaling 1.0"))
        self.assertIn("LicenseRef-SHA1-Public-Domain:\n\nPublic domain, by its author.",
                      self.notice(text, "SHA-1 1.0"))
        # A licence whose text is in the folder that ships beside the notices is not repeated.
        self.assertNotIn("BSD-3-Clause:", text)

    def test_a_licence_without_its_text_stops_the_build(self):
        text, error = self.notices(
            package("Gui_Attribution_blend", SOURCES, "MIT AND Bitstream-Vera", title="Blend"))
        self.assertIsNone(text)
        self.assertIn("Blend 1.0: no licence text for Bitstream-Vera", error)

    def test_a_package_without_a_licence_stops_the_build(self):
        text, error = self.notices(package("Core_Attribution_md4", SOURCES, "NOASSERTION",
                                           title="MD4"))
        self.assertIsNone(text)
        self.assertIn("MD4 1.0: no licence recorded", error)


if __name__ == "__main__":
    unittest.main(verbosity=2)
