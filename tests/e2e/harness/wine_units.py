"""The Windows parts' unit tests under Wine, on the harness (scripts/test-wine.sh).

    wine_units.py --build DIR [GTEST_ARGS]   run the cross-built test programs
                                             of DIR under Wine, print
                                             "N passed, M failed"
    wine_units.py --build DIR --exec P A..   run one Windows program under Wine;
                                             refused outside the namespace (the
                                             cross build's test emulator)

The run happens inside the harness's private mount namespace
(namespace.enter_private_namespace) with the serial lines of
serial_lines.SerialLines: COM 1 and COM 2 are pseudo-terminals bound at
/dev/ttyS0 and /dev/ttyS1, COM 3 has no device, and the nodes are checked
before every Wine start. The Wine prefix (DIR/wine-run/prefix, made once)
gets COM links to exactly those two while the programs run and none after.
The programs that open windows run last, on a display of the harness
(display.Display: Xvfb with openbox).

LineCapture stands at the far end of the two lines while the programs run and
talks to the port tests through files in a capture folder (named to them in
QUORVEL_WINE_CAPTURE; see tests/link/serialport_win_test.cpp): it records
what arrives on COM n in lineN.bin, shows the line settings in
lineN.termios, stops reading while lineN.hold exists (answering with
lineN.held), and on lineN.reset restores the first settings and discards
what waits.

Each program writes its results as GoogleTest XML; the summary counts a
skipped case as failed (here every port test has its ports), and a program
without results (crashed, timed out) as one failure. The form layer's edit
tests run once more with UTF-8 as the system code page; the crash core's
tests keep real Windows reports (QUORVEL_KEEP_REPORTS), which
tests/crash/symbolize_test.py then symbolizes.
"""

from __future__ import annotations

import argparse
import glob
import os
import select
import shutil
import stat
import subprocess
import sys
import termios
import threading
import time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import waits  # noqa: E402
from display import Display  # noqa: E402
from namespace import SKIP_RC, HarnessRefusal, check_private_namespace, enter_private_namespace  # noqa: E402
from processes import CHILDREN  # noqa: E402
from quorvel_wine import UTF8_CODE_PAGE_LOCALE, WINE, WINESERVER, WinePrefix  # noqa: E402
from serial_lines import SerialLines  # noqa: E402

PROGRAMS = ["tests/sys/sys_tests.exe", "tests/link/link_win_tests.exe", "tests/crash/log/crashlog_tests.exe",
            "tests/crash/core/crashcore_win_tests.exe", "tests/forms/forms_win32_tests.exe",
            "tests/crash/reportdialog_win32_tests.exe", "tests/ui/ui_win32_tests.exe"]
# The programs that open windows: run last, on the display.
WINDOWED = {"forms_win32_tests", "reportdialog_win32_tests", "ui_win32_tests"}
# The edit boxes once more with UTF-8 as the system code page: under a Unix
# locale that has no ANSI code page Wine's GetACP() is 65001, as on a Windows
# 10/11 PC with "Beta: Use Unicode UTF-8 for worldwide language support"
# (the locale need not be installed; Wine reads its name). (results name,
# program, locale, GoogleTest filter)
UTF8_RUN = ("forms_win32_tests_utf8", "tests/forms/forms_win32_tests.exe", UTF8_CODE_PAGE_LOCALE,
            "Win32Port.EditTextIsTheSystemCodePagesBytes:Win32Port.EditTextFollowsEveryCodePageWindowsMayUse")
COM_PORTS = (1, 2)
PROGRAM_TIMEOUT = 120.0


def windows_path(path: str) -> str:
    return "Z:" + path.replace("/", "\\")


def is_pty_slave(path: str) -> bool:
    """Unix98 pseudo-terminal slaves have majors 136 to 143."""
    st = os.stat(path)
    return stat.S_ISCHR(st.st_mode) and 136 <= os.major(st.st_rdev) <= 143


def check_serial_nodes() -> None:
    """Refuses unless this is a private namespace in which every /dev/ttyS*
    is a pseudo-terminal (the console unreachable)."""
    check_private_namespace()
    for node in glob.glob("/dev/ttyS*"):
        if not is_pty_slave(node):
            raise HarnessRefusal(f"{node} is not a pseudo-terminal: not starting Wine")
    if os.path.exists("/dev/console"):
        raise HarnessRefusal("/dev/console is reachable: not starting Wine")


_SPEEDS = {getattr(termios, f"B{b}"): str(b)
           for b in (50, 75, 110, 134, 150, 200, 300, 600, 1200, 1800, 2400, 4800,
                     9600, 19200, 38400, 57600, 115200)}
_SIZES = {termios.CS5: "5", termios.CS6: "6", termios.CS7: "7", termios.CS8: "8"}


def describe(attrs) -> str:
    iflag, oflag, cflag, lflag, _ispeed, ospeed, _cc = attrs

    def flag(word, bit):
        return str(int(bool(word & bit)))
    return " ".join([
        "speed=" + _SPEEDS.get(ospeed, "?"), "csize=" + _SIZES[cflag & termios.CSIZE],
        "parenb=" + flag(cflag, termios.PARENB), "cstopb=" + flag(cflag, termios.CSTOPB),
        "crtscts=" + flag(cflag, termios.CRTSCTS), "ixon=" + flag(iflag, termios.IXON),
        "ixoff=" + flag(iflag, termios.IXOFF), "opost=" + flag(oflag, termios.OPOST),
        "icanon=" + flag(lflag, termios.ICANON), "echo=" + flag(lflag, termios.ECHO),
    ]) + "\n"


def _replace(path: str, text: str) -> None:
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


class _CapturedLine:
    def __init__(self, lines: SerialLines, com: int, folder: str):
        self.com = com
        self.folder = folder
        self.master = lines.masters[com]
        # The slave stays open here as well: a master whose slave is closed
        # reads EIO, which it would between two Wine processes.
        self.slave = os.open(lines.slave_paths[com], os.O_RDWR | os.O_NOCTTY)
        self.first = termios.tcgetattr(self.master)
        self.out = open(self.file("bin"), "ab", buffering=0)
        self.shown = None
        self.held = False

    def file(self, what: str) -> str:
        # Not "comN.*": to a Windows program that names the device COM n.
        return os.path.join(self.folder, f"line{self.com}.{what}")

    def show(self) -> None:
        text = describe(termios.tcgetattr(self.master))
        if text != self.shown:
            _replace(self.file("termios"), text)
            self.shown = text

    def drain(self, keep: bool) -> None:
        while True:
            try:
                data = os.read(self.master, 65536)
            except OSError:  # nothing waiting (EAGAIN), or no writer (EIO)
                return
            if not data:
                return
            if keep:
                self.out.write(data)

    def close(self) -> None:
        self.out.close()
        os.close(self.slave)


class LineCapture:
    """The far end of the lines, in a thread of its own until stop()."""

    def __init__(self, lines: SerialLines, folder: str, coms=COM_PORTS):
        self.folder = folder
        self.ports = [_CapturedLine(lines, com, folder) for com in coms]
        for p in self.ports:
            p.show()
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._serve, name="line-capture", daemon=True)
        self._thread.start()

    def _serve(self) -> None:
        while not self._stop.is_set():
            for p in self.ports:
                if os.path.exists(p.file("reset")):
                    termios.tcflush(p.master, termios.TCIOFLUSH)
                    p.drain(keep=False)
                    termios.tcsetattr(p.master, termios.TCSANOW, p.first)
                    p.show()
                    os.remove(p.file("reset"))
                held = os.path.exists(p.file("hold"))
                if held and not p.held:
                    _replace(p.file("held"), "\n")
                if p.held and not held:
                    os.remove(p.file("held"))
                p.held = held
            readable = [p.master for p in self.ports if not p.held]
            # The poll interval for the request files; bytes wake it at once.
            ready = select.select(readable, [], [], 0.005)[0]
            for p in self.ports:
                if p.master in ready:
                    p.drain(keep=True)
                p.show()

    def stop(self) -> None:
        self._stop.set()
        self._thread.join()
        for p in self.ports:
            p.close()


def run_program(cmd: list[str], env: dict[str, str]) -> int | None:
    """Runs one test program to its end; ends it by its id after
    PROGRAM_TIMEOUT (then None)."""
    p = CHILDREN.add(subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL))
    try:
        return p.wait(PROGRAM_TIMEOUT)
    except subprocess.TimeoutExpired:
        print(f"{os.path.basename(cmd[1])}: still running after {PROGRAM_TIMEOUT:g} s, ended", flush=True)
        p.terminate()
        try:
            p.wait(5)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
        return None


def summarize(results: str) -> int:
    passed = failed = 0
    for name in [os.path.basename(p)[:-len(".exe")] for p in PROGRAMS] + [UTF8_RUN[0]]:
        path = os.path.join(results, name + ".xml")
        if not os.path.exists(path):
            print(f"{name}: no results (crashed or timed out)")
            failed += 1
            continue
        for case in ET.parse(path).iter("testcase"):
            title = f"{case.get('classname')}.{case.get('name')}"
            if case.find("failure") is not None:
                failed += 1
                print(f"FAILED  {name}: {title}")
            elif case.get("result") == "skipped" or case.find("skipped") is not None:
                # Here every port test has its COM ports: a skip is a fault.
                failed += 1
                print(f"SKIPPED {name}: {title} (counted as failed)")
            else:
                passed += 1
    print(f"{passed} passed, {failed} failed", flush=True)
    return 1 if failed else 0


def wine_env(prefix: WinePrefix, display: Display | None = None) -> dict[str, str]:
    env = prefix.env(display)
    env["WINEDEBUG"] = os.environ.get("QUORVEL_WINEDEBUG", "-all")
    return env


def symbolize_reports(build: str, reports: str) -> int:
    """scripts/symbolize-crash.py on the Windows reports the crash core's
    tests kept, against that test program's debug information."""
    for kept in ("windows-fatal.elf", "windows-exception.elf"):
        path = os.path.join(reports, kept)
        if not os.path.exists(path) or os.path.getsize(path) == 0:
            return 0
    print("--- symbolize-crash.py on Windows reports", flush=True)
    env = dict(os.environ, QUORVEL_WINDOWS_REPORTS=reports, PYTHONDONTWRITEBYTECODE="1",
               QUORVEL_WINDOWS_REPORTER=os.path.join(build, "tests/crash/core/crashcore_win_tests.exe"))
    source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
    return subprocess.run([sys.executable, os.path.join(source, "tests/crash/symbolize_test.py"), "-v",
                           "WindowsReports"], env=env, stdin=subprocess.DEVNULL).returncode and 1


def run_all(build: str, gtest_args: list[str]) -> int:
    run = os.path.join(build, "wine-run")
    capture, results = os.path.join(run, "capture"), os.path.join(run, "results")
    # Real Windows reports for the symbolizer's test, which runs afterwards.
    reports = os.path.join(run, "reports")
    for folder in (capture, results, reports):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    started = time.monotonic()
    lines = SerialLines(present=COM_PORTS)
    # The plain prefix the unit tests have always run in: Wine's window
    # frames left to the window manager, as a fresh prefix has them.
    prefix = WinePrefix(os.path.join(run, "prefix"), classic_frames=False)
    display = None
    status = 0
    try:
        check_serial_nodes()
        if not os.path.exists(os.path.join(prefix.path, "system.reg")):
            print(f"creating the Wine prefix {prefix.path}", flush=True)
            prefix.ensure(lines)
            print(f"prefix created in {time.monotonic() - started:.0f} s", flush=True)
        prefix.link_ports(lines)
        capture_lines = LineCapture(lines, capture)
        try:
            for program in PROGRAMS:
                name = os.path.basename(program)[:-len(".exe")]
                env = wine_env(prefix)
                where = ""
                if name in WINDOWED:
                    # Wine's desktop process, started by the first program that
                    # needs it, serves the windows of all later ones: one
                    # started without a display would serve none. A fresh
                    # server, then, with the display.
                    prefix.kill()
                    if display is None:
                        display = Display(logdir=run)
                    env = wine_env(prefix, display)
                    where = f", on display {display.name}"
                print(f"--- {name} (Wine{where})", flush=True)
                lines.verify()
                check_serial_nodes()
                prefix.check_ports(lines)
                env["QUORVEL_WINE_CAPTURE"] = windows_path(capture)
                env["QUORVEL_KEEP_REPORTS"] = windows_path(reports)
                code = run_program([WINE, os.path.join(build, program), *gtest_args,
                                    f"--gtest_output=xml:{windows_path(os.path.join(results, name + '.xml'))}"],
                                   env)
                if code != 0:
                    status = 1
            name, program, locale, only = UTF8_RUN
            print(f"--- {os.path.basename(program)[:-len('.exe')]} with GetACP() 65001 "
                  f"(LC_ALL={locale}, on display {display.name})", flush=True)
            lines.verify()
            check_serial_nodes()
            env = dict(wine_env(prefix, display), LC_ALL=locale)
            code = run_program([WINE, os.path.join(build, program), f"--gtest_filter={only}",
                                f"--gtest_output=xml:{windows_path(os.path.join(results, name + '.xml'))}"],
                               env)
            if code != 0:
                status = 1
        finally:
            prefix.kill()
            # Outside this namespace /dev/ttyS0 is the console: leave the
            # prefix without links to it.
            prefix.unlink_ports()
            capture_lines.stop()
    finally:
        prefix.unlink_ports()
        CHILDREN.end_all()
        if display is not None:
            display.close()
        lines.close()
    print(f"Wine run done in {time.monotonic() - started:.0f} s", flush=True)
    summary = summarize(results)
    return symbolize_reports(build, reports) or summary or status


def exec_one(build: str, argv: list[str]) -> None:
    """The cross build's test emulator: one program under Wine, only in here."""
    try:
        check_serial_nodes()
    except HarnessRefusal as e:
        sys.exit(f"test-wine.sh --exec: refusing to start Wine outside the private namespace "
                 f"of scripts/test-wine.sh ({e})")
    env = wine_env(WinePrefix(os.path.join(build, "wine-run", "prefix")))
    os.execve(WINE, [WINE, *argv], env)


def main() -> int:
    parser = argparse.ArgumentParser(add_help=False, allow_abbrev=False)
    parser.add_argument("--build", required=True)
    parser.add_argument("--exec", dest="exec_", action="store_true")
    opts, rest = parser.parse_known_args()
    build = os.path.abspath(opts.build)
    if opts.exec_:
        exec_one(build, rest)
    for tool in (WINE, WINESERVER, "unshare", "Xvfb", "openbox", "xdpyinfo", "xprop"):
        if shutil.which(tool) is None:
            print(f"test-wine.sh: {tool} is missing; run scripts/install-deps.sh --test", file=sys.stderr)
            return 1
    try:
        enter_private_namespace()
    except SystemExit as e:
        if e.code == SKIP_RC:
            print("test-wine.sh: SKIPPED, no private mount namespace can be made here (needs root)")
            return 0
        raise
    return run_all(build, rest)


if __name__ == "__main__":
    sys.exit(main())
