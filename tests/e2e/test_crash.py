"""The crash reporter in the real program, where only the real program shows
it: the X clipboard across a restart, and a crash log path that is not a
file. Under Xvfb and openbox (no clipboard manager), ports on
pseudo-terminals."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness"))
import quorvel_e2e as e2e  # noqa: E402
from quorvel_app import Quorvel  # noqa: E402

EXE = None
BAD_ID = "ie_BadId - Specified comport doesn't exist"
# The report dialog's copy box in its compact view, client coordinates.
COPY_BOX = (20, 103)


class CrashTest(unittest.TestCase):
    PRESENT = range(1, 8)  # no /dev/ttyS7: COM 8 does not exist

    def setUp(self):
        self.session = e2e.Session(present=self.PRESENT)
        self.addCleanup(self.session.close)
        self.app = Quorvel(self.session, EXE)
        self.display = self.session.display

    def clipboard(self) -> str:
        r = self.display.run(["xclip", "-selection", "clipboard", "-o"], check=False)
        return r.stdout if r.returncode == 0 else ""

    def wait_clipboard(self, text: str, timeout: float = 10.0) -> str:
        """What the clipboard holds once it holds `text`, or at the end."""
        return e2e.poll(lambda: (lambda got: got if text in got else None)(self.clipboard()),
                        timeout) or self.clipboard()


class ClipboardTest(CrashTest):
    def test_copy_survives_restart_without_a_clipboard_manager(self):
        self.app.set_port(8)
        dlg = self.app.fourth_report()
        self.display.click(dlg, *COPY_BOX)  # ticks the copy box
        again = self.app.restart()  # the fourth report offers "&Restart"
        got = self.wait_clipboard(BAD_ID)
        self.assertIn(BAD_ID, got, "the report's copy went with the old process")
        self.assertIn("General information", got)
        again.close(again.main)
        self.assertEqual(again.program.wait(10), 0)


class ReportTextTest(CrashTest):
    def test_report_tells_the_programs_state_and_where_it_was_logged(self):
        self.app.set_port(8)
        self.app.enter("Edit2", "4000")
        self.app.click("Button1")
        dlg = self.app.report_dialog()
        compact = self.display.settled_outer(dlg)
        self.display.key("alt+d")  # the detailed view: its general section
        self.assertIsNotNone(self.display.settled_outer(dlg, changed_from=compact), "no detailed view")
        self.display.screenshot(dlg, os.path.join(self.session.tmp, "e2e-report-details.png"))
        self.display.key("alt+c")  # ticks the copy box
        self.display.key("Return")
        self.assertTrue(self.display.wait_closed(dlg))
        got = self.wait_clipboard("Crash log:")
        log = self.app.program.path_beside(".elf")
        for line in ("COM number chosen: 8\n", "Port: COM 8, closed\n", "Last frame sent (hex): (none yet)\n",
                     "Alarm: not yet confirmed\n", "Color: item 1 (letter F), set 1, trigger not enabled\n",
                     f"Crash log: {log}\n"):
            self.assertIn(line, got)


class LogPathTest(CrashTest):
    def test_fifo_at_the_logs_path_does_not_freeze_the_program(self):
        os.mkfifo(self.app.program.path_beside(".elf"))
        self.app.set_port(8)
        self.app.enter("Edit1", "42")
        self.app.click("Send")
        dlg = self.app.report_dialog()
        self.display.key("Return")
        self.assertTrue(self.display.wait_closed(dlg))
        # The program goes on: its windows answer and its frames go out.
        self.app.set_port(1)
        self.app.click("Send")
        got = self.session.lines.frames(1, 1, timeout=5)
        self.assertEqual([e2e.hexs(f) for f in got], ["02 30 34 32 03"])
        self.assertIn("could not be written", self.app.program.log())


if __name__ == "__main__":
    e2e.enter_private_namespace()
    EXE = e2e.exe_from_env()
    unittest.main()
