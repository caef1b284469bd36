"""The program under test, and the Session that holds lines, display and runs.

Program(exe, display, ...) copies the executable into a folder of its own
(whatever it writes beside itself, the crash log, stays there) and starts
it. Subclasses (wine.WineProgram) change only what they must: the command
(command()), its environment (environment()) and what is made ready before
the start (prepare()).

Ending: Program.end() ends a run as a user would first, through
`close_window` (set by the window driver, quorvel_app.Quorvel: the close box
on Linux, Alt+F4 on the active main window under Wine; without a driver the
close box of the program's one titled window), and waits until the process
is gone; only then SIGTERM, and SIGKILL. It returns how the run ended:
"already", "user" or "signal".

Session(present, adapters, gone, dpi, scale_factor) holds the serial lines,
the display and every run. Before it starts a program on lines no other of
its runs holds, it checks that they are released (no line exclusive, no
lock file left; serial_lines.SerialLines.check_released), so a port a previous
run kept shows as a failure, not as a puzzling refusal later. Its scratch
folder lies under QUORVEL_E2E_SCRATCH (set by CMake to a folder of the
build tree) or the system's temporary folder, never in the source tree;
it goes at close() unless QUORVEL_E2E_KEEP is set.
"""

from __future__ import annotations

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import waits
from display import Display
from namespace import skip
from processes import CHILDREN, become_subreaper
from serial_lines import PORT_COUNT, SerialLines


def scratch_root() -> str:
    """Where runs put their scratch: QUORVEL_E2E_SCRATCH, else the temp folder."""
    root = os.environ.get("QUORVEL_E2E_SCRATCH") or tempfile.gettempdir()
    os.makedirs(root, exist_ok=True)
    return root


class Program:
    """One run of an executable, copied into a private folder of its own."""

    def __init__(self, exe: str, display: Display, workdir: str | None = None,
                 name: str | None = None, args=(), copy: bool = True, user: int | None = None):
        self.display = display
        self.workdir = workdir or tempfile.mkdtemp(prefix="quorvel-e2e-run-", dir=scratch_root())
        self.exe = os.path.join(self.workdir, name or os.path.basename(exe)) if copy else exe
        if copy and not os.path.exists(self.exe):
            shutil.copy2(exe, self.exe)
        self.args = tuple(args)
        self.user = user
        self.close_window = None  # how a user ends this run; set by the window driver
        self.ended_by = None
        self.log_path = os.path.join(self.workdir, "program.log")
        self.prepare()
        self.started = time.monotonic()
        with open(self.log_path, "w") as log:
            self.proc = CHILDREN.add(subprocess.Popen(
                self.command(), cwd=self.workdir, env=self.environment(), stdout=log, stderr=log,
                stdin=subprocess.DEVNULL, user=user, group=user,
                extra_groups=None if user is None else []))
        self.pid = self.proc.pid

    # -- what subclasses change -------------------------------------------------

    def prepare(self) -> None:
        """Called before the start, the executable in place."""

    def command(self) -> list[str]:
        return [self.exe, *self.args]

    def environment(self) -> dict[str, str]:
        runtime = os.path.join(self.workdir, "xdg-runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        if self.user is not None:
            os.chown(runtime, self.user, self.user)
        # The display's environment: DISPLAY, and QT_SCALE_FACTOR when the
        # display or the caller gives one.
        return dict(self.display.env, QT_QPA_PLATFORM="xcb", HOME=self.workdir,
                    XDG_RUNTIME_DIR=runtime, LC_ALL="C.UTF-8", QT_ACCESSIBILITY="0")

    def after_end(self) -> None:
        """Called once the process is gone."""

    # -- the process --------------------------------------------------------------

    def poll(self) -> int | None:
        return self.proc.poll()

    def running(self) -> bool:
        return self.poll() is None

    def wait(self, timeout: float = 15.0) -> int:
        """Exit code once the process is gone; raises WaitTimeout."""
        code = waits.poll(lambda: (self.poll(),) if self.poll() is not None else None, timeout)
        if code is None:
            raise waits.WaitTimeout(f"{os.path.basename(self.exe)} (pid {self.pid}) still running "
                                    f"after {timeout:g} s:\n{self.log()[-2000:]}")
        return code[0]

    def _signal(self, sig: int) -> None:
        os.kill(self.pid, sig)

    def close_by_user(self) -> bool:
        """Asks the program to end as a user would; False if there was no way."""
        if self.close_window is not None:
            self.close_window()
            return True
        wins = self.display.windows_of(self.pid)
        if len(wins) != 1:
            return False
        self.display.close_box(wins[0])
        return True

    def end(self, timeout: float = 10.0) -> str:
        """Ends this run if it is still going: as a user would, then by
        signal. Returns "already", "user" or "signal"."""
        how = "already"
        if self.running():
            how = "signal"
            try:
                if self.close_by_user():
                    self.wait(timeout)
                    how = "user"
            except Exception as e:  # the signals below still end it
                print(f"{os.path.basename(self.exe)} (pid {self.pid}) did not end as a user "
                      f"ends it ({e}); ending it by signal", file=sys.stderr)
            for sig in (signal.SIGTERM, signal.SIGKILL):
                if not self.running():
                    break
                self._signal(sig)
                waits.poll(lambda: not self.running(), 5.0)
        self.ended_by = self.ended_by or how
        self.after_end()
        return how

    def log(self) -> str:
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def path_beside(self, ext: str) -> str:
        """The executable's path with its extension replaced by `ext`."""
        base, _ = os.path.splitext(self.exe)
        return base + ext


class AdoptedRun(Program):
    """A run the harness did not start but became the parent of: a
    restart's new instance (the harness is a child subreaper). It shares
    the folder, executable and log of the run that started it."""

    def __init__(self, pid: int, parent: Program):
        self.display = parent.display
        self.workdir, self.exe, self.args = parent.workdir, parent.exe, parent.args
        self.log_path = parent.log_path
        self.close_window = None
        self.ended_by = None
        self.started = time.monotonic()
        self.pid = pid
        self._code = None
        CHILDREN.extra_pids.add(pid)

    def poll(self) -> int | None:
        if self._code is None:
            try:
                done, raw = os.waitpid(self.pid, os.WNOHANG)
            except ChildProcessError:
                done, raw = self.pid, 0
            if done:
                self._code = os.waitstatus_to_exitcode(raw)
                CHILDREN.extra_pids.discard(self.pid)
        return self._code


class Session:
    """Serial lines and display together, the usual test set-up; call it inside
    the namespace."""

    def __init__(self, present=range(1, PORT_COUNT + 1), adapters=None, gone=(), dpi: int = 96,
                 scale_factor: float | None = None, wm: str = "openbox",
                 width: int = 1280, height: int = 1024):
        become_subreaper()
        self.tmp = tempfile.mkdtemp(prefix="quorvel-e2e-", dir=scratch_root())
        self.runs: list[Program] = []
        self._runs = 0
        try:
            self.lines = SerialLines(present, adapters, gone)
        except Exception:
            shutil.rmtree(self.tmp, ignore_errors=True)
            raise
        try:
            self.display = Display(width, height, logdir=self.tmp, dpi=dpi,
                                   scale_factor=scale_factor, wm=wm)
        except Exception:
            CHILDREN.end_all()
            self.lines.close()
            shutil.rmtree(self.tmp, ignore_errors=True)
            raise

    def next_workdir(self) -> str:
        self._runs += 1
        workdir = os.path.join(self.tmp, f"run{self._runs}")
        os.makedirs(workdir, exist_ok=True)
        return workdir

    def before_start(self) -> None:
        """Right before anything may open a port: the nodes once more, and,
        when no run of ours holds the lines, that they were given back."""
        self.lines.verify()
        if not any(run.running() for run in self.runs):
            self.lines.check_released()

    def program(self, exe: str, **kw) -> Program:
        self.before_start()
        workdir = kw.pop("workdir", None) or self.next_workdir()
        os.makedirs(workdir, exist_ok=True)
        run = Program(exe, self.display, workdir=workdir, **kw)
        self.runs.append(run)
        return run

    def adopt(self, pid: int, parent: Program) -> AdoptedRun:
        run = AdoptedRun(pid, parent)
        self.runs.append(run)
        return run

    def end_runs(self) -> None:
        """Ends every run, the newest first, as a user would; then, if none
        had to be signalled, checks that the lines were given back."""
        hows = [run.end() for run in reversed(self.runs)]
        if "signal" not in hows:
            self.lines.check_released()

    def close(self) -> None:
        try:
            self.end_runs()
        finally:
            CHILDREN.end_all()
            self.display.close()
            self.lines.close()
            if os.environ.get("QUORVEL_E2E_KEEP"):
                print(f"kept {self.tmp}", file=sys.stderr)
            else:
                shutil.rmtree(self.tmp, ignore_errors=True)


def exe_from_env(var: str = "QUORVEL_EXE") -> str:
    exe = os.environ.get(var, "")
    if not exe or not os.access(exe, os.X_OK):
        skip(f"{var} does not name a built executable ({exe!r})")
    return exe
