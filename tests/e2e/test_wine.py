"""quorvel.exe, the Windows program, under Wine: every window on screen with
Windows' own frames (drawn by Wine), measured and photographed, and the
frames a click and the keyboard send, read at the pseudo-terminal that Wine
maps to COM1.

Runs inside the harness's private namespace (quorvel_wine.py). The program
is QUORVEL_WINDOWS_EXE (default build-windows/quorvel.exe), the Wine prefix
QUORVEL_WINE_PREFIX (default: under the scratch folder, made on first use). Set QUORVEL_E2E_SCREENSHOTS to a folder to keep the pictures there (as
wine-<window>.png)."""

import os
import re
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(HERE, "harness"))
import layout as L  # noqa: E402
import quorvel_e2e as e2e  # noqa: E402
import quorvel_wine as qw  # noqa: E402
from quorvel_app import Quorvel  # noqa: E402

EXE = os.environ.get("QUORVEL_WINDOWS_EXE", os.path.join(ROOT, "build-windows", "quorvel.exe"))
SCREEN = (1280, 1024)
# The classic frames at 96 dpi as Windows (and Wine) draw them: a fixed
# dialog frame of 3 px and a caption of 18 + 1 px.
DIALOG_FRAME = (3 + 3, 3 + 19 + 3)


class WineCase(unittest.TestCase):
    """One run of quorvel.exe with its main window active."""

    PRESENT = range(1, e2e.PORT_COUNT + 1)  # the COM ports that exist
    ARGS = ()  # the program's command line
    DPI = 96

    def setUp(self):
        self.session = qw.WineSession(qw.prefix_path(type(self).__name__), present=self.PRESENT,
                                      dpi=self.DPI)
        self.addCleanup(self.session.close)
        self.display = self.session.display
        self.lines = self.session.lines
        # The main window found and made active, keyboard focus included.
        self.app = Quorvel(self.session, EXE, program=self.session.wine_program(EXE, self.ARGS), wine=True)
        self.program = self.app.program
        self.main = self.app.main

    # -- helpers ---------------------------------------------------------------

    def shoot(self, wid, name):
        # Wine may move a window a moment after resizing it (the detailed
        # report view is centred anew) and paints after mapping: the
        # picture is taken once the window stopped moving and is painted.
        path = os.path.join(self.session.tmp, f"wine-{name}.png")
        self.display.screenshot(wid, path, with_frame=False)
        keep = os.environ.get("QUORVEL_E2E_SCREENSHOTS")
        if keep:
            os.makedirs(keep, exist_ok=True)
            shutil.copy(path, keep)

    def size(self, wid):
        return self.display.geometry(wid)[2:]

    def client_point(self, wid, box, menu):
        """A control's centre in the X window, which holds Windows' whole
        window here: frame, caption, menu bar and client area."""
        frame = 4 if menu else 3  # sizeable or dialog frame
        caption = 19
        x, y = L.centre(box)
        return frame + x, frame + caption + (L.MENU_BAR_HEIGHT if menu else 0) + y

    def click(self, wid, box, menu=True):
        self.display.click(wid, *self.client_point(wid, box, menu))

    def open(self, wid, keys, title):
        # The item's letter goes in once the menu is on screen.
        self.app.menu_keys(wid, *keys)
        found = self.display.find(title, timeout=10)
        self.assertIsNotNone(found, f"{title} did not open with {keys}")
        # Windows has made it the active window; openbox gives a window that
        # is not a dialog the X focus only when asked (focus-stealing
        # prevention).
        self.display.activate(found, focus=True)
        return found

    def close(self, wid, title):
        self.display.key("alt+F4")
        self.assertTrue(self.display.wait_closed(wid), f"{title} did not close with Alt+F4")

    def assert_centred(self, wid):
        x, y, w, h = self.display.geometry(wid)
        self.assertEqual((x, y), ((SCREEN[0] - w) // 2, (SCREEN[1] - h) // 2), "not centred")

    def frames_on_com1(self, count, timeout=3.0):
        return [e2e.hexs(f) for f in self.lines.frames(1, count, timeout)]

    def logged(self, text, timeout=10.0):
        """How often text stands in the crash log beside the executable, once
        the log holds it at all (or timeout passed)."""
        path = self.program.path_beside(".elf")

        def count():
            if not os.path.exists(path):
                return 0
            with open(path, encoding="latin-1") as log:
                return log.read().count(text)
        return e2e.poll(count, timeout) or 0

    def choose_port(self, com):
        """Setup > Communications Setup, COM n, OK."""
        dlg = self.open(self.main, ("alt+s", "c"), L.COMSETUP_TITLE)
        x, y = L.radio_item(L.COMSETUP["RadioGroup1"], L.COMSETUP_RADIO_ITEMS["RadioGroup1"], com - 1)
        self.display.click(dlg, 3 + x, 3 + 19 + y)
        self.click(dlg, L.COMSETUP["BitBtn1"], menu=False)
        self.assertTrue(self.display.wait_closed(dlg), "Comport Setup did not close on OK")
        self.display.activate(self.main, focus=True)


class WineWindowsTest(WineCase):

    def test_main_window_sends_what_is_typed(self):
        main = self.main
        self.assertEqual(self.display.geometry(main), (*L.MAIN_PLACE, *L.MAIN_OUTER))
        self.shoot(main, "main")
        # A click on Send Minimum with "0" in the Minimum box.
        self.click(main, L.MAIN["Edit1"])
        self.display.type("0")
        self.click(main, L.MAIN["Send"])
        self.assertEqual(self.frames_on_com1(1), ["02 30 30 03"])
        # The keyboard: Tab to Send Minimum, Enter presses it; Escape does
        # nothing; Alt+X presses Send Maximum from the Minimum box.
        self.click(main, L.MAIN["Edit1"])
        self.display.key("Tab", "Return", "Escape")
        self.assertEqual(self.frames_on_com1(1), ["02 30 30 03"])
        self.display.key("shift+Tab")  # back in the Minimum box
        self.display.type("5")
        self.display.key("alt+x")
        self.assertEqual(self.frames_on_com1(1), ["02 37 03"])
        # Alt with a letter leaves no menu bar entered: typing goes on into
        # the box (which Tab had selected whole, so "5" stood alone).
        self.display.type("6")
        self.display.key("alt+m")
        self.assertEqual(self.frames_on_com1(1), ["02 30 35 36 03"])
        self.assertEqual(self.lines.quiet(1), b"", "a key sent more than it should")
        self.assertTrue(self.program.running())

    def test_wait_window(self):
        self.click(self.main, L.MAIN["Button3"])  # trigger off: one frame, one pacing wait
        wait = self.display.find(L.WAIT_TITLE, timeout=2)
        self.assertIsNotNone(wait, "the wait window did not show")
        self.assertEqual(tuple(self.size(wait)), L.WAIT_CLIENT, "the wait window has a frame")
        self.assert_centred(wait)
        self.shoot(wait, "wait")
        self.assertEqual(self.frames_on_com1(1), ["02 38 46 30 30 03"])
        self.assertTrue(self.display.wait_gone(L.WAIT_TITLE, timeout=4))

    def test_dialogs_and_help_windows(self):
        cases = [
            # (picture, keys from the main window, title, client size)
            ("comsetup", ("alt+s", "c"), L.COMSETUP_TITLE, L.COMSETUP_CLIENT),
            ("help", ("alt+h",), L.HELP_TITLE, L.HELP_CLIENT),
        ]
        for name, keys, title, client in cases:
            with self.subTest(window=name):
                wid = self.open(self.main, keys, title)
                self.assertEqual(tuple(self.size(wid)),
                                 (client[0] + DIALOG_FRAME[0], client[1] + DIALOG_FRAME[1]))
                self.assert_centred(wid)
                self.shoot(wid, name)
                self.close(wid, title)
        alarms = self.open(self.main, ("alt+s", "a"), L.ALARMS_TITLE)
        self.assertEqual(tuple(self.size(alarms)), L.ALARMS_OUTER)
        self.assert_centred(alarms)
        self.shoot(alarms, "alarms")
        alarmhelp = self.open(alarms, ("alt+h",), L.ALARMHELP_TITLE)
        self.assertEqual(tuple(self.size(alarmhelp)),
                         (L.ALARMHELP_CLIENT[0] + DIALOG_FRAME[0], L.ALARMHELP_CLIENT[1] + DIALOG_FRAME[1]))
        self.shoot(alarmhelp, "alarmhelp")
        self.close(alarmhelp, L.ALARMHELP_TITLE)
        self.assertTrue(self.display.wait_active(alarms), "Alarm Settings is not in front again")
        # Alarm 6, Above, then O (bare, no Alt) for OK; Send Alarm Value.
        for group, index in (("RadioGroup1", 5), ("RadioGroup2", 1)):
            x, y = L.radio_item(L.ALARMS[group], L.ALARMS_RADIO_ITEMS[group], index)
            self.display.click(alarms, 4 + x, 4 + 19 + L.MENU_BAR_HEIGHT + y)
        self.display.key("o")
        self.assertTrue(self.display.wait_closed(alarms), "O did not press OK")
        self.assertTrue(self.display.wait_active(self.main))
        self.click(self.main, L.MAIN["Button2"])
        self.assertEqual(self.frames_on_com1(1), ["02 36 31 03"])


def help_text(source, name):
    """The lines of a help text as the program's source holds them."""
    with open(os.path.join(ROOT, "src", "ui", source), encoding="utf-8") as f:
        code = f.read()
    body = re.search(r"::" + name + r" = \{(.*?)\n\};", code, re.S).group(1)
    lines = [bytes(m, "utf-8").decode("unicode_escape") for m in re.findall(r'"((?:[^"\\]|\\.)*)"', body)]
    assert len(lines) > 5, f"no help text {name} in {source}"
    return lines


class WineDpiTest(WineCase):
    """The display's dpi reaches Wine: LogPixels in the prefix's registry."""
    DPI = 144

    def test_logpixels_follow_the_display(self):
        self.assertEqual(self.session.prefix.logpixels(self.lines), [144, 144])
        self.assertEqual(self.display.xft_dpi(), 144)

    def test_the_shared_base_prefix_names_no_com_port(self):
        # Outside a namespace its links would name the machine's own
        # /dev/ttyS* (the console among them) as COM ports.
        base = self.session.prefix.base
        if base is None or not os.path.ismount(self.session.prefix.path):
            self.skipTest("a whole prefix, no shared base")
        folder = os.path.join(base, "dosdevices")
        self.assertEqual([n for n in os.listdir(folder) if n.lower().startswith("com")], [])


class WineHelpTextTest(WineCase):
    """The help windows' texts, copied out of their text boxes with the
    keyboard and read back from the clipboard: line for line as written."""

    def copy_out(self, wid, box):
        self.display.click(wid, 3 + L.centre(box)[0], 3 + 19 + L.centre(box)[1])
        self.display.key("ctrl+Home", "ctrl+shift+End", "ctrl+c")
        # Each box's text differs from the one before: wait for the change.
        def changed():
            got = self.display.run(["xclip", "-selection", "clipboard", "-o"], check=False).stdout
            return got if got != self.last_copy else None
        text = e2e.poll(changed, 5) or self.last_copy
        self.last_copy = text
        return text.replace("\r\n", "\n").split("\n")

    last_copy = ""

    def test_help_texts_read_back_exactly(self):
        help_window = self.open(self.main, ("alt+h",), L.HELP_TITLE)
        for memo, name in (("Memo1", "kPortSetupText"), ("Memo2", "kRecalibrationText")):
            with self.subTest(memo=memo):
                self.assertEqual(self.copy_out(help_window, HELP_MEMOS[memo]), help_text("helpdlg.cpp", name))
        self.close(help_window, L.HELP_TITLE)
        alarms = self.open(self.main, ("alt+s", "a"), L.ALARMS_TITLE)
        alarmhelp = self.open(alarms, ("alt+h",), L.ALARMHELP_TITLE)
        self.assertEqual(self.copy_out(alarmhelp, ALARMHELP_MEMO), help_text("alarmhelpdlg.cpp", "kText"))
        self.close(alarmhelp, L.ALARMHELP_TITLE)


# The help windows' text boxes (client-relative left, top, width, height).
HELP_MEMOS = {"Memo1": (32, 32, 697, 177), "Memo2": (32, 256, 697, 377)}
ALARMHELP_MEMO = (24, 16, 593, 569)


class WineMissingPortTest(WineCase):
    PRESENT = range(1, 8)  # no /dev/ttyS7: COM 8 does not exist
    ARGS = ("first", "two words")

    COMPACT = (560, 128)  # the report dialog's client sizes
    DETAILED = (680, 480)

    def report_dialog(self):
        box = self.display.find("quorvel - error", timeout=10)
        if box is None and os.environ.get("QUORVEL_E2E_SCREENSHOTS"):
            self.display.run(["import", "-window", "root", os.path.join(
                os.environ["QUORVEL_E2E_SCREENSHOTS"], "wine-no-report.png")], timeout=30)
        self.assertIsNotNone(box, "no report dialog:\n" + self.program.log())
        self.display.activate(box, focus=True)
        return box

    def client_size(self, wid):
        width, height = self.size(wid)
        return width - DIALOG_FRAME[0], height - DIALOG_FRAME[1]

    def wait_client_size(self, wid, expected, timeout=5.0):
        e2e.poll(lambda: self.client_size(wid) == expected, timeout)
        return self.client_size(wid)

    def test_report_dialog_details_back_and_forth_crash_log_and_the_program_goes_on(self):
        self.choose_port(8)
        self.click(self.main, L.MAIN["Edit1"])
        self.display.type("42")
        self.click(self.main, L.MAIN["Send"])
        box = self.report_dialog()
        self.assertEqual(self.client_size(box), self.COMPACT)
        self.shoot(box, "report")
        # A click on the main window while the dialog is open does nothing.
        self.click(self.main, L.MAIN["Send"])
        self.assertTrue(self.display.wait_active(box))
        # Details and back, more than once: alt+d is the button's mnemonic.
        for shown in (True, False, True):
            self.display.key("alt+d")
            self.assertEqual(self.wait_client_size(box, self.DETAILED if shown else self.COMPACT),
                             self.DETAILED if shown else self.COMPACT)
        self.shoot(box, "report-details")
        self.display.key("Escape")  # Escape acts as OK
        self.assertTrue(self.display.wait_closed(box), "the report dialog did not close on Escape")
        # The report goes to the log once the dialog has closed.
        # One report: the click refused while the dialog was open made none.
        self.assertEqual(self.logged("ie_BadId - Specified comport doesn't exist"), 1)
        self.assertTrue(self.program.running())
        self.choose_port(1)
        self.click(self.main, L.MAIN["Send"])
        self.assertEqual(self.frames_on_com1(1), ["02 30 34 32 03"])  # the box kept its value

    def test_report_goes_to_the_users_folder_where_the_programs_folder_cannot_be_written(self):
        # The program's folder read-only from now on (Program Files for an
        # ordinary user, a read-only share): a read-only bind in this namespace.
        folder = self.program.workdir
        subprocess.run(["mount", "--bind", "-o", "ro", folder, folder], check=True)
        self.addCleanup(subprocess.run, ["umount", folder], check=False)
        own = os.path.join(self.session.prefix.path, "drive_c", "users", os.environ.get("USER", "root"),
                           "AppData", "Local", "Quorvel", "quorvel.elf")
        if os.path.exists(own):
            os.remove(own)
        self.choose_port(8)
        self.click(self.main, L.MAIN["Send"])
        box = self.report_dialog()
        self.display.key("Return")
        self.assertTrue(self.display.wait_closed(box))
        # The writer makes the log (to lock it) before it writes the report:
        # waited for until the report is in it.

        def logged():
            if not os.path.exists(own):
                return ""
            with open(own, encoding="latin-1") as f:
                text = f.read()
            return text if "ie_BadId - Specified comport doesn't exist" in text and where.search(text) else ""
        where = re.compile(r"\nCrash log: C:\\users\\[^\\]+\\AppData\\Local\\Quorvel\\quorvel\.elf "
                           r"\(the folder of the program cannot be written\)\r?\n")
        text = e2e.poll(logged, 10)
        self.assertTrue(text, "no whole report in %LOCALAPPDATA%\\Quorvel\\quorvel.elf:\n" + self.program.log())
        self.assertFalse(os.path.exists(self.program.path_beside(".elf")))
        self.assertTrue(self.program.running())

    def test_restart_after_four_reports_keeps_the_copy_and_the_command_line(self):
        self.choose_port(8)
        self.click(self.main, L.MAIN["Edit1"])
        self.display.type("5")
        for report in range(1, 5):
            # The same button again and again (each click a press, also the
            # second of a quick pair).
            self.click(self.main, L.MAIN["Send"])
            box = self.report_dialog()
            if report < 4:
                self.display.key("Return")  # Enter acts as OK
                self.assertTrue(self.display.wait_closed(box))
                self.display.activate(self.main, focus=True)
        again_app = self.app.restart(keys=("alt+c", "alt+r"))  # tick the copy box, Restart
        again, pid = again_app.main, again_app.program.pid
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            argv = f.read().split(b"\0")
        self.assertIn(b"two words", argv)
        self.assertIn(b"first", argv)
        self.assertEqual(os.readlink(f"/proc/{pid}/cwd"), self.program.workdir)
        with open(self.program.path_beside(".elf"), encoding="latin-1") as f:
            self.assertEqual(f.read().count("ie_BadId - Specified comport doesn't exist"), 4)
        # The copy is on the clipboard with the old process gone.
        copied = self.display.run(["xclip", "-selection", "clipboard", "-o"], check=False).stdout
        self.assertIn("Specified comport doesn't exist", copied)
        # The new instance is the harness's child now (it reaps orphans):
        # the close box ends it with 0.
        # Wine draws the frame: the close box sits at the caption's right end.
        width, _ = self.size(again)
        self.display.activate(again, focus=True)
        self.display.click(again, width - 4 - 2 - 8, 4 + 9)
        self.assertEqual(again_app.program.wait(20), 0)



class WineCodePageTest(WineCase):
    """The frames carry the system code page's bytes: a typed value as ASCII
    on every page, a letter beyond ASCII as 1252's byte or, with UTF-8 as the
    system code page (QUORVEL_WINE_LOCALE=hi_IN.UTF-8: GetACP() 65001 under
    Wine), as its UTF-8 bytes. The letters come through the clipboard (Wine
    takes no typed keysym outside the keyboard's map), pasted with Ctrl+V."""

    LOCALE = qw.wine_locale()

    def offer_clipboard(self, text):
        """Holds `text` on the X clipboard (xclip in the foreground, ended by
        its process id) until the clipboard reads back as it."""
        clip = e2e.CHILDREN.add(subprocess.Popen(["xclip", "-selection", "clipboard", "-quiet", "-i"],
                                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                                 stderr=subprocess.DEVNULL, env=self.display.env))
        self.addCleanup(lambda: (clip.terminate(), clip.wait()))
        clip.stdin.write(text.encode("utf-8"))
        clip.stdin.close()
        e2e.wait_until(lambda: self.display.run(["xclip", "-selection", "clipboard", "-o"], check=False).stdout == text,
                       5.0, f"the clipboard holding {text!r}")

    def paste(self, edit, text):
        self.offer_clipboard(text)
        self.app.enter(edit, "")
        self.display.key("ctrl+v")

    def test_frames_carry_the_system_code_pages_bytes(self):
        utf8 = qw.ansi_code_page(self.LOCALE) == 65001
        self.app.enter("Edit2", "4000")
        self.app.click("Button1")
        self.assertEqual(self.frames_on_com1(1), ["02 37 34 30 30 30 03"])
        cases = [
            # (pasted into Minimum, the frame with 1252, with UTF-8)
            ("\u00c4", "02 30 c4 03", "02 30 c3 84 03"),
            ("\u20ac5", "02 30 80 35 03", "02 30 e2 82 ac 35 03"),
            ("a\u4e2d", "02 30 61 3f 03", "02 30 61 e4 b8 ad 03"),
        ]
        for pasted, western, unicode in cases:
            with self.subTest(pasted=pasted):
                self.paste("Edit1", pasted)
                self.app.click("Send")
                self.assertEqual(self.frames_on_com1(1), [unicode if utf8 else western])
        self.assertEqual(self.lines.quiet(1), b"", "a paste sent more than it should")


def scaled(pixels, dpi):
    """A 96-dpi figure at `dpi`, as the form layer rounds it (MulDiv)."""
    return (pixels * dpi + 48) // 96


class WineDpiWindowsTest(WineCase):
    """Every window at the prefix's LogPixels (DPI, 120 or 144): the sizes
    the tables give scaled by dpi/96 (an outer size for the main window and
    Alarm Settings, a client size inside Wine's frame for the others, a
    frame whose dialog border stays 3 px), each window photographed (wine-
    <window>-<dpi>.png; looked at: every control inside its window, no text
    cut). QUORVEL_E2E_DPI picks the dpi (default 144)."""

    DPI = int(os.environ.get("QUORVEL_E2E_DPI", "144"))
    PRESENT = range(1, 8)  # no /dev/ttyS7: COM 8 brings the report dialog

    def shoot_at_dpi(self, wid, name):
        self.shoot(wid, f"{name}-{self.DPI}")

    def test_report_dialog_scales_with_the_dpi(self):
        dpi = self.DPI
        # By the keyboard alone (the clicks' places are 96-dpi ones): COM 8,
        # then Send Minimum. Comport Setup, whose client size the tables
        # give, tells the height of Wine's dialog frame at this dpi.
        dlg = self.open(self.main, ("alt+s", "c"), L.COMSETUP_TITLE)
        frame_height = self.size(dlg)[1] - scaled(L.COMSETUP_CLIENT[1], dpi)
        self.display.key(*["Down"] * 7, "alt+o")
        self.assertTrue(self.display.wait_closed(dlg), "Comport Setup did not close on Alt+O")
        self.display.activate(self.main, focus=True)
        self.display.key("alt+m")
        box = self.display.find("quorvel - error", timeout=10)
        self.assertIsNotNone(box, "no report dialog:\n" + self.program.log())
        self.display.activate(box, focus=True)

        def client():
            w, h = self.size(box)
            return w - DIALOG_FRAME[0], h - frame_height

        def settled(expected):
            e2e.poll(lambda: client() == expected, 5)
            return client()

        compact = (scaled(WineMissingPortTest.COMPACT[0], dpi), scaled(WineMissingPortTest.COMPACT[1], dpi))
        detailed = (scaled(WineMissingPortTest.DETAILED[0], dpi), scaled(WineMissingPortTest.DETAILED[1], dpi))
        self.assertEqual(settled(compact), compact)
        self.shoot_at_dpi(box, "report")
        self.display.key("alt+d")
        self.assertEqual(settled(detailed), detailed)
        self.shoot_at_dpi(box, "report-details")
        self.display.key("Escape")
        self.assertTrue(self.display.wait_closed(box), "the report dialog did not close on Escape")
        self.assertTrue(self.program.running())

    def test_windows_scale_with_the_dpi(self):
        dpi = self.DPI
        self.assertEqual(tuple(self.size(self.main)), (scaled(L.MAIN_OUTER[0], dpi), scaled(L.MAIN_OUTER[1], dpi)))
        self.shoot_at_dpi(self.main, "main")
        frames = set()
        for name, keys, title, client in (("comsetup", ("alt+s", "c"), L.COMSETUP_TITLE, L.COMSETUP_CLIENT),
                                          ("help", ("alt+h",), L.HELP_TITLE, L.HELP_CLIENT)):
            with self.subTest(window=name):
                wid = self.open(self.main, keys, title)
                w, h = self.size(wid)
                frames.add((w - scaled(client[0], dpi), h - scaled(client[1], dpi)))
                self.shoot_at_dpi(wid, name)
                self.close(wid, title)
        alarms = self.open(self.main, ("alt+s", "a"), L.ALARMS_TITLE)
        self.assertEqual(tuple(self.size(alarms)), (scaled(L.ALARMS_OUTER[0], dpi), scaled(L.ALARMS_OUTER[1], dpi)))
        self.shoot_at_dpi(alarms, "alarms")
        alarmhelp = self.open(alarms, ("alt+h",), L.ALARMHELP_TITLE)
        w, h = self.size(alarmhelp)
        frames.add((w - scaled(L.ALARMHELP_CLIENT[0], dpi), h - scaled(L.ALARMHELP_CLIENT[1], dpi)))
        self.shoot_at_dpi(alarmhelp, "alarmhelp")
        self.close(alarmhelp, L.ALARMHELP_TITLE)
        self.assertEqual(len(frames), 1, f"the dialog frames differ: {frames}")
        frame_width, frame_height = frames.pop()
        self.assertEqual(frame_width, DIALOG_FRAME[0], "a dialog's side borders are not Wine's 3 px")
        self.assertGreaterEqual(frame_height, DIALOG_FRAME[1], "the caption is lower than at 96 dpi")
        self.close(alarms, L.ALARMS_TITLE)


def main():
    if not qw.wine_available():
        e2e.skip("Wine (wine64) is not installed")
    if not os.path.exists(EXE):
        e2e.skip(f"{EXE} is not built (scripts/build-windows.sh)")
    e2e.enter_private_namespace()
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)


if __name__ == "__main__":
    main()
