"""Running the Windows executable under Wine, inside the harness's namespace.

Wine gives COM n to /dev/ttySn-1, and outside the namespace /dev/ttyS0 is the
machine's console. So Wine runs only inside the private mount namespace of
quorvel_e2e (enter_private_namespace), whose /dev/ttyS0..7 are the
pseudo-terminals of SerialLines, checked again right before each start:

- the Wine prefix is one the test makes (WinePrefix, in the build tree's
  scratch folder, QUORVEL_WINE_PREFIX, or a temporary one, reused by later
  runs): a WineSession's is an overlay of one base prefix, made once with
  wineboot and shared by every test class, with the windows' frames drawn by
  Wine as Windows draws them and LogPixels set to the display's dpi
  (WinePrefix.set_dpi: HKCU\\Control Panel\\Desktop and the current hardware
  profile's Software\\Fonts, the two places Windows keeps it);
- Wine's programs run under the Unix locale `locale` (QUORVEL_WINE_LOCALE,
  default C.UTF-8), from which Wine takes the ANSI code page: 1252 for
  C.UTF-8, 65001 (UTF-8 as the system code page, as Windows 10/11's "Beta:
  Use Unicode UTF-8 for worldwide language support" sets it) for a locale
  that has no ANSI code page, such as hi_IN.UTF-8 (Wine reads the name; the
  locale need not be installed);
- before a run its dosdevices/com1..com8 are made as links to the present
  /dev/ttyS0..7 and checked; after the run they are removed again, so the
  prefix never points at the console outside the namespace;
- the program ends as a user ends it (Alt+F4 on its active main window,
  set by the window driver), only then by its process id; `wineserver -k`
  ends whatever of the prefix is left before the namespace goes.

The windows are real X windows on the harness's Xvfb with openbox: found by
title, photographed and driven with xdotool like the Linux program's.
"""

from __future__ import annotations

import fcntl
import os
import shutil
import subprocess
import sys

import quorvel_e2e as e2e

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
WINE_FONTS = "/usr/share/wine/fonts"  # fonts-wine


SOURCE_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))


def prefix_path(name: str) -> str:
    """Where a test's Wine prefix lives: QUORVEL_WINE_PREFIX, else a folder
    `name` under the scratch root (the build tree's, from CMake, or the
    temporary folder): never in the source tree."""
    return os.environ.get("QUORVEL_WINE_PREFIX") or os.path.join(e2e.scratch_root(), "wine-prefix", name)


def wine_available() -> bool:
    return os.access(WINE, os.X_OK) and os.access(WINESERVER, os.X_OK)


def program_under_test() -> str:
    """For a scenario script's start: the executable its target names
    (QUORVEL_E2E_TARGET=wine: quorvel.exe; otherwise the Linux program from
    QUORVEL_EXE), once this process is in its private namespace. Skips
    (exit 77) where the target cannot run."""
    if os.environ.get("QUORVEL_E2E_TARGET") != "wine":
        e2e.enter_private_namespace()
        return e2e.exe_from_env()
    if not wine_available():
        e2e.skip("Wine (wine64) is not installed")
    exe = os.environ.get("QUORVEL_WINDOWS_EXE") or os.path.join(SOURCE_ROOT, "build-windows", "quorvel.exe")
    if not os.path.exists(exe):
        e2e.skip(f"{exe} is not built (scripts/build-windows.sh)")
    e2e.enter_private_namespace()
    return exe


DEFAULT_LOCALE = "C.UTF-8"
# A Unix locale without an ANSI code page: Wine's GetACP() is 65001 there.
UTF8_CODE_PAGE_LOCALE = "hi_IN.UTF-8"


def wine_locale() -> str:
    """The Unix locale Wine's programs run under (QUORVEL_WINE_LOCALE)."""
    return os.environ.get("QUORVEL_WINE_LOCALE") or DEFAULT_LOCALE


def ansi_code_page(locale: str) -> int:
    """The ANSI code page Wine takes from `locale`, for the locales the tests
    use."""
    return 65001 if locale.split(".")[0] == UTF8_CODE_PAGE_LOCALE.split(".")[0] else 1252


class WinePrefix:
    """A Wine prefix of the test's own, at `path`; its programs run under the
    Unix locale `locale` (default: wine_locale()). With `classic_frames`
    (the program's tests) Wine draws the windows' frames itself, as Windows
    does; without (the unit tests' prefix) a fresh prefix's settings stay.
    With `base`, the prefix is an overlay of that shared base prefix."""

    def __init__(self, path: str, locale: str | None = None, classic_frames: bool = True,
                 base: str | None = None):
        self.path = os.path.abspath(path)
        self.classic_frames = classic_frames
        self.base = os.path.abspath(base) if base else None
        self.dosdevices = os.path.join(self.path, "dosdevices")
        self.locale = locale or wine_locale()

    def env(self, display: e2e.Display | None = None) -> dict[str, str]:
        env = dict(display.env if display is not None else os.environ)
        env.update(WINEPREFIX=self.path, WINEARCH="win64", WINEDEBUG="-all",
                   WINEDLLOVERRIDES="mscoree,mshtml=", LC_ALL=self.locale)
        if display is None:
            env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def ensure(self, lines: e2e.SerialLines, timeout: float = 180.0) -> None:
        """Creates the prefix if it is not there yet (without a display, so
        no first-run window appears). Inside the namespace only, since Wine
        scans /dev/ttyS* as it starts."""
        lines.verify()
        if os.path.exists(os.path.join(self.path, "system.reg")):
            return
        if self.base is not None and self._overlay(lines, timeout):
            return
        os.makedirs(self.path, exist_ok=True)
        subprocess.run([WINE, "wineboot", "--init"], env=self.env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout, check=False)
        self.wait_server()
        if not os.path.exists(os.path.join(self.path, "system.reg")):
            raise RuntimeError(f"wineboot made no prefix at {self.path}")
        if self.classic_frames:
            self._classic_frames()

    def _overlay(self, lines: e2e.SerialLines, timeout: float) -> bool:
        """The prefix as an overlay (in this process's private namespace) of
        the shared base prefix, made once under a lock by whichever test
        comes first, with this prefix's own changes (COM links, LogPixels,
        what the program writes) in a folder of its own beside it. A made
        prefix takes some 700 MB and a minute of wineboot: ten test classes
        each with a whole one filled the disk of a shared machine. False
        where the scratch folder's file system takes no overlay (itself an
        overlay, as in some containers): then the prefix is a whole one."""
        e2e.check_private_namespace()
        os.makedirs(os.path.dirname(self.base), exist_ok=True)
        with open(self.base + ".lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            done = os.path.join(self.base, ".quorvel-made")
            if not os.path.exists(done):
                # A base left half made by a run that was cut short goes.
                shutil.rmtree(self.base, ignore_errors=True)
                # The same base under every locale: a prefix's
                # programs take theirs from the environment they run in.
                base = WinePrefix(self.base, DEFAULT_LOCALE, self.classic_frames)
                base.ensure(lines, timeout)
                # wineboot linked COM1..8 to /dev/ttyS0..7 as it scanned them:
                # the base keeps none (each overlay makes its own and removes
                # them after its run), or a Wine started on it outside a
                # namespace would take the machine's own devices as COM ports.
                base.unlink_ports()
                open(done, "w").close()
        upper, work = self.path + ".changes", self.path + ".work"
        for folder in (self.path, upper, work):
            os.makedirs(folder, exist_ok=True)
        mounted = subprocess.run(["mount", "-t", "overlay", "quorvel-wine-prefix", "-o",
                                  f"lowerdir={self.base},upperdir={upper},workdir={work}", self.path],
                                 capture_output=True, text=True)
        if mounted.returncode != 0:
            print(f"no overlay prefix ({mounted.stderr.strip()}): making a whole one", file=sys.stderr)
            return False
        if not os.path.exists(os.path.join(self.path, "system.reg")):
            raise RuntimeError(f"the overlay of {self.base} at {self.path} shows no prefix")
        return True

    def _classic_frames(self) -> None:
        """Wine draws the windows' frames and title bars itself, as Windows
        does (so outer sizes are Windows' own), instead of leaving them to
        the window manager. Debian's Wine does not load the faces of its own
        font folder (fonts-wine): without a copy in the prefix, "MS Sans
        Serif" would fall back to a scalable look-alike through fontconfig
        and the caption buttons would miss their Marlett glyphs."""
        fonts = os.path.join(self.path, "drive_c", "windows", "Fonts")
        os.makedirs(fonts, exist_ok=True)
        for face in sorted(os.listdir(WINE_FONTS)) if os.path.isdir(WINE_FONTS) else []:
            if face.endswith((".fon", ".ttf")):
                shutil.copy2(os.path.join(WINE_FONTS, face), fonts)
        subprocess.run([WINE, "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Decorated",
                        "/d", "N", "/f"], env=self.env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60, check=False)
        self.wait_server()

    _DPI_KEYS = (r"HKCU\Control Panel\Desktop",
                 r"HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts")

    def set_dpi(self, lines: e2e.SerialLines, dpi: int) -> None:
        """LogPixels in both places Windows keeps it, for the next program
        started (once per change: the prefix remembers the last value)."""
        lines.verify()
        mark = os.path.join(self.path, "quorvel-logpixels")
        if os.path.exists(mark):
            with open(mark) as f:
                if f.read().strip() == str(dpi):
                    return
        for key in self._DPI_KEYS:
            subprocess.run([WINE, "reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi),
                            "/f"], env=self.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60, check=True)
        self.wait_server()
        with open(mark, "w") as f:
            f.write(f"{dpi}\n")

    def logpixels(self, lines: e2e.SerialLines) -> list[int | None]:
        """LogPixels as Wine's registry holds it, in each place."""
        lines.verify()
        out = []
        for key in self._DPI_KEYS:
            r = subprocess.run([WINE, "reg", "query", key, "/v", "LogPixels"], env=self.env(),
                               stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
            words = [w for line in r.stdout.splitlines() if "LogPixels" in line for w in line.split()]
            out.append(int(words[-1], 0) if words else None)
        return out

    def wait_server(self, timeout: float = 60.0) -> None:
        subprocess.run([WINESERVER, "--wait"], env=self.env(), timeout=timeout, check=False)

    def kill(self) -> None:
        """Ends every process of this prefix (only the ones our runs started
        use it) and waits for the server to go."""
        subprocess.run([WINESERVER, "-k"], env=self.env(), timeout=30, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wait_server()

    # -- COM ports ------------------------------------------------------------

    def _com_links(self) -> list[str]:
        if not os.path.isdir(self.dosdevices):
            return []
        return [os.path.join(self.dosdevices, n) for n in os.listdir(self.dosdevices)
                if n.lower().startswith("com") and n[3:].isdigit()]

    def unlink_ports(self) -> None:
        for link in self._com_links():
            os.unlink(link)

    def link_ports(self, lines: e2e.SerialLines) -> None:
        """COM n -> /dev/ttyS(n-1) for each present port, nothing else; the
        nodes are checked to be the namespace's pseudo-terminals first."""
        lines.verify()
        self.unlink_ports()
        os.makedirs(self.dosdevices, exist_ok=True)
        for com in lines.present:
            os.symlink(f"/dev/ttyS{com - 1}", os.path.join(self.dosdevices, f"com{com}"))
        self.check_ports(lines)

    def check_ports(self, lines: e2e.SerialLines) -> None:
        want = {f"com{com}": f"/dev/ttyS{com - 1}" for com in lines.present}
        have = {os.path.basename(link).lower(): os.readlink(link) for link in self._com_links()}
        if have != want:
            raise e2e.HarnessRefusal(f"Wine's COM links are {have}, expected {want}")


class WineProgram(e2e.Program):
    """One run of a Windows executable under Wine, copied into a private
    folder (the crash log goes next to it there)."""

    def __init__(self, exe: str, display: e2e.Display, prefix: WinePrefix, lines: e2e.SerialLines,
                 workdir: str, args=()):
        self.prefix = prefix
        self.lines = lines
        super().__init__(exe, display, workdir=workdir, args=args)

    def prepare(self) -> None:
        self.prefix.ensure(self.lines)
        self.prefix.set_dpi(self.lines, self.display.dpi)
        self.prefix.link_ports(self.lines)
        self.lines.verify()  # once more, right before anything may open a port

    def command(self) -> list[str]:
        return [WINE, self.exe, *self.args]

    def environment(self) -> dict[str, str]:
        return self.prefix.env(self.display)

    def close_by_user(self) -> bool:
        if self.close_window is not None:
            self.close_window()
            return True
        return False

    def after_end(self) -> None:
        self.prefix.kill()
        self.prefix.unlink_ports()


class WineSession(e2e.Session):
    """Serial lines, display and a Wine prefix: call it inside the namespace.
    The prefix lives at `prefix_path` (kept between sessions, as creating one
    takes seconds); its COM links are there only while a program runs."""

    def __init__(self, prefix_path: str, present=range(1, e2e.PORT_COUNT + 1), dpi: int = 96,
                 locale: str | None = None):
        super().__init__(present, dpi=dpi)
        # One base prefix beside the tests' own, each of which overlays it.
        self.prefix = WinePrefix(prefix_path, locale,
                                 base=os.path.join(os.path.dirname(os.path.abspath(prefix_path)), ".base"))
        try:
            self.prefix.ensure(self.lines)
            self.prefix.set_dpi(self.lines, dpi)
        except Exception:
            self.close()
            raise

    def wine_program(self, exe: str, args=()) -> WineProgram:
        self.before_start()
        run = WineProgram(exe, self.display, self.prefix, self.lines, self.next_workdir(), args)
        self.runs.append(run)
        return run

    def close(self) -> None:
        try:
            self.end_runs()
        finally:
            # Whatever is left of the prefix goes before the namespace does.
            self.prefix.kill()
            self.prefix.unlink_ports()
            super().close()
