#!/usr/bin/env python3
"""scripts/symbolize-crash.py on real reports of both systems, a table of
cases: an exception report and a fatal report each, with the debug
information in the binary the report names, in a folder, in a debug zip,
or nowhere (only exported symbols, or no file at all).

    LinuxReports    needs CRASHPROBE (the crash reporter's probe program);
                    makes its reports in a scratch folder (ctest runs it)
    WindowsReports  needs QUORVEL_WINDOWS_REPORTS (reports kept by the Wine
                    run of crashcore_win_tests.exe, scripts/test-wine.sh) and
                    QUORVEL_WINDOWS_REPORTER (that program, unstripped)
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "scripts", "symbolize-crash.py")


def symbolize(log, places=()):
    args = [sys.executable, SCRIPT]
    for place in places:
        args += ["--dir", place]
    r = subprocess.run(args + [log], capture_output=True, text=True, check=False)
    return r.returncode, r.stdout + r.stderr


def split_debug(binary, objcopy, strip, folder):
    """A stripped copy of `binary` and its debug file, as the builds make them."""
    name = os.path.basename(binary)
    stripped = os.path.join(folder, name)
    debug = os.path.join(folder, name + ".debug")
    shutil.copy(binary, stripped)
    subprocess.run([objcopy, "--only-keep-debug", stripped, debug], check=True)
    subprocess.run([strip, "--strip-all", stripped], check=True)
    subprocess.run([objcopy, "--add-gnu-debuglink=" + debug, stripped], check=True, cwd=folder)
    return stripped, debug


class Table:
    def run_cases(self, cases):
        for name, log, places, present, absent in cases:
            with self.subTest(name):
                code, out = symbolize(log, places)
                self.assertEqual(code, 0, out)
                self.assertIn("Call stack (symbolised):\n", out)
                for pattern in present:
                    self.assertRegex(out, pattern)
                for pattern in absent:
                    self.assertNotRegex(out, pattern)


@unittest.skipUnless(os.environ.get("CRASHPROBE"), "CRASHPROBE not set")
class LinuxReports(Table, unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="symbolize-")
        self.addCleanup(shutil.rmtree, self.dir)

    def reports(self, binary_folder):
        """An exception log and a fatal log of the probe copied there."""
        probe = os.path.join(binary_folder, "crashprobe")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        subprocess.run([probe, "headless", "1", "T"], env=env, capture_output=True, check=False)
        exception = os.path.join(self.dir, os.path.basename(binary_folder) + "-exception.elf")
        os.replace(os.path.join(binary_folder, "crashprobe.elf"), exception)
        subprocess.run([probe, "signal", "SEGV"], env=env, capture_output=True, check=False)
        fatal = os.path.join(self.dir, os.path.basename(binary_folder) + "-fatal.elf")
        os.replace(os.path.join(binary_folder, "crashprobe.elf"), fatal)
        return exception, fatal

    def test_table(self):
        whole = os.path.join(self.dir, "whole")
        os.mkdir(whole)
        shutil.copy(os.environ["CRASHPROBE"], os.path.join(whole, "crashprobe"))
        stripped = os.path.join(self.dir, "stripped")
        debug = os.path.join(self.dir, "debug")
        os.mkdir(stripped)
        os.mkdir(debug)
        _, debug_file = split_debug(os.environ["CRASHPROBE"], "objcopy", "strip", stripped)
        shutil.move(debug_file, os.path.join(debug, "crashprobe.debug"))
        debug_zip = os.path.join(self.dir, "debug.zip")
        with zipfile.ZipFile(debug_zip, "w") as z:
            z.write(os.path.join(debug, "crashprobe.debug"), "crashprobe.debug")
        w_exc, w_fatal = self.reports(whole)
        s_exc, s_fatal = self.reports(stripped)
        gone = os.path.join(self.dir, "gone")
        os.mkdir(gone)
        shutil.copy(os.path.join(stripped, "crashprobe"), gone)
        gone_exc, gone_fatal = self.reports(gone)
        os.remove(os.path.join(gone, "crashprobe"))
        named = r"main at \S*tests/crash/crashprobe\.cpp:\d+"
        guessed = r"\?\? \(nearest exported symbol: "
        cases = [
            ("exception, binary with debug info", w_exc, [], [named], [guessed]),
            ("fatal, binary with debug info", w_fatal, [], [named, r"__libc_start"], [guessed]),
            ("exception, stripped, debug folder", s_exc, [debug], [named], [guessed]),
            ("fatal, stripped, debug zip", s_fatal, [debug_zip], [named], [guessed, r"only exported"]),
            ("fatal, stripped only", s_fatal, [], [guessed, r"Note: \S*/crashprobe: only exported symbols"],
             [named]),
            ("exception, no file at all", gone_exc, [], [r"crashprobe: no file with build id [0-9a-f]{40}"],
             [named]),
            ("fatal, binary gone, debug folder", gone_fatal, [debug], [named], []),
        ]
        self.run_cases(cases)


@unittest.skipUnless(os.environ.get("QUORVEL_WINDOWS_REPORTS") and os.environ.get("QUORVEL_WINDOWS_REPORTER"),
                     "no Windows reports (scripts/test-wine.sh keeps them)")
class WindowsReports(Table, unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="symbolize-win-")
        self.addCleanup(shutil.rmtree, self.dir)

    def moved(self, log, name):
        """The report as from another machine: the program's path is gone."""
        with open(log, encoding="latin-1") as f:
            text = f.read()
        text = re.sub(r"Z:\\[^\n]*?crashcore_win_tests\.exe", r"C:\\Program Files\\Quorvel\\crashcore_win_tests.exe",
                      text)
        path = os.path.join(self.dir, name)
        with open(path, "w", encoding="latin-1") as f:
            f.write(text)
        return path

    def test_table(self):
        reports = os.environ["QUORVEL_WINDOWS_REPORTS"]
        fatal = os.path.join(reports, "windows-fatal.elf")
        exception = os.path.join(reports, "windows-exception.elf")
        stripped_folder = os.path.join(self.dir, "download")
        os.mkdir(stripped_folder)
        prefix = "x86_64-w64-mingw32-"
        _, debug_file = split_debug(os.environ["QUORVEL_WINDOWS_REPORTER"], prefix + "objcopy", prefix + "strip",
                                    stripped_folder)
        debug_zip = os.path.join(self.dir, "debug.zip")
        with zipfile.ZipFile(debug_zip, "w") as z:
            z.write(debug_file, os.path.basename(debug_file))
        debug_folder = os.path.join(self.dir, "debug")
        os.mkdir(debug_folder)
        shutil.move(debug_file, debug_folder)
        moved_fatal = self.moved(fatal, "moved-fatal.elf")
        moved_exception = self.moved(exception, "moved-exception.elf")
        fault = r"Fault at \S*core_win_test\.cpp:\d+"
        thrower = r"ThrowFromHere at \S*core_win_test\.cpp:\d+"
        cases = [
            ("fatal, the program where the report names it", fatal, [], [fault], []),
            ("exception, the program where the report names it", exception, [], [thrower], []),
            ("fatal, moved, debug zip", moved_fatal, [debug_zip], [fault], []),
            ("exception, moved, debug folder and download", moved_exception, [stripped_folder, debug_folder],
             [thrower], [r"only exported"]),
            ("fatal, moved, stripped download only", moved_fatal, [stripped_folder],
             [r"only exported symbols", r"\?\? \(C:\\Program Files\\Quorvel\\crashcore_win_tests\.exe\+0x"], [fault]),
            ("exception, moved, nothing", moved_exception, [], [r"no file with build id [0-9a-f]{32}"], [thrower]),
        ]
        self.run_cases(cases)


if __name__ == "__main__":
    unittest.main()
