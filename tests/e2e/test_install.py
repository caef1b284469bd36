"""cmake --install into a scratch root: the executable, the desktop entry,
the icons, the manual page and the metadata land in the usual places, the
entry names what it should, and the executable is stripped with its debug
information where a symboliser finds it by build id; the COM number helper,
its udev rule and its man page land where the rule and the man page say."""

import configparser
import os
import re
import subprocess
import sys
import tempfile
import unittest

BUILD = None


class InstallTest(unittest.TestCase):
    def test_install_puts_executable_desktop_entry_and_icon_in_place(self):
        with tempfile.TemporaryDirectory(prefix="quorvel-install-") as root:
            subprocess.run(["cmake", "--install", BUILD, "--prefix", "/usr"], check=True,
                           env=dict(os.environ, DESTDIR=root), capture_output=True)
            usr = os.path.join(root, "usr")
            self.assertTrue(os.access(os.path.join(usr, "bin", "quorvel"), os.X_OK))
            entry = configparser.ConfigParser(interpolation=None)
            entry.optionxform = str
            entry.read(os.path.join(usr, "share", "applications", "quorvel.desktop"))
            e = entry["Desktop Entry"]
            self.assertEqual(e["Type"], "Application")
            self.assertEqual(e["Name"], "Quorvel")
            self.assertEqual(e["Exec"], "quorvel")
            self.assertEqual(set(filter(None, e["Categories"].split(";"))),
                             {"Utility", "Engineering"})
            icons = [os.path.join(usr, "share", "pixmaps", e["Icon"] + ".xpm")]
            icons += [os.path.join(usr, "share", "icons", "hicolor", f"{n}x{n}", "apps",
                                   e["Icon"] + ".png") for n in (16, 32, 48, 64, 128)]
            for icon in icons:
                with self.subTest(icon=icon):
                    self.assertGreater(os.path.getsize(icon), 0)
            for doc in (os.path.join("share", "man", "man1", "quorvel.1.gz"),
                        os.path.join("share", "metainfo", "org.quorvel.Quorvel.metainfo.xml"),
                        os.path.join("share", "doc", "quorvel", "copyright")):
                with self.subTest(doc=doc):
                    self.assertGreater(os.path.getsize(os.path.join(usr, doc)), 0)

    def test_installed_executables_are_stripped_and_their_debug_info_found_by_build_id(self):
        with tempfile.TemporaryDirectory(prefix="quorvel-install-") as root:
            subprocess.run(["cmake", "--install", BUILD, "--prefix", "/usr"], check=True,
                           env=dict(os.environ, DESTDIR=root), capture_output=True)
            for exe in ("usr/bin/quorvel", "usr/libexec/quorvel/quorvel-com-number"):
                with self.subTest(exe=exe):
                    path = os.path.join(root, exe)
                    build_id = re.search(r"Build ID: ([0-9a-f]+)",
                                         readelf("-n", path)).group(1)
                    self.assertNotIn(".debug_info", readelf("-S", path))
                    debug = os.path.join(root, "usr", "lib", "debug", ".build-id", build_id[:2],
                                         build_id[2:] + ".debug")
                    self.assertIn(".debug_info", readelf("-S", debug))
                    self.assertIn(".debug_line", readelf("-S", debug))

    def test_install_puts_com_number_helper_rule_and_man_page_in_place(self):
        with tempfile.TemporaryDirectory(prefix="quorvel-install-") as root:
            subprocess.run(["cmake", "--install", BUILD, "--prefix", "/usr"], check=True,
                           env=dict(os.environ, DESTDIR=root), capture_output=True)
            helper = os.path.join(root, "usr/libexec/quorvel/quorvel-com-number")
            self.assertTrue(os.access(helper, os.X_OK))
            with open(os.path.join(root, "usr/lib/udev/rules.d/70-quorvel-com.rules")) as f:
                self.assertIn('PROGRAM="/usr/libexec/quorvel/quorvel-com-number --assign"', f.read())
            man = os.path.join(root, "usr/share/man/man8/quorvel-com-number.8.gz")
            text = subprocess.run(["gzip", "-dc", man], check=True, capture_output=True,
                                  text=True).stdout
            self.assertIn("--forget", text.replace("\\-", "-"))


def readelf(*args: str) -> str:
    return subprocess.run(["readelf", "-W", *args], check=True, capture_output=True,
                          text=True).stdout


if __name__ == "__main__":
    BUILD = sys.argv.pop(1)
    unittest.main()
