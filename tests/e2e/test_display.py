"""The program where the desktop is not an X session with a manager of its
own:

- no display at all (started over ssh, from a text console): one line on
  stderr naming what is missing, exit code 1, nothing in the crash log;
- a Wayland session with XWayland (weston's headless backend, which runs
  as root here), Qt's Wayland plugin installed and the session saying
  Wayland: the program still goes on the X display, through the xcb plugin.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness"))
import layout as L  # noqa: E402
import quorvel_e2e as e2e  # noqa: E402

EXE = None
NO_DISPLAY = re.compile(r"^quorvel: no display to open its windows on \((.+)\)\n$")


class NoDisplay(unittest.TestCase):
    def setUp(self):
        e2e.become_subreaper()
        self.lines = e2e.SerialLines(present=range(1, 8))
        self.addCleanup(self.lines.close)
        self.tmp = tempfile.mkdtemp(prefix="quorvel-e2e-nodisplay-", dir=e2e.scratch_root())
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.exe = os.path.join(self.tmp, "quorvel")
        shutil.copy2(EXE, self.exe)

    def start(self, **env):
        base = {k: v for k, v in os.environ.items()
                if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE")}
        base.update(env, HOME=self.tmp, XDG_RUNTIME_DIR=self.tmp)
        self.lines.verify()
        return subprocess.run([self.exe], env=base, cwd=self.tmp, capture_output=True, text=True,
                              timeout=30, stdin=subprocess.DEVNULL)

    def assertSaysNoDisplay(self, run, why):
        self.assertEqual(run.returncode, 1, run.stderr)
        m = NO_DISPLAY.match(run.stderr)
        self.assertIsNotNone(m, f"stderr: {run.stderr!r}")
        self.assertIn(why, m.group(1))
        self.assertEqual(run.stdout, "")
        self.assertFalse(os.path.exists(self.exe + ".elf"), "a crash report was logged")

    def test_nothing_set(self):
        self.assertSaysNoDisplay(self.start(), "DISPLAY is not set")

    def test_a_display_that_does_not_answer(self):
        self.assertSaysNoDisplay(self.start(DISPLAY=":97"), '":97"')

    def test_the_x_platform_asked_for_without_a_display(self):
        self.assertSaysNoDisplay(self.start(QT_QPA_PLATFORM="xcb"), "DISPLAY is not set")


class WaylandSession(unittest.TestCase):
    def setUp(self):
        if shutil.which("weston") is None:
            self.skipTest("weston is not installed")
        e2e.become_subreaper()
        self.lines = e2e.SerialLines(present=range(1, 8))
        self.addCleanup(self.lines.close)
        self.tmp = tempfile.mkdtemp(prefix="quorvel-e2e-wayland-", dir=e2e.scratch_root())
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.addCleanup(e2e.CHILDREN.end_all)
        os.chmod(self.tmp, 0o700)
        self.socket = f"quorvel-e2e-{os.getpid()}"
        log_path = os.path.join(self.tmp, "weston.log")
        env = dict(os.environ, XDG_RUNTIME_DIR=self.tmp)
        env.pop("DISPLAY", None)
        with open(log_path, "w") as log:
            self.weston = e2e.CHILDREN.add(subprocess.Popen(
                ["weston", "--backend=headless-backend.so", "--xwayland", f"--socket={self.socket}",
                 "--width=1280", "--height=1024", "--idle-time=0"],
                env=env, stdout=log, stderr=log, stdin=subprocess.DEVNULL))

        def listening():
            with open(log_path) as f:
                m = re.search(r"xserver listening on display (:\d+)", f.read())
            return m.group(1) if m else None
        self.x_display = e2e.poll(listening, 15)
        if self.x_display is None:
            with open(log_path) as f:
                self.fail("weston's XWayland did not come up:\n" + f.read()[-2000:])
        self.env = dict(os.environ, DISPLAY=self.x_display, WAYLAND_DISPLAY=self.socket,
                        XDG_RUNTIME_DIR=self.tmp, XDG_SESSION_TYPE="wayland", HOME=self.tmp,
                        LC_ALL="C.UTF-8", QT_ACCESSIBILITY="0")
        self.env.pop("QT_QPA_PLATFORM", None)  # the program chooses

    def test_xcb_is_used_where_an_x_display_is_reachable(self):
        self.assertTrue(os.path.exists("/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so")
                        or shutil.which("weston") is None, "Qt's Wayland plugin is not installed")
        exe = os.path.join(self.tmp, "quorvel")
        shutil.copy2(EXE, exe)
        self.lines.verify()
        with open(os.path.join(self.tmp, "program.log"), "w") as log:
            program = e2e.CHILDREN.add(subprocess.Popen([exe], env=self.env, cwd=self.tmp, stdout=log,
                                                        stderr=log, stdin=subprocess.DEVNULL))

        def main_window():
            r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{L.MAIN_TITLE}$"],
                               env=self.env, capture_output=True, text=True)
            return r.stdout.split()[-1] if r.stdout.split() else None
        self.assertIsNotNone(e2e.poll(main_window, 20), "no main window on the X display")
        with open(f"/proc/{program.pid}/maps") as f:
            plugins = {os.path.basename(line.split()[-1]) for line in f if "/platforms/" in line}
        self.assertEqual(plugins, {"libqxcb.so"})


if __name__ == "__main__":
    e2e.enter_private_namespace()
    EXE = e2e.exe_from_env()
    unittest.main()
