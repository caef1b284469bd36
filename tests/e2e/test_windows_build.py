"""quorvel.exe as scripts/build-windows.sh makes it: one self-contained
Windows GUI program. Its imports are system DLLs only (no libstdc++, libgcc,
winpthread or toolkit beside it), and not those it loads when first needed
(comctl32, ole32, oleacc), its PE header says subsystem and OS 6.0,
its manifest declares it DPI aware and asks for no Common Controls 6 (the
classic look), MAINICON holds the five sizes Windows asks for (256 as PNG)
and the version resource names the version, the company and the copyright.
The download beside it: the zip's files and SHA256SUMS. QUORVEL_WINDOWS_EXE
names another executable to check. Prints the stripped size (a figure, not
a limit)."""

import hashlib
import os
import re
import struct
import subprocess
import sys
import unittest
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXE = os.environ.get("QUORVEL_WINDOWS_EXE", os.path.join(ROOT, "build-windows", "quorvel.exe"))
OBJDUMP = "x86_64-w64-mingw32-objdump"
SKIP_RC = 77

# DLLs every Windows installation has in its system folder.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "advapi32.dll", "winmm.dll",
               "msvcrt.dll", "shell32.dll", "psapi.dll", "ntdll.dll"}
# System DLLs that only some of the program needs, loaded at run time when
# first used (comctl32 for the report dialog's tab control and ole32 for the
# accessibility annotations, by their path in the system folder; oleacc by
# COM): imported, each would be loaded at every start.
LOADED_WHEN_NEEDED = {"comctl32.dll", "ole32.dll", "oleacc.dll"}


class WindowsBuildTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.headers = subprocess.run([OBJDUMP, "-p", EXE], capture_output=True, text=True, check=True).stdout
        with open(EXE, "rb") as f:
            cls.image = f.read()

    def test_imports_only_system_dlls(self):
        imported = {name.lower() for name in re.findall(r"DLL Name: (\S+)", self.headers)}
        self.assertEqual(imported - SYSTEM_DLLS, set(), "imports a DLL that Windows does not ship")
        self.assertTrue({"user32.dll", "gdi32.dll"} <= imported, f"no native windows: {sorted(imported)}")

    def test_does_not_import_what_it_loads_when_needed(self):
        imported = {name.lower() for name in re.findall(r"DLL Name: (\S+)", self.headers)}
        self.assertEqual(imported & LOADED_WHEN_NEEDED, set(), "imported, so loaded at every start")

    def test_is_a_windows_gui_program(self):
        self.assertRegex(self.headers, r"Subsystem\s+00000002\s+\(Windows GUI\)")

    def test_pe_header_says_subsystem_and_os_6_0(self):
        # MinGW's default is 5.2; 6.0 makes it a program of Vista and later.
        for field, value in (("MajorSubsystemVersion", 6), ("MinorSubsystemVersion", 0),
                             ("MajorOSystemVersion", 6), ("MinorOSystemVersion", 0)):
            found = re.search(rf"^{field}\s+(\d+)$", self.headers, re.M)
            self.assertIsNotNone(found, f"objdump -p shows no {field}")
            self.assertEqual(int(found.group(1)), value, field)

    def test_manifest_is_dpi_aware_and_keeps_the_classic_controls(self):
        manifest = re.search(rb"<assembly.*?</assembly>", self.image, re.S)
        self.assertIsNotNone(manifest, "no manifest in the resources")
        text = manifest.group(0).decode("utf-8")
        self.assertRegex(text, r"<dpiAware[^>]*>\s*true\s*</dpiAware>")
        self.assertNotIn("Microsoft.Windows.Common-Controls", text)
        self.assertIn('level="asInvoker"', text)

    def test_carries_its_icon_at_every_size_windows_asks_for(self):
        resources = Resources(self.image)
        group = resources.get(RT_GROUP_ICON, "MAINICON")
        self.assertIsNotNone(group, "no MAINICON icon group")
        reserved, kind, count = struct.unpack_from("<HHH", group)
        self.assertEqual((reserved, kind), (0, 1))
        sizes = {}
        for i in range(count):
            width, height, _, _, _, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            image = resources.get(RT_ICON, icon_id)
            self.assertIsNotNone(image, f"icon {icon_id} of MAINICON missing")
            self.assertEqual(len(image), size)
            side = width or 256
            self.assertEqual(width, height)
            self.assertEqual(bits, 32, f"{side} px is not 32-bit")
            if side == 256:
                self.assertEqual(image[:8], b"\x89PNG\r\n\x1a\n", "the 256 px image is not a PNG")
                self.assertEqual(struct.unpack_from(">II", image, 16), (256, 256))
            else:
                header_size, bmp_width, bmp_height = struct.unpack_from("<Iii", image)
                self.assertEqual((header_size, bmp_width, bmp_height), (40, side, 2 * side))
            sizes[side] = True
        self.assertEqual(sorted(sizes), [16, 24, 32, 48, 256])

    def test_version_resource_names_company_and_copyright(self):
        strings = version_strings(Resources(self.image).get(RT_VERSION, 1))
        holder = copyright_holder()
        self.assertEqual(strings.get("CompanyName"), holder)
        self.assertRegex(strings.get("LegalCopyright", ""), rf"^Copyright \(c\) \d{{4}} {re.escape(holder)}$")
        self.assertEqual(strings.get("ProductVersion"), project_version())
        self.assertEqual(strings.get("OriginalFilename"), "quorvel.exe")

    def test_version_resource_holds_the_project_version(self):
        version = project_version()
        # VS_VERSIONINFO's strings are UTF-16; the fixed part holds the
        # same numbers as two 32-bit words (major.minor, patch.0).
        self.assertIn(version.encode("utf-16-le"), self.image)
        major, minor, patch = (int(n) for n in version.split("."))
        fixed = (minor | major << 16).to_bytes(4, "little") + (patch << 16).to_bytes(4, "little")
        self.assertIn(b"\xbd\x04\xef\xfe" + b"\x00\x00\x01\x00" + fixed, self.image)


RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16


class Resources:
    """The resource tree of a PE image: type, then name or id, then the
    first language's data."""

    def __init__(self, image: bytes):
        self.image = image
        pe = struct.unpack_from("<I", image, 0x3C)[0]
        sections, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
        optional = pe + 24
        magic = struct.unpack_from("<H", image, optional)[0]
        directories = optional + (112 if magic == 0x20B else 96)
        self.rva = struct.unpack_from("<I", image, directories + 2 * 8)[0]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            size, address, raw_size, raw = struct.unpack_from("<IIII", image, table + 40 * i + 8)
            self.sections.append((address, max(size, raw_size), raw))

    def offset(self, rva: int) -> int:
        for address, size, raw in self.sections:
            if address <= rva < address + size:
                return raw + rva - address
        raise ValueError(f"RVA {rva:#x} in no section")

    def entries(self, directory: int):
        base = self.offset(self.rva)
        named, numbered = struct.unpack_from("<12xHH", self.image, base + directory)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", self.image, base + directory + 16 + 8 * i)
            if name & 0x80000000:
                at = base + (name & 0x7FFFFFFF)
                length = struct.unpack_from("<H", self.image, at)[0]
                name = self.image[at + 2:at + 2 + 2 * length].decode("utf-16-le")
            yield name, target

    def get(self, kind: int, name):
        for type_id, types in self.entries(0):
            if type_id != kind:
                continue
            for entry_name, languages in self.entries(types & 0x7FFFFFFF):
                if entry_name != name:
                    continue
                for _, leaf in self.entries(languages & 0x7FFFFFFF):
                    rva, size = struct.unpack_from("<II", self.image, self.offset(self.rva) + leaf)
                    at = self.offset(rva)
                    return self.image[at:at + size]
        return None


def version_strings(block: bytes) -> dict:
    """The StringFileInfo values of a VS_VERSIONINFO block."""
    strings = {}

    def walk(at: int, end: int, depth: int):
        while at + 6 <= end:
            length, value_length, kind = struct.unpack_from("<HHH", block, at)
            if length == 0:
                break
            key_end = block.index(b"\0\0", at + 6)
            while (key_end - at - 6) % 2:
                key_end = block.index(b"\0\0", key_end + 1)
            key = block[at + 6:key_end].decode("utf-16-le")
            value_at = (key_end + 2 + 3) & ~3
            if depth == 3 and kind == 1:
                text = block[value_at:value_at + 2 * value_length].decode("utf-16-le")
                strings[key] = text.rstrip("\0")
            else:
                children = value_at + (value_length if kind == 0 else 2 * value_length)
                walk((children + 3) & ~3, at + length, depth + 1)
            at = (at + length + 3) & ~3

    walk(0, len(block), 0)
    return strings


def copyright_holder() -> str:
    """The holder the LICENSE names, where the tree has one."""
    path = os.path.join(ROOT, "LICENSE")
    if os.path.exists(path):
        with open(path) as f:
            found = re.search(r"Copyright \(c\) \d{4}(?:-\d{4})? (.+)", f.read())
        if found:
            return found.group(1).strip()
    return "The Quorvel developers"


def project_version() -> str:
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        return re.search(r"project\(Quorvel VERSION (\d+\.\d+\.\d+)", f.read()).group(1)


class DownloadTest(unittest.TestCase):
    """The zip a technician downloads: quorvel.exe as built, a README, the
    licence; the debug zip: quorvel.exe.debug and the licence; and SHA256SUMS
    beside them, naming every zip with its checksum."""

    def zip_path(self, version):
        return os.path.join(os.path.dirname(EXE), f"quorvel-{version}-windows-x64.zip")

    def test_zip_holds_the_program_its_readme_and_licence(self):
        version = project_version()
        path = self.zip_path(version)
        self.assertTrue(os.path.exists(path), f"no {path}")
        with zipfile.ZipFile(path) as z:
            self.assertEqual(sorted(z.namelist()), ["LICENSE.txt", "README.txt", "quorvel.exe"])
            with open(EXE, "rb") as f:
                self.assertEqual(z.read("quorvel.exe"), f.read(), "the zip's quorvel.exe is not the one built")
            readme = z.read("README.txt").decode("ascii")
            licence = z.read("LICENSE.txt")
        self.assertNotIn("\n", readme.replace("\r\n", ""), "README.txt has a bare line end")
        for needed in (f"Quorvel {version} for Windows", "COM 1 to COM 8", "Device Manager",
                       "COM Port Number", "quorvel.elf", "whoever supplied the program",
                       "More info", "Run anyway", "SHA256SUMS", "certutil -hashfile", "Get-FileHash",
                       "null-modem", "LICENSE.txt"):
            self.assertIn(needed, readme)
        self.assertIsTheLicence(licence)

    def assertIsTheLicence(self, licence: bytes):
        with open(os.path.join(ROOT, "LICENSE"), "rb") as f:
            self.assertEqual(licence, f.read().replace(b"\n", b"\r\n"),
                             "LICENSE.txt is not the project's LICENSE with Windows line ends")

    def test_checksums_name_every_zip(self):
        folder = os.path.dirname(EXE)
        with open(os.path.join(folder, "SHA256SUMS"), encoding="ascii") as f:
            listed = dict(reversed(line.rstrip("\n").split("  ", 1)) for line in f)
        zips = sorted(n for n in os.listdir(folder)
                      if n.startswith(f"quorvel-{project_version()}-windows-x64") and n.endswith(".zip"))
        self.assertIn(os.path.basename(self.zip_path(project_version())), zips)
        self.assertEqual(sorted(listed), zips)
        for name in zips:
            with open(os.path.join(folder, name), "rb") as f:
                self.assertEqual(listed[name], hashlib.sha256(f.read()).hexdigest(), name)

    def test_debug_zip_holds_the_debug_file_with_the_programs_build_id_and_the_licence(self):
        version = project_version()
        path = os.path.join(os.path.dirname(EXE), f"quorvel-{version}-windows-x64-debug.zip")
        self.assertTrue(os.path.exists(path), f"no {path}")
        with zipfile.ZipFile(path) as z:
            self.assertEqual(sorted(z.namelist()), ["LICENSE.txt", "quorvel.exe.debug"])
            debug = z.read("quorvel.exe.debug")
            self.assertIsTheLicence(z.read("LICENSE.txt"))
        # The build id a crash report names (the CodeView record), in both.
        signature = re.search(r"format RSDS signature ([0-9a-f]{32})",
                              subprocess.run([OBJDUMP, "-p", EXE], capture_output=True, text=True,
                                             check=True).stdout)
        self.assertIsNotNone(signature, "quorvel.exe has no build id")
        raw = bytes.fromhex(signature.group(1))
        guid = raw[3::-1] + raw[5:3:-1] + raw[7:5:-1] + raw[8:]
        self.assertIn(b"RSDS" + guid, debug, "the debug file is not quorvel.exe's")
        self.assertIn(b".debug_info", debug)


if __name__ == "__main__":
    if not os.path.exists(EXE):
        print(f"SKIPPED: {EXE} is not built (scripts/build-windows.sh)", file=sys.stderr)
        sys.exit(SKIP_RC)
    print(f"{EXE}: {os.path.getsize(EXE)} bytes", file=sys.stderr)
    unittest.main(verbosity=2)
