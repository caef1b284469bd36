"""cmake --install into a scratch root: the executable, the desktop entry and
the icon land in the usual places, and the entry names what it should; the
COM number helper, its udev rule and its man page land where the rule and
the man page say."""

import configparser
import os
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
            icons = [os.path.join(usr, "share", "pixmaps", e["Icon"] + ".xpm"),
                     os.path.join(usr, "share", "icons", "hicolor", "32x32", "apps",
                                  e["Icon"] + ".png")]
            for icon in icons:
                with self.subTest(icon=icon):
                    self.assertGreater(os.path.getsize(icon), 0)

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


if __name__ == "__main__":
    BUILD = sys.argv.pop(1)
    unittest.main()
