"""quorvel.exe as scripts/build-windows.sh makes it: one self-contained
Windows GUI program. Its imports are system DLLs only (no libstdc++, libgcc,
winpthread or toolkit beside it), and its manifest declares it DPI aware and
asks for no Common Controls 6 (the classic look). QUORVEL_WINDOWS_EXE names
another executable to check. Prints the stripped size (a figure, not a
limit)."""

import os
import re
import subprocess
import sys
import unittest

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


if __name__ == "__main__":
    if not os.path.exists(EXE):
        print(f"SKIPPED: {EXE} is not built (scripts/build-windows.sh)", file=sys.stderr)
        sys.exit(SKIP_RC)
    print(f"{EXE}: {os.path.getsize(EXE)} bytes", file=sys.stderr)
    unittest.main(verbosity=2)
