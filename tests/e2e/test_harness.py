"""The harness itself: its guard over /dev/ttyS*, and real X input reaching a
trivial Qt program whose bytes come out at the pseudo-terminal masters."""

import contextlib
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness"))
import quorvel_e2e as e2e  # noqa: E402


class GuardTest(unittest.TestCase):
    def setUp(self):
        self.lines = e2e.SerialLines(present=range(1, 8))  # COM 8 left out

    def tearDown(self):
        self.lines.close()

    def test_each_port_is_its_pseudo_terminal_and_the_missing_one_is_absent(self):
        for com in range(1, 8):
            with self.subTest(com=com):
                st = os.stat(f"/dev/ttyS{com - 1}")
                self.assertEqual(st.st_rdev, os.stat(self.lines.slave_paths[com]).st_rdev)
                self.assertNotEqual(os.major(st.st_rdev), 4, "a real serial device is visible")
        self.assertFalse(os.path.lexists("/dev/ttyS7"))

    def test_refuses_when_a_node_is_not_its_pseudo_terminal(self):
        cases = [
            ("another device bound over a port",
             ["mount", "--bind", "/dev/null", "/dev/ttyS2"], ["umount", "/dev/ttyS2"]),
            ("one port bound over another",
             ["mount", "--bind", self.lines.slave_paths[2], "/dev/ttyS0"], ["umount", "/dev/ttyS0"]),
            ("a port more than meant", ["touch", "/dev/ttyS9"], ["rm", "/dev/ttyS9"]),
        ]
        for what, spoil, undo in cases:
            with self.subTest(what):
                subprocess.run(spoil, check=True)
                with self.assertRaises(e2e.HarnessRefusal):
                    self.lines.verify()
                subprocess.run(undo, check=True)
                self.lines.verify()

    def test_holds_only_masters_and_a_lock_folder_of_its_own(self):
        mine = set()
        for fd in os.listdir("/proc/self/fd"):
            with contextlib.suppress(OSError):
                mine.add(os.stat(f"/proc/self/fd/{fd}").st_rdev)
        for com in range(1, 9):
            with self.subTest(com=com):
                self.assertNotIn(self.lines.rdevs[com], mine, "the harness holds a slave")
                self.assertEqual(self.lines.read(com, 1, timeout=0.05), b"")  # EIO waited through
        self.assertEqual(os.listdir("/var/lock"), [])
        with open("/proc/self/mountinfo") as f:
            self.assertIn(" quorvel-e2e-lock ", f.read())

    def test_a_pseudo_terminal_can_be_made_inside(self):
        master, slave = os.openpty()
        try:
            rdev = os.fstat(slave).st_rdev
            self.assertNotIn(rdev, self.lines.rdevs.values())
            os.write(slave, b"x")
            self.assertEqual(os.read(master, 1), b"x")
        finally:
            os.close(slave)
            os.close(master)
        self.lines.verify()

    def test_adapter_links_are_checked_too(self):
        self.lines.close()
        self.lines = e2e.SerialLines(present=range(1, 8), adapters={3: "ttyUSB0"}, gone=[4])
        self.assertEqual(os.path.realpath("/dev/serial/by-com/COM3"), "/dev/ttyUSB0")
        self.assertFalse(os.path.exists("/dev/serial/by-com/COM4"))
        cases = [
            ("an adapter more than meant", ["touch", "/dev/ttyUSB1"], ["rm", "/dev/ttyUSB1"]),
            ("a link to a real port",
             ["ln", "-sfn", "/dev/ttyS0", "/dev/serial/by-com/COM3"],
             ["ln", "-sfn", "../../ttyUSB0", "/dev/serial/by-com/COM3"]),
            ("another device bound over the adapter",
             ["mount", "--bind", "/dev/null", "/dev/ttyUSB0"], ["umount", "/dev/ttyUSB0"]),
        ]
        for what, spoil, undo in cases:
            with self.subTest(what):
                subprocess.run(spoil, check=True)
                with self.assertRaises(e2e.HarnessRefusal):
                    self.lines.verify()
                subprocess.run(undo, check=True)
                self.lines.verify()

    def test_refuses_outside_a_namespace_of_its_own(self):
        saved = os.environ[e2e._NS_MARK]
        os.environ[e2e._NS_MARK] = e2e._mnt_ns()
        try:
            with self.assertRaises(e2e.HarnessRefusal):
                self.lines.verify()
        finally:
            os.environ[e2e._NS_MARK] = saved


def probe_missing(program) -> str:
    """What was seen when the probe's window did not appear: whether the
    probe still runs, and what it printed."""
    state = "still running" if program.running() else f"ended with {program.poll()}"
    return f"probe window did not appear (probe {state}); its output:\n{program.log()[-2000:]}"


class ProbeTest(unittest.TestCase):
    TITLE = "Quorvel E2E Probe"

    def setUp(self):
        self.session = e2e.Session(present=range(1, 8))
        # A cleanup, not tearDown: it runs when setUp itself fails too, so a
        # failed start leaves no X server, window manager or probe behind.
        self.addCleanup(self.session.close)
        self.display = self.session.display
        self.lines = self.session.lines
        self.program = self.session.program(os.environ["QUORVEL_E2E_PROBE"])
        self.wid = self.display.find(self.TITLE)
        self.assertIsNotNone(self.wid, probe_missing(self.program))

    def test_click_reaches_the_line_and_an_absent_port_fails_to_open(self):
        self.display.click(self.wid, 16 + 40, 16 + 12)
        self.assertEqual(e2e.hexs(self.lines.read(1, 4)), "02 30 30 03")
        self.display.click(self.wid, 16 + 40, 56 + 12)
        self.assertIsNotNone(self.display.find(self.TITLE + " - COM 8: No such file or directory",
                                               timeout=5))

    def test_windows_of_a_process_are_its_own(self):
        other = self.session.program(os.environ["QUORVEL_E2E_PROBE"])
        e2e.wait_until(lambda: self.display.windows_of(other.pid), 10, "the second probe's window")
        mine = set(self.display.windows_of(self.program.pid))
        theirs = set(self.display.windows_of(other.pid))
        self.assertEqual(mine, {self.wid})
        self.assertEqual(len(theirs), 1)
        self.assertNotIn(self.wid, theirs)

    def test_close_box_through_the_window_manager_ends_with_code_0(self):
        self.display.close_box(self.wid)
        self.assertEqual(self.program.wait(10), 0)

    def test_a_wait_that_cannot_reach_its_state_fails_with_what_it_saw(self):
        with self.assertRaises(e2e.WaitTimeout) as caught:
            self.display.activate(0x7fffffff, timeout=1)
        self.assertIn("active window", str(caught.exception))
        self.assertIsNone(self.display.find("no such window", timeout=0.2))


class DpiTest(unittest.TestCase):
    """The display's dpi and scale factor reach a Qt program: the probe's
    window (a fixed size in device-independent pixels) is 1.25 and 1.5 times
    as large at 120 and 144 dpi, and QT_SCALE_FACTOR multiplies on top."""
    TITLE = ProbeTest.TITLE

    def probe_size(self, **display):
        session = e2e.Session(present=range(1, 8), **display)
        try:
            self.assertEqual(session.display.xft_dpi(), display.get("dpi", 96))
            probe = session.program(os.environ["QUORVEL_E2E_PROBE"])
            wid = session.display.find(self.TITLE)
            self.assertIsNotNone(wid, probe_missing(probe))
            session.display.wait_painted(wid)
            return session.display.geometry(wid)[2:]
        finally:
            session.close()

    def test_window_scales_with_the_dpi(self):
        w, h = self.probe_size()
        for display, factor in (({"dpi": 120}, 1.25), ({"dpi": 144}, 1.5),
                                ({"dpi": 96, "scale_factor": 2}, 2.0)):
            with self.subTest(**display):
                sw, sh = self.probe_size(**display)
                self.assertLessEqual(abs(sw - w * factor), 1, (w, sw))
                self.assertLessEqual(abs(sh - h * factor), 1, (h, sh))


class PictureTest(unittest.TestCase):
    """When two grabs of a window count as the same finished picture."""

    W, H = 60, 40

    def picture(self, *changed):
        """A grey picture with the given (x, y, w, h) boxes drawn black."""
        rgb = bytearray(b"\xc0" * (3 * self.W * self.H))
        for x0, y0, w, h in changed:
            for y in range(y0, y0 + h):
                for x in range(x0, x0 + w):
                    rgb[3 * (y * self.W + x):3 * (y * self.W + x) + 3] = b"\0\0\0"
        return bytes(rgb)

    def test_a_blinking_caret_is_the_only_difference_let_pass(self):
        import display
        grey = self.picture()
        for name, changed, scale, same in (
                ("identical", (), 1.0, True),
                ("a caret", ((10, 5, 1, 14),), 1.0, True),
                ("a 2 px caret at 144 dpi", ((10, 5, 2, 33),), 1.5, True),
                ("a box repainted", ((10, 5, 10, 14),), 1.0, False),
                ("taller than a line", ((10, 2, 1, 30),), 1.0, False),
                ("two places", ((10, 5, 1, 14), (40, 5, 1, 14)), 1.0, False)):
            with self.subTest(name):
                self.assertEqual(display._caret_apart(grey, self.picture(*changed), self.W, scale), same)


if __name__ == "__main__":
    e2e.enter_private_namespace()
    unittest.main()
