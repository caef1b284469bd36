"""quorvel.exe as scripts/build-windows.sh makes it: one self-contained
Windows GUI program. Its imports are system DLLs only (no libstdc++, libgcc,
winpthread or toolkit beside it), and its manifest declares it DPI aware and
asks for no Common Controls 6 (the classic look). The download beside it:
the zip's files and SHA256SUMS. QUORVEL_WINDOWS_EXE names
another executable to check. Prints the stripped size (a figure, not a
limit)."""

import hashlib
import os
import re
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

    def test_is_a_windows_gui_program(self):
        self.assertRegex(self.headers, r"Subsystem\s+00000002\s+\(Windows GUI\)")

    def test_manifest_is_dpi_aware_and_keeps_the_classic_controls(self):
        manifest = re.search(rb"<assembly.*?</assembly>", self.image, re.S)
        self.assertIsNotNone(manifest, "no manifest in the resources")
        text = manifest.group(0).decode("utf-8")
        self.assertRegex(text, r"<dpiAware[^>]*>\s*true\s*</dpiAware>")
        self.assertNotIn("Microsoft.Windows.Common-Controls", text)
        self.assertIn('level="asInvoker"', text)

    def test_carries_its_icon(self):
        # MAINICON as a named icon group: the name is stored in UTF-16.
        self.assertTrue("MAINICON".encode("utf-16-le") in self.image, "no MAINICON resource")

    def test_version_resource_holds_the_project_version(self):
        version = project_version()
        # VS_VERSIONINFO's strings are UTF-16; the fixed part holds the
        # same numbers as two 32-bit words (major.minor, patch.0).
        self.assertIn(version.encode("utf-16-le"), self.image)
        major, minor, patch = (int(n) for n in version.split("."))
        fixed = (minor | major << 16).to_bytes(4, "little") + (patch << 16).to_bytes(4, "little")
        self.assertIn(b"\xbd\x04\xef\xfe" + b"\x00\x00\x01\x00" + fixed, self.image)


def project_version() -> str:
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        return re.search(r"project\(Quorvel VERSION (\d+\.\d+\.\d+)", f.read()).group(1)


class DownloadTest(unittest.TestCase):
    """The zip a technician downloads: quorvel.exe as built, a README, the
    licence; and SHA256SUMS beside it, naming every zip with its checksum."""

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


if __name__ == "__main__":
    if not os.path.exists(EXE):
        print(f"SKIPPED: {EXE} is not built (scripts/build-windows.sh)", file=sys.stderr)
        sys.exit(SKIP_RC)
    print(f"{EXE}: {os.path.getsize(EXE)} bytes", file=sys.stderr)
    unittest.main(verbosity=2)
