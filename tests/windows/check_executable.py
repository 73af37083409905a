"""Checks the Tresomat.exe that users get, the one in the zip, as Windows and its users see the
file: a 64-bit GUI program with the version record of CMakeLists.txt, field by field, the icon in
its two sizes, a manifest, the hardening that MinGW-w64 gives, and no DLL that Windows lacks. The
shipped file has no symbols; the build's own, whose code it carries unchanged, shows which of
Tresomat's functions the hardening reaches.

Usage: check_executable.py Tresomat-VERSION-win64.zip build/Tresomat.exe icon.ico FIELD=VALUE...
(TRESOMAT_WINE_FOLDER names the Wine prefix's folder, whose system32 stands for Windows' own
DLLs; TRESOMAT_OBJDUMP the MinGW objdump; TRESOMAT_BUILD_PATHS the folders of the building
machine, separated by ":", that nothing shipped may name)
"""

import os
import re
import struct
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile

import pefile

import wine

ZIP = BUILT = ICON = None
RECORD = {}

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
# A function that copies into a buffer of a size known when it is compiled: Qt's, which the
# toolchain file's flags reach as Tresomat's own code. It copies a font's name into the 32
# characters of Windows' LOGFONT, for every caption the window draws.
FORTIFIED_CALLER = "_ZN24QWindowsFontDatabaseBase16fontDefToLOGFONTERK8QFontDefRK7QString"


def resources(pe, kind):
    """{id: bytes} of the executable's resources of one kind, in their one language."""
    found = {}
    for type_entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if type_entry.id != kind:
            continue
        for name_entry in type_entry.directory.entries:
            for language in name_entry.directory.entries:
                data = language.data.struct
                found[name_entry.id] = pe.get_data(data.OffsetToData, data.Size)
    return found


def version_numbers(ms, ls):
    return f"{ms >> 16}.{ms & 0xffff}.{ls >> 16}.{ls & 0xffff}"


def disassembly(function):
    """The build's executable's code of one function, as objdump shows it."""
    return subprocess.run(
        [os.environ["TRESOMAT_OBJDUMP"], "-d", "--no-show-raw-insn",
         f"--disassemble={function}", BUILT],
        capture_output=True, text=True, check=True).stdout


class Executable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with zipfile.ZipFile(ZIP) as archive:
            names = [name for name in archive.namelist() if name.endswith("/Tresomat.exe")]
            if len(names) != 1:
                raise AssertionError(f"{ZIP} holds {len(names)} Tresomat.exe")
            cls.pe = pefile.PE(data=archive.read(names[0]))
        cls.built = pefile.PE(BUILT)

    def test_shipped_is_the_build_without_symbols(self):
        """The zip's program carries the build's code and data byte for byte, so what the
        build's symbols show of its code holds for it; it has no symbols of its own, and no
        link time in its header, like the build's (two builds give the same file)."""
        def sections(pe):
            return {section.Name.rstrip(b"\0").decode(): section.get_data()
                    for section in pe.sections if not section.Name.startswith(b"/")}
        shipped, built = sections(self.pe), sections(self.built)
        for name in (".text", ".rdata", ".data", ".rsrc"):
            with self.subTest(section=name):
                self.assertEqual(shipped[name], built[name])
        self.assertEqual(self.pe.FILE_HEADER.NumberOfSymbols, 0, "stripped")
        self.assertEqual(self.pe.FILE_HEADER.TimeDateStamp, 0)
        self.assertEqual(self.built.FILE_HEADER.TimeDateStamp, 0)

    def test_no_path_of_the_building_machine(self):
        """None of the building machine's folders, as a path of its own: the file prefix maps
        leave relative names ("./qt6-base-6.8.2+dfsg/src/...") in their place."""
        data = bytes(self.pe.__data__)
        for path in os.environ["TRESOMAT_BUILD_PATHS"].split(":"):
            for encoding in ("utf-8", "utf-16-le"):
                with self.subTest(path=path, encoding=encoding):
                    found = re.search(rb"(?<![\w.+-])" + re.escape(path.encode(encoding)), data)
                    self.assertIsNone(found and data[found.start():found.start() + 120],
                                      f"{path} named in the program")

    def test_64_bit_gui_program(self):
        self.assertEqual(self.pe.FILE_HEADER.Machine, 0x8664, "x86-64")
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem, 2, "a GUI program: no console")

    def test_version_record(self):
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual(version_numbers(fixed.FileVersionMS, fixed.FileVersionLS),
                         RECORD["FileVersionNumbers"])
        self.assertEqual(version_numbers(fixed.ProductVersionMS, fixed.ProductVersionLS),
                         RECORD["ProductVersionNumbers"])
        self.assertEqual(RECORD["FileType"], "application")
        self.assertEqual(fixed.FileType, 1, "VFT_APP")
        self.assertEqual(fixed.FileOS, 0x40004, "VOS_NT_WINDOWS32")

        language, code_page = int(RECORD["Language"], 0), int(RECORD["CodePage"], 0)
        tables, translations = [], []
        for info in self.pe.FileInfo[0]:
            if info.Key == b"StringFileInfo":
                tables += info.StringTable
            elif info.Key == b"VarFileInfo":
                for var in info.Var:
                    translations.append(var.entry[b"Translation"])
        self.assertEqual(translations, [f"0x{language:04x} 0x{code_page:04x}"])
        self.assertEqual([table.LangID for table in tables],
                         [f"{language:04X}{code_page:04X}".encode()])
        strings = {key.decode(): value.decode() for key, value in tables[0].entries.items()}
        expected = {key: value for key, value in RECORD.items()
                    if key not in ("FileVersionNumbers", "ProductVersionNumbers", "FileType",
                                   "Language", "CodePage")}
        self.assertEqual(strings, expected)

    def test_icon(self):
        """One icon group, the executable's icon: 16 and 32 pixels, 16 colours each, the images
        of icon.ico byte for byte."""
        groups = resources(self.pe, RT_GROUP_ICON)
        self.assertEqual(list(groups), [1])
        group = groups[1]
        _, kind, count = struct.unpack_from("<HHH", group)
        self.assertEqual((kind, count), (1, 2))
        images = resources(self.pe, RT_ICON)
        with open(ICON, "rb") as file:
            ico = file.read()
        sizes = []
        for index in range(count):
            width, height, colours, _, _, bits, size, icon_id = struct.unpack_from(
                "<BBBBHHIH", group, 6 + 14 * index)
            sizes.append((width, height, colours, bits))
            _, _, _, _, _, _, ico_size, ico_offset = struct.unpack_from("<BBBBHHII", ico,
                                                                        6 + 16 * index)
            self.assertEqual(images[icon_id], ico[ico_offset:ico_offset + ico_size])
        self.assertEqual(sorted(sizes), [(16, 16, 16, 4), (32, 32, 16, 4)])

    def test_manifest(self):
        manifests = resources(self.pe, RT_MANIFEST)
        self.assertEqual(list(manifests), [1], "the program's own manifest")
        root = ElementTree.fromstring(manifests[1])
        found = {element.tag.split("}")[1]: element for element in root.iter()}
        self.assertEqual(found["requestedExecutionLevel"].get("level"), "asInvoker")
        self.assertEqual(found["dpiAwareness"].text, "PerMonitorV2")
        self.assertEqual(found["dpiAware"].text, "true/pm")
        controls = [e for e in root.iter() if e.tag.endswith("assemblyIdentity")
                    and e.get("name") == "Microsoft.Windows.Common-Controls"]
        self.assertEqual([e.get("version") for e in controls], ["6.0.0.0"])
        self.assertEqual(found["supportedOS"].get("Id"), "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
                         "Windows 10 and 11")

    def test_hardening(self):
        characteristics = self.pe.OPTIONAL_HEADER.DllCharacteristics
        self.assertTrue(characteristics & 0x0040, "ASLR: DYNAMIC_BASE")
        self.assertTrue(characteristics & 0x0020, "ASLR with 64-bit addresses: HIGH_ENTROPY_VA")
        self.assertTrue(characteristics & 0x0100, "DEP: NX_COMPAT")
        relocations = self.pe.OPTIONAL_HEADER.DATA_DIRECTORY[5]
        self.assertGreater(relocations.Size, 0, "relocations, without which ASLR cannot move it")
        # The stack protector: a function of Tresomat's with a buffer on its stack checks it.
        function = "_Z12numberToTextdRK7QLocale"
        code = disassembly(function)
        self.assertIn(f"<{function}>:", code)
        self.assertIn("__stack_chk_fail", code)

    def test_fortified_functions(self):
        """_FORTIFY_SOURCE: a copy into a buffer of known size goes through MinGW-w64's checked
        function, which ends the program where the copy would run past the buffer."""
        function = FORTIFIED_CALLER
        code = disassembly(function)
        self.assertIn(f"<{function}>:", code)
        self.assertIn("__memcpy_chk", code)

    def test_imports_are_windows_own(self):
        """Every DLL it loads is one that Windows has (here: Wine's system32, which mirrors it),
        so it runs from its folder with nothing installed; none of MinGW's runtime DLLs."""
        system32 = {name.lower() for name in os.listdir(wine.drive_c("windows", "system32"))}
        # API sets (api-ms-win-...) are names that the Windows loader itself resolves, from
        # Windows 8 on; no file carries them.
        imports = [entry.dll.decode().lower() for entry in self.pe.DIRECTORY_ENTRY_IMPORT]
        self.assertIn("kernel32.dll", imports)
        for dll in imports:
            with self.subTest(dll=dll):
                self.assertFalse(dll.startswith(("libgcc", "libstdc++", "libwinpthread", "qt6")))
                self.assertTrue(dll.startswith("api-ms-win-") or dll in system32,
                                f"{dll} is not one of Windows' own DLLs")


if __name__ == "__main__":
    ZIP, BUILT, ICON = sys.argv[1:4]
    RECORD = dict(field.split("=", 1) for field in sys.argv[4:])
    del sys.argv[1:]
    unittest.main(verbosity=2)
