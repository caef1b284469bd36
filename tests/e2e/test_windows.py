"""Every window of the real program on screen, measured against its layout
table, and photographed. Set QUORVEL_E2E_SCREENSHOTS to a folder to keep the
pictures there (as e2e-<window>.png).

QUORVEL_E2E_TARGET=wine measures quorvel.exe under Wine instead (see
test_day.py): there Wine draws the frames, so an X window is the whole
window and the client area is found inside it."""

import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness"))
import layout as L  # noqa: E402
import quorvel_e2e as e2e  # noqa: E402
from quorvel_app import Quorvel  # noqa: E402
import quorvel_wine as qw  # noqa: E402

EXE = None
SCREEN = (1280, 1024)
WINE = os.environ.get("QUORVEL_E2E_TARGET") == "wine"


class WindowsTest(unittest.TestCase):
    def setUp(self):
        present = range(1, 8)  # COM 8 absent, for the report dialog
        if WINE:
            self.session = qw.WineSession(qw.prefix_path(type(self).__name__), present=present)
            self.addCleanup(self.session.close)
            self.app = Quorvel(self.session, EXE, program=self.session.wine_program(EXE), wine=True)
        else:
            self.session = e2e.Session(present=present)
            self.addCleanup(self.session.close)
            self.app = Quorvel(self.session, EXE)
        self.display = self.session.display

    def shoot(self, wid, name):
        # Taken once the window is painted and has stopped moving.
        path = os.path.join(self.session.tmp, f"e2e-{name}.png")
        self.display.screenshot(wid, path, with_frame=not WINE)
        keep = os.environ.get("QUORVEL_E2E_SCREENSHOTS")
        if keep:
            os.makedirs(keep, exist_ok=True)
            shutil.copy(path, keep)

    def outer(self, wid):
        x, y, w, h = self.display.geometry(wid)
        left, right, top, bottom = self.display.frame_extents(wid)
        return (x - left, y - top, w + left + right, h + top + bottom)

    def client(self, wid, menu=False, framed=True):
        return self.app.client_size(wid, menu, framed)

    def assertCentred(self, wid):
        # Within a pixel (an odd pixel of the free space goes to one side):
        # the window is placed with the frame the manager said it would add.
        x, y, w, h = self.outer(wid)
        self.assertLessEqual(abs((x + w / 2) - SCREEN[0] / 2), 1, "not centred across")
        self.assertLessEqual(abs((y + h / 2) - SCREEN[1] / 2), 1, "not centred down")

    def open(self, keys, title, wid=None):
        if wid is None:
            self.app.menu(*keys)
        else:
            self.app.menu_keys(wid, *keys)
        return self.app.wait_window(title)

    def close(self, wid, title):
        self.app.close(wid)
        self.assertTrue(self.display.wait_closed(wid), f"{title} did not close by its close box")

    def test_main_window_and_its_wait_window(self):
        main = self.app.main
        self.shoot(main, "main")
        x, y, w, h = self.outer(main)
        self.assertEqual((w, h), L.MAIN_OUTER)
        self.assertEqual((x, y), L.MAIN_PLACE)
        self.app.click("Button3")  # trigger off: one frame, one pacing wait
        wait = self.app.wait_window(L.WAIT_TITLE, timeout=2)
        self.assertEqual(self.display.frame_extents(wait), (0, 0, 0, 0), "wait window has a frame")
        self.assertEqual(self.client(wait, framed=False), L.WAIT_CLIENT)
        self.assertCentred(wait)
        self.shoot(wait, "wait")
        self.assertTrue(self.display.wait_gone(L.WAIT_TITLE, timeout=4))

    def test_dialogs_and_help_windows(self):
        cases = [
            # (picture, keys from the main window, title, client size or None, outer or None)
            ("comsetup", ("alt+s", "c"), L.COMSETUP_TITLE, L.COMSETUP_CLIENT, None),
            ("help", ("alt+h",), L.HELP_TITLE, L.HELP_CLIENT, None),
            ("alarms", ("alt+s", "a"), L.ALARMS_TITLE, None, L.ALARMS_OUTER),
        ]
        for name, keys, title, client, outer in cases:
            with self.subTest(name):
                wid = self.open(keys, title)
                try:
                    self.shoot(wid, name)
                    if client:
                        self.assertEqual(self.client(wid), client)
                    if outer:
                        self.assertEqual(self.outer(wid)[2:], outer)
                    self.assertCentred(wid)
                    if name == "alarms":
                        self.check_alarm_help(wid)
                finally:
                    self.close(wid, title)

    def check_alarm_help(self, alarms):
        wid = self.open(("alt+h",), L.ALARMHELP_TITLE, alarms)
        try:
            self.shoot(wid, "alarmhelp")
            self.assertEqual(self.client(wid), L.ALARMHELP_CLIENT)
            self.assertCentred(wid)
        finally:
            self.close(wid, L.ALARMHELP_TITLE)

    def test_report_dialog(self):
        self.app.set_port(8)
        self.app.click("Send")
        dlg = self.app.report_dialog()
        self.shoot(dlg, "report")
        self.display.key("Return")
        self.assertTrue(self.display.wait_closed(dlg))


if __name__ == "__main__":
    EXE = qw.program_under_test()
    unittest.main()
