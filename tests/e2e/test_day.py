"""A technician's day with the real program: the built executable under Xvfb
and openbox, driven by clicks, typing and Alt letters, its frames read at the
pseudo-terminals that stand in for COM 1 to COM 8.

QUORVEL_E2E_TARGET=wine runs the same scenarios against quorvel.exe
(QUORVEL_WINDOWS_EXE) under Wine, with a Wine prefix of its own
(QUORVEL_WINE_PREFIX) whose COM 1..8 links to the namespace's /dev/ttyS0..7
are there only while a run lasts. The classes that test Linux alone (USB
adapters' COM numbers, the lock files of a held port) skip there."""

import glob
import os
import subprocess
import sys
import termios
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness"))
import layout as L  # noqa: E402
import quorvel_e2e as e2e  # noqa: E402
from quorvel_app import Quorvel  # noqa: E402
import quorvel_wine as qw  # noqa: E402

EXE = None
WINE = os.environ.get("QUORVEL_E2E_TARGET") == "wine"
PACING_MIN = 1.9  # a pacing wait lasts 1981..2035 ms; reading adds nothing


def frames(*hex_frames):
    return [bytes.fromhex(h) for h in hex_frames]


class DayTest(unittest.TestCase):
    PRESENT = range(1, 9)
    ADAPTERS: dict = {}
    GONE = ()
    LINUX_ONLY = False

    def setUp(self):
        if WINE:
            if self.LINUX_ONLY:
                self.skipTest("Linux only")
            self.session = qw.WineSession(qw.prefix_path(type(self).__name__), present=self.PRESENT)
            self.addCleanup(self.session.close)
            program = self.session.wine_program(EXE)
            self.app = Quorvel(self.session, EXE, program=program, wine=True)
        else:
            self.session = e2e.Session(present=self.PRESENT, adapters=self.ADAPTERS, gone=self.GONE)
            self.addCleanup(self.session.close)
            self.app = Quorvel(self.session, EXE)
        self.lines = self.session.lines
        self.display = self.session.display

    def assertFrames(self, com, expected, timeout=5.0):
        got = self.lines.frames(com, len(expected), timeout=timeout)
        self.assertEqual([e2e.hexs(f) for f in got], [e2e.hexs(f) for f in expected])

    def assertLogged(self, text, timeout=10.0):
        """The crash log comes to hold `text`. The reporter writes it after
        its dialog has closed, so it is waited for (bounded)."""
        log = self.app.program.path_beside(".elf")

        def content():
            if not os.path.exists(log):
                return ""
            with open(log, encoding="latin-1") as f:
                return f.read()
        e2e.wait_until(lambda: text in content(), timeout, f"{text!r} in the crash log {log}",
                       seen=lambda: repr(content()[-400:]))

    def assertSilent(self, com, quiet=0.5):
        self.assertEqual(e2e.hexs(self.lines.quiet(com, quiet)), "")

    def red_pixels(self, box):
        """How many clearly red pixels the main window shows in a client box."""
        gx, gy, _, _ = self.display.geometry(self.app.main)
        dx, dy = self.app.client_origin()
        left, top, w, h = box
        rgb = self.display.grab(gx + dx + left, gy + dy + top, w, h)
        return sum(1 for i in range(0, len(rgb) - 2, 3)
                   if rgb[i] > 160 and rgb[i + 1] < 90 and rgb[i + 2] < 90)


class RecalibrationTest(DayTest):
    def test_help_window_examples_go_out_as_typed(self):
        # Help's two examples: 0 and 4000 by clicks, 500 and 1000 by Alt letters.
        cases = [
            ("0", "4000", ("Send", "Button1"), ("02 30 30 03", "02 37 34 30 30 30 03")),
            ("500", "1000", ("alt+m", "alt+x"),
             ("02 30 35 30 30 03", "02 37 31 30 30 30 03")),
        ]
        for minimum, maximum, (send_min, send_max), expected in cases:
            with self.subTest(minimum=minimum, maximum=maximum):
                self.app.enter("Edit1", minimum)
                self.app.click(send_min) if send_min in L.MAIN else self.display.key(send_min)
                self.assertFrames(1, frames(expected[0]))
                self.app.enter("Edit2", maximum)
                self.app.click(send_max) if send_max in L.MAIN else self.display.key(send_max)
                self.assertFrames(1, frames(expected[1]))
        ispeed, ospeed, cflag = self.lines.line_settings(1)
        self.assertEqual((ispeed, ospeed), (termios.B1200, termios.B1200))
        self.assertEqual(cflag & (termios.CSIZE | termios.PARENB | termios.CSTOPB), termios.CS8)
        for com in range(2, 9):
            self.assertSilent(com, 0.05)

    def test_values_are_not_checked_and_boxes_take_eight_characters(self):
        self.app.enter("Edit1", " -1.5e")
        self.app.click("Send")
        self.assertFrames(1, [b"\x02" b"0" b" -1.5e" b"\x03"])
        self.app.enter("Edit1", "123456789")  # the ninth is refused once the box has changed
        self.app.click("Send")
        self.assertFrames(1, [b"\x02" b"0" b"12345678" b"\x03"])
        self.app.enter("Edit2", "")
        self.app.click("Button1")
        self.assertFrames(1, frames("02 37 03"))


class AlarmTest(DayTest):
    def test_alarm_help_examples(self):
        self.app.click("Button2")  # before any alarm settings: a reminder, nothing sent
        self.assertSilent(1)
        self.assertGreater(self.red_pixels(L.MAIN["Label2"]), 30, "no red reminder")
        # Example 1: alarm 1, below.
        self.app.set_alarm(1, above=False)
        self.app.click("Button2")
        self.assertFrames(1, frames("02 31 30 03"))
        # Example 2: alarm 1 below, then alarm 2 above.
        self.app.set_alarm(1, above=False)
        self.display.key("alt+a")
        self.assertFrames(1, frames("02 31 30 03"))
        self.app.set_alarm(2, above=True)
        self.app.click("Button2")
        self.assertFrames(1, frames("02 32 31 03"))


class ColorTest(DayTest):
    def test_full_color_programming_is_paced_and_shows_the_wait_window(self):
        self.app.prepare_colors(2, 1, True, "500", "1000")  # Green, set "2", enabled
        # The first frame may wait in the master unread while the click is
        # still being sent, so its pacing wait is measured from the click.
        arrivals = [time.monotonic()]
        self.app.click("Button3")
        for expected in ("02 38 47 31 31 03", "02 39 47 31 30 35 30 30 03",
                         "02 39 47 31 31 31 30 30 30 03"):
            self.assertFrames(1, frames(expected), timeout=4)
            if len(arrivals) == 1:
                self.assertIsNotNone(self.display.find(L.WAIT_TITLE, timeout=1), "no wait window")
            arrivals.append(time.monotonic())
        self.assertGreater(arrivals[2] - arrivals[0], PACING_MIN)
        self.assertGreater(arrivals[3] - arrivals[2], PACING_MIN)
        self.assertIsNotNone(self.display.find(L.WAIT_TITLE, timeout=0), "wait window gone early")
        self.assertTrue(self.display.wait_gone(L.WAIT_TITLE, timeout=3))
        self.assertGreater(time.monotonic() - arrivals[-1], PACING_MIN - 0.2)
        # Trigger off: one frame, the Low and High boxes not read.
        self.app.radio("RadioGroup1", 0)
        self.app.radio("RadioGroup2", 0)
        self.app.click("CheckBox1")
        self.app.click("Button3")
        self.assertFrames(1, frames("02 38 46 30 30 03"))
        self.app.wait_sequence_end()
        self.assertSilent(1)

    def test_port_change_to_com3_mid_sequence(self):
        self.app.prepare_colors(2, 1, True, "500", "1000")
        self.app.click("Button3")
        self.assertFrames(1, frames("02 38 47 31 31 03"))
        self.app.set_port(3)
        self.assertFrames(3, frames("02 39 47 31 30 35 30 30 03",
                                    "02 39 47 31 31 31 30 30 30 03"), timeout=8)
        self.app.wait_sequence_end()
        self.assertSilent(1)
        self.app.enter("Edit1", "7")
        self.app.click("Send")
        self.assertFrames(3, frames("02 30 37 03"))


class ExitTest(DayTest):
    def test_exit_during_a_sequence_sends_the_rest_then_ends_with_0(self):
        self.app.prepare_colors(1, 0, True, "1", "2")  # Yellow/Amber, set "1"
        self.app.click("Button3")
        self.assertFrames(1, frames("02 38 59 30 31 03"))
        self.app.menu("alt+f", "x")
        self.assertFrames(1, frames("02 39 59 30 30 31 03"), timeout=4)
        self.assertTrue(self.display.viewable(self.app.main), "main window gone mid-sequence")
        self.app.click("Send")  # still usable: the frame goes out between the sequence's
        self.assertFrames(1, frames("02 30 03", "02 39 59 30 31 32 03"), timeout=4)
        self.assertTrue(self.app.program.running(), "ended before the last pacing wait")
        self.assertEqual(self.app.program.wait(6), 0)

    def test_close_box_ends_with_0(self):
        self.app.close(self.app.main)
        self.assertEqual(self.app.program.wait(10), 0)


class MissingPortTest(DayTest):
    PRESENT = range(1, 8)  # no /dev/ttyS7: COM 8 does not exist

    def test_report_dialog_crash_log_and_the_program_goes_on(self):
        self.app.set_port(8)
        self.app.enter("Edit1", "42")
        self.app.click("Send")
        dlg = self.app.report_dialog()
        self.display.key("Return")  # Enter acts as OK
        self.assertTrue(self.display.wait_closed(dlg))
        self.assertLogged("ie_BadId - Specified comport doesn't exist")
        self.assertTrue(self.app.program.running())
        self.app.set_port(1)
        self.app.click("Send")
        self.assertFrames(1, frames("02 30 34 32 03"))  # the box kept its value

    def test_restart_after_four_reports_ends_with_1_and_starts_anew(self):
        self.app.set_port(8)
        self.app.fourth_report()
        again = self.app.restart()  # the fourth report offers "&Restart"
        pid = again.program.pid
        self.assertEqual(os.readlink(f"/proc/{pid}/cwd"), self.app.program.workdir)
        with open(self.app.program.path_beside(".elf"), encoding="latin-1") as f:
            self.assertEqual(f.read().count("ie_BadId - Specified comport doesn't exist"), 4)
        again.close(again.main)
        self.assertEqual(again.program.wait(10), 0)


class RestartOpenPortTest(DayTest):
    """Restart while COM 1 is open: the old instance must give the port back
    (close it, exclusive hold and lock file) before the new one starts, or
    the new one would find it held."""
    LINUX_ONLY = True  # holding a line's output back is the pty's own trick
    FRAME = b"\x02" b"712345678" b"\x03"
    QUEUE = 4096  # the port's output queue, in bytes

    def writer_blocked(self):
        """A thread of the program other than the main one sleeps in a
        write's poll (two descriptors, no timeout): the writer holds the
        frame the line does not take."""
        pid = self.app.program.pid
        for task in glob.glob(f"/proc/{pid}/task/*"):
            if task.endswith(f"/{pid}"):
                continue
            try:
                with open(f"{task}/syscall") as f:
                    call = f.read().split()
            except OSError:
                continue
            if len(call) > 3 and call[0] == "7" and int(call[2], 16) == 2 and int(call[3], 16) & 0xffffffff == 0xffffffff:
                return task
        return None

    def test_new_instance_opens_and_sends_on_the_port_the_old_had_open(self):
        self.app.enter("Edit2", "12345678")
        self.app.click("Button1")
        self.assertFrames(1, [self.FRAME])
        self.assertTrue(self.lines.exclusive(1), "COM 1 is not held open")
        # The far end takes nothing more: the next frame stays with the
        # writer, blocked in its write.
        self.lines.hold_output(1)
        self.app.click("Button1")
        e2e.wait_until(self.writer_blocked, 10, "the writer blocked on the held line")
        # The Minimum box has its length limit only from its first change
        # on, so a first paste goes in whole: a value longer than the whole
        # output queue, whose send fails at once with the port open.
        self.app.paste("Edit1", "1" * (self.QUEUE + 1))
        self.app.click("Send")
        self.app.fourth_report(first_open=True)
        self.assertTrue(self.lines.exclusive(1), "COM 1 closed before the restart")
        again = self.app.restart()
        self.lines.check_released()  # the old instance gave COM 1 back
        self.lines.hold_output(1, held=False)
        self.lines.quiet(1, 0.05)  # what the old instance had in the line
        again.enter("Edit1", "7")
        again.click("Send")
        self.assertFrames(1, frames("02 30 37 03"))
        again.close(again.main)
        self.assertEqual(again.program.wait(10), 0)


class UsbAdapterTest(DayTest):
    """A USB adapter that the udev rule gave COM 3, and one pulled from COM 4."""
    LINUX_ONLY = True
    ADAPTERS = {3: "ttyUSB0"}
    GONE = (4,)

    def test_com_number_opens_the_adapter_and_a_pulled_one_does_not_exist(self):
        self.app.set_port(3)
        self.app.enter("Edit1", "7")
        self.app.click("Send")
        self.assertFrames("ttyUSB0", frames("02 30 37 03"))
        self.assertSilent(3, 0.1)  # /dev/ttyS2 is not COM 3 now
        ispeed, ospeed, cflag = self.lines.line_settings("ttyUSB0")
        self.assertEqual((ispeed, ospeed), (termios.B1200, termios.B1200))
        self.assertEqual(cflag & (termios.CSIZE | termios.PARENB | termios.CSTOPB), termios.CS8)
        # Held as the built-in ports are: another opener is turned away.
        lock = glob.glob("/var/lock/LCK..ttyUSB0")
        self.assertEqual(len(lock), 1)
        with open(lock[0]) as f:
            self.assertEqual(int(f.read()), self.app.program.pid)
        self.app.set_port(4)
        self.app.click("Send")
        dlg = self.app.report_dialog()
        self.display.key("Return")
        self.assertTrue(self.display.wait_closed(dlg))
        self.assertLogged("ie_BadId - Specified comport doesn't exist")
        self.assertFalse(os.path.exists("/var/lock/LCK..ttyUSB0"))


class HeldPortTest(DayTest):
    """COM 1 held by another program that opened it plainly (no lock of any kind)."""
    LINUX_ONLY = True  # Wine opens a port a share mode of 0 should refuse

    def test_port_another_program_has_open_is_already_open(self):
        self.lines.verify()  # /dev/ttyS0 is our pseudo-terminal
        with open("/dev/ttyS0", "rb") as port:  # only the child keeps it open
            holder = e2e.CHILDREN.add(subprocess.Popen(["sleep", "60"], stdin=port))
        self.app.enter("Edit1", "1")
        self.app.click("Send")
        dlg = self.app.report_dialog()
        self.display.key("Return")
        self.assertTrue(self.display.wait_closed(dlg))
        self.assertLogged("ie_Open - device already open")
        self.assertSilent(1, 0.1)
        holder.kill()
        holder.wait()
        self.app.click("Send")
        self.assertFrames(1, frames("02 30 31 03"))


if __name__ == "__main__":
    EXE = qw.program_under_test()
    unittest.main()
