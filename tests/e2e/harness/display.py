"""The X display: Xvfb with a window manager, X input through xdotool, pictures.

Display(dpi=96, scale_factor=None, wm="openbox") starts a server of its own
and the window manager. Its waits (all bounded, through waits.py) are for states:

- find(title) / wait_gone(title) / wait_closed(wid): a window mapped or gone;
- activate(wid, focus=False): the manager names the window active
  (_NET_ACTIVE_WINDOW), and with focus=True the window holds the keyboard
  focus too (Wine), before any key is sent; raises with what it saw;
- wait_painted(wid) / screenshot(): the window painted (see painted())
  before its picture is taken;
- settled_outer(wid): its frame stopped moving.
"""

from __future__ import annotations

import os
import subprocess
import tempfile
import time

import waits
from processes import CHILDREN

DISPLAY_NUMBERS = [*range(20, 40), *range(60, 200)]

# How each window manager the tests run under is started.
WINDOW_MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    # xfwm4 keeps its settings in xfconf, reached over a session bus: it
    # gets a bus of its own (see _session_bus).
    "xfwm4": ["xfwm4", "--compositor=off"],
    "icewm": ["icewm"],
    "fluxbox": ["fluxbox"],
}
# The managers that need a session bus.
NEEDS_SESSION_BUS = {"xfwm4"}

class Display:
    """An Xvfb server on a free display (:20..:39, :60..:199), with a window
    manager running: openbox, or another of WINDOW_MANAGERS named by `wm`.

    `dpi` (96, 120, 144, ...) is the server's resolution (Xvfb -dpi) and the
    Xft.dpi resource (the root window's RESOURCE_MANAGER, as xrdb sets it),
    which Qt takes its scale from; Wine takes LogPixels from its prefix
    (wine.WinePrefix.set_dpi, done by WineSession with this display's dpi).
    `scale_factor`, when given, goes to every program as QT_SCALE_FACTOR
    (otherwise the caller's QT_SCALE_FACTOR, if any, is passed through).
    `scale` is the two together: device pixels per 96-dpi pixel.
    """

    def __init__(self, width: int = 1280, height: int = 1024, logdir: str | None = None,
                 dpi: int = 96, scale_factor: float | None = None, wm: str = "openbox"):
        if wm not in WINDOW_MANAGERS:
            raise ValueError(f"no such window manager here: {wm}")
        self.dpi = int(dpi)
        self.wm_name = wm
        self.size = (width, height)
        self.logdir = logdir or tempfile.mkdtemp(prefix="quorvel-e2e-x-")
        self.number = None
        # :40..:59 are left to others; several test runs on one machine
        # (-j, other checkouts) take many numbers at once.
        for n in DISPLAY_NUMBERS:
            if os.path.exists(f"/tmp/.X{n}-lock"):
                continue
            with open(os.path.join(self.logdir, f"Xvfb-{n}.log"), "w") as log:
                p = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", f"{width}x{height}x24",
                                      "-nolisten", "tcp", "-noreset", "-dpi", str(self.dpi)],
                                     stdout=log, stderr=log, stdin=subprocess.DEVNULL)
            if self._wait_server(n, p):
                CHILDREN.add(p)
                self.xvfb = p
                self.number = n
                break
            if p.poll() is None:
                p.kill()
            p.wait()
        if self.number is None:
            raise RuntimeError("no free X display in :20..:39, :60..:199")
        self.name = f":{self.number}"
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("WAYLAND_DISPLAY", None)
        if scale_factor is not None:
            self.env["QT_SCALE_FACTOR"] = f"{scale_factor:g}"
        self.scale = self.dpi / 96 * float(self.env.get("QT_SCALE_FACTOR") or 1)
        # Before any client starts: Qt and Xft read it once, at connection.
        self.run(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                  f"Xft.dpi:\t{self.dpi}\n"])
        wm_env = dict(self.env)
        if wm in NEEDS_SESSION_BUS:
            wm_env.update(self._session_bus())
        with open(os.path.join(self.logdir, f"{wm}.log"), "w") as wmlog:
            self.wm = CHILDREN.add(subprocess.Popen(WINDOW_MANAGERS[wm], env=wm_env,
                                                    stdout=wmlog, stderr=wmlog,
                                                    stdin=subprocess.DEVNULL))
        self._wait_wm()

    def _session_bus(self) -> dict[str, str]:
        """A session bus for the window manager alone, a dbus-daemon this
        display starts and ends by its id (dbus-run-session would leave its
        daemon running when ended by a signal). GTK's accessibility bridge is
        kept off: it would start a bus launcher of its own that outlives the
        display."""
        path = os.path.join(self.logdir, "session-bus")
        with open(os.path.join(self.logdir, "dbus.log"), "w") as log:
            self.bus = CHILDREN.add(subprocess.Popen(
                ["dbus-daemon", "--session", "--nofork", f"--address=unix:path={path}"],
                env=self.env, stdout=log, stderr=log, stdin=subprocess.DEVNULL))
        waits.wait_until(lambda: os.path.exists(path), 10.0, "the session bus listening",
                         seen=lambda: self.bus.poll())
        return {"DBUS_SESSION_BUS_ADDRESS": f"unix:path={path}", "NO_AT_BRIDGE": "1",
                "GTK_A11Y": "none"}

    @staticmethod
    def _wait_server(n: int, p: subprocess.Popen, timeout: float = 10.0) -> bool:
        env = dict(os.environ, DISPLAY=f":{n}")

        def up():
            if p.poll() is not None:
                return "gone"
            # The display is ours only if the server's lock file names our
            # process: a server started at the same moment by a test running
            # in parallel may have won the number, and would answer xdpyinfo.
            if os.path.exists(f"/tmp/.X11-unix/X{n}") and Display._lock_pid(n) == p.pid:
                r = subprocess.run(["xdpyinfo"], env=env, capture_output=True)
                if r.returncode == 0 and p.poll() is None:
                    return "up"
            return None
        return waits.poll(up, timeout) == "up"

    @staticmethod
    def _lock_pid(n: int) -> int | None:
        try:
            with open(f"/tmp/.X{n}-lock") as f:
                return int(f.read().strip())
        except (OSError, ValueError):
            return None

    def _wait_wm(self, timeout: float = 10.0) -> None:
        waits.wait_until(
            lambda: "window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                            check=False).stdout,
            timeout, f"{self.wm_name} managing the display", seen=lambda: self.wm.poll())

    def run(self, args, check=True, timeout=10):
        return subprocess.run(args, env=self.env, capture_output=True, text=True,
                              check=check, timeout=timeout)

    # -- windows ------------------------------------------------------------

    def find(self, name: str, timeout: float = 30.0, visible: bool = True) -> int | None:
        """The one X window whose title matches `name` exactly, or None."""
        pattern = "^" + "".join("\\" + c if c in ".^$*+?()[]{}|\\" else c for c in name) + "$"
        args = ["xdotool", "search"] + (["--onlyvisible"] if visible else []) + ["--name", pattern]

        def found():
            ids = [int(x) for x in self.run(args, check=False).stdout.split()]
            return ids[-1] if ids else None
        return waits.poll(found, timeout)

    def wait_gone(self, name: str, timeout: float = 10.0) -> bool:
        return bool(waits.poll(lambda: self.find(name, timeout=0) is None, timeout))

    def viewable(self, wid: int) -> bool:
        r = self.run(["xwininfo", "-id", str(wid)], check=False)
        return r.returncode == 0 and "Map State: IsViewable" in r.stdout

    def wait_closed(self, wid: int, timeout: float = 10.0) -> bool:
        """Waits until the window is unmapped or destroyed."""
        return bool(waits.poll(lambda: not self.viewable(wid), timeout))

    def geometry(self, wid: int) -> tuple[int, int, int, int]:
        """(x, y, width, height) of a window's own area, in root coordinates."""
        out = self.run(["xwininfo", "-id", str(wid)]).stdout
        v = {}
        for line in out.splitlines():
            line = line.strip()
            for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
                if line.startswith(key + ":"):
                    v[key] = int(line.split(":")[1])
        return (v["Absolute upper-left X"], v["Absolute upper-left Y"], v["Width"], v["Height"])

    def frame_extents(self, wid: int) -> tuple[int, int, int, int]:
        """(left, right, top, bottom) the window manager's frame adds."""
        out = self.run(["xprop", "-id", str(wid), "_NET_FRAME_EXTENTS"], check=False).stdout
        if "=" not in out:
            return (0, 0, 0, 0)
        parts = [int(x) for x in out.split("=")[1].split(",")]
        return tuple(parts)  # type: ignore[return-value]

    def outer(self, wid: int) -> tuple[int, int, int, int]:
        """(x, y, width, height) of a window with the manager's frame."""
        x, y, w, h = self.geometry(wid)
        left, right, top, bottom = self.frame_extents(wid)
        return (x - left, y - top, w + left + right, h + top + bottom)

    def prop(self, wid: int, name: str) -> str:
        """The text after '=' (or ':') of one property, "" while it is not set."""
        out = self.run(["xprop", "-id", str(wid), name], check=False).stdout.strip()
        for sep in (" = ", ": "):
            if sep in out:
                return out.split(sep, 1)[1].strip()
        return ""

    def atoms(self, wid: int, name: str) -> set[str]:
        """The atoms of an ATOM[] property (_NET_WM_STATE, _NET_WM_ALLOWED_ACTIONS)."""
        return {a.strip() for a in self.prop(wid, name).split(",") if a.strip()}

    def motif_hints(self, wid: int) -> tuple[int, int, int] | None:
        """(flags, functions, decorations) of _MOTIF_WM_HINTS, None when unset."""
        text = self.prop(wid, "_MOTIF_WM_HINTS")
        if not text:
            return None
        v = [int(x, 0) for x in text.split(",")]
        return v[0], v[1], v[2]

    def transient_for(self, wid: int) -> int | None:
        text = self.prop(wid, "WM_TRANSIENT_FOR")
        return int(text.split("#")[-1], 0) if "#" in text else None

    def title_point(self, wid: int) -> tuple[int, int]:
        """A point on the window manager's title bar, on the caption, away
        from the buttons: root coordinates."""
        x, y, w, _ = self.outer(wid)
        top = self.frame_extents(wid)[2]
        return x + max(w // 4, 30), y + top // 2

    def drag(self, x: int, y: int, dx: int, dy: int) -> None:
        """Presses the first button at (x, y), moves by (dx, dy) in steps
        as a hand does, and lets go."""
        args = ["xdotool", "mousemove", str(x), str(y), "mousedown", "1"]
        for i in range(1, 5):
            args += ["sleep", "0.02", "mousemove", str(x + dx * i // 4), str(y + dy * i // 4)]
        args += ["sleep", "0.02", "mouseup", "1"]
        self.run(args)

    def double_click(self, x: int, y: int) -> None:
        self.run(["xdotool", "mousemove", str(x), str(y), "click", "--repeat", "2",
                  "--delay", "80", "1"])

    def settled_outer(self, wid: int, changed_from=None, timeout: float = 5.0):
        """The outer box once it has stopped changing (two reads alike), and
        differs from `changed_from` when that is given; None at the timeout."""
        last = [None]

        def settled():
            now = self.outer(wid)
            same = now == last[0] and (changed_from is None or now != changed_from)
            last[0] = now
            return now if same else None
        return waits.poll(settled, timeout)

    def title(self, wid: int) -> str:
        return self.run(["xdotool", "getwindowname", str(wid)], check=False).stdout.rstrip("\n")

    def active(self) -> int | None:
        """The window the window manager names active (_NET_ACTIVE_WINDOW on
        the root), None while it names none (it may name none for a while
        after a window is mapped: openbox focuses no window mapped without
        a user time, as Wine maps its windows)."""
        text = self.prop_root("_NET_ACTIVE_WINDOW")
        if "#" not in text:
            return None
        wid = int(text.split("#")[-1].split(",")[0].strip(), 0)
        return wid or None

    def focus(self) -> int | None:
        """The top-level window holding the X keyboard focus (XGetInputFocus,
        walked up to the client window), None when the focus is nowhere."""
        r = self.run(["xdotool", "getwindowfocus"], check=False)
        return int(r.stdout) if r.returncode == 0 and r.stdout.strip() else None

    def _in_front(self, wid: int, focus: bool) -> bool:
        return self.active() == wid and (not focus or self.focus() == wid)

    def _front_seen(self) -> str:
        return f"active window {self.active()}, keyboard focus {self.focus()}"

    def wait_active(self, wid: int, timeout: float = 5.0, focus: bool = False) -> bool:
        """Waits until the window manager names `wid` active (and, with
        `focus`, `wid` holds the keyboard focus); False at the timeout."""
        return bool(waits.poll(lambda: self._in_front(wid, focus), timeout))

    def activate(self, wid: int, timeout: float = 10.0, focus: bool = False) -> None:
        """Makes `wid` the active window, as a click on it would, and waits
        until the manager names it active (with `focus`, until it also
        holds the keyboard focus, which Wine gives its window only once
        the manager has activated it). Asks again while it is not (a
        request made while the window was still being mapped is lost).
        Raises WaitTimeout with the active and focused windows seen."""
        last_ask = [0.0]

        def there():
            if self._in_front(wid, focus):
                return True
            if time.monotonic() - last_ask[0] >= 0.5:
                self.run(["xdotool", "windowactivate", str(wid)], check=False)
                last_ask[0] = time.monotonic()
            return False
        waits.wait_until(there, timeout, f"window {wid} active" + (" with the focus" if focus else ""),
                         seen=self._front_seen)

    def prop_root(self, name: str) -> str:
        out = self.run(["xprop", "-root", name], check=False).stdout.strip()
        for sep in (" = ", ": "):
            if sep in out:
                return out.split(sep, 1)[1].strip()
        return ""

    def xft_dpi(self) -> int | None:
        """Xft.dpi as the root window's resources hold it (what Qt reads)."""
        for line in self.prop_root("RESOURCE_MANAGER").strip('"').split("\\n"):
            if line.startswith("Xft.dpi:"):
                return int(line.split(":", 1)[1].strip().replace("\\t", ""))
        return None

    def pid_of(self, wid: int) -> int | None:
        r = self.run(["xdotool", "getwindowpid", str(wid)], check=False)
        return int(r.stdout) if r.returncode == 0 and r.stdout.strip() else None

    # -- input --------------------------------------------------------------

    def click(self, wid: int, x: int, y: int, button: int = 1) -> None:
        """Clicks at (x, y) relative to the window's own top-left corner."""
        self.run(["xdotool", "mousemove", "--window", str(wid), str(x), str(y),
                  "click", str(button)])

    def key(self, *keys: str) -> None:
        """Presses keys (xdotool names: alt+x, Return, Tab) in the focused window."""
        self.run(["xdotool", "key", "--delay", "30", *keys])

    def close_by_key(self, wid: int, keys: str = "alt+F4", timeout: float = 10.0) -> bool:
        """Presses the window manager's close key for the active window
        `wid` and waits until it has closed; True once it has.

        A manager may let such a key through to the client for a moment
        after it has named a newly mapped window active (xfwm4 does, for a
        dialog's first showing: the client gets the F4 itself and no close
        request comes), as a person would see a press that did nothing. So
        the key is pressed again, as that person would, while the window is
        still shown, still active and still holds the focus a second after
        the last press; a close request the program takes closes it before
        then, and a program that ignores the request still fails here."""
        deadline = time.monotonic() + timeout
        while True:
            self.key(keys)
            if self.wait_closed(wid, min(1.0, max(0.0, deadline - time.monotonic()))):
                return True
            if time.monotonic() >= deadline or not self._in_front(wid, True):
                return self.wait_closed(wid, max(0.0, deadline - time.monotonic()))

    def type(self, text: str) -> None:
        self.run(["xdotool", "type", "--delay", "20", text])


    def set_clipboard(self, text: str, timeout: float = 10.0) -> None:
        """Makes `text` the CLIPBOARD selection (served by an xclip of ours
        until the display goes) and waits until the display hands it out."""
        p = CHILDREN.add(subprocess.Popen(["xclip", "-selection", "clipboard", "-quiet", "-i"],
                                          env=self.env, stdin=subprocess.PIPE,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        p.stdin.write(text.encode())
        p.stdin.close()
        waits.wait_until(
            lambda: self.run(["xclip", "-selection", "clipboard", "-o"], check=False).stdout == text,
            timeout, "the clipboard holding the text", seen=lambda: p.poll())

    def close_box(self, wid: int) -> None:
        """Clicks the close box of the window manager's title bar.

        openbox draws its title bar (layout NLIMC, close box last) above the
        client; the close box sits at its right end, centred in the title.
        """
        x, y, w, _ = self.geometry(wid)
        left, right, top, _ = self.frame_extents(wid)
        cx = x + w + right - 4 - 8  # inside the frame's right padding
        cy = y - top // 2 - 1
        self.run(["xdotool", "mousemove", str(cx), str(cy), "click", "1"])

    # -- pictures -----------------------------------------------------------

    def painted(self, wid: int) -> bytes | None:
        """The window's pixels once it shows a finished picture, else None:
        not one flat colour, no unpainted block (8x8 pixels of pure black,
        which no control of ours draws: an X window not yet drawn into is
        black), and the same pixels twice in a row but for a blinking caret
        (on a loaded machine two grabs may each take longer than the
        caret's half period)."""
        x, y, w, h = self.geometry(wid)
        first = self.grab(x, y, w, h)
        if len(set(first[i:i + 3] for i in range(0, len(first), 3 * 97))) <= 1:
            return None
        if _black_block(first, w, h, 8):
            return None
        return first if _caret_apart(first, self.grab(x, y, w, h), w, self.scale) else None

    def wait_painted(self, wid: int, timeout: float = 10.0) -> None:
        """Waits until the window is painted (see painted()); raises WaitTimeout."""
        waits.wait_until(lambda: self.painted(wid) is not None, timeout, f"window {wid} painted",
                         seen=lambda: f"geometry {self.geometry(wid)}, viewable {self.viewable(wid)}")

    def screenshot(self, wid: int, path: str, with_frame: bool = True) -> None:
        """A picture of the window, taken once it is painted and has stopped
        moving."""
        if self.settled_outer(wid) is None:
            raise waits.WaitTimeout(f"window {wid} kept moving")
        self.wait_painted(wid)
        x, y, w, h = self.geometry(wid)
        if with_frame:
            left, right, top, bottom = self.frame_extents(wid)
            x, y, w, h = x - left, y - top, w + left + right, h + top + bottom
        self.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", path],
                 timeout=30)

    def grab(self, x: int, y: int, w: int, h: int) -> bytes:
        """The screen's pixels in a root-relative box, as RGB bytes."""
        r = subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}",
                            "+repage", "-depth", "8", "rgb:-"],
                           env=self.env, capture_output=True, check=True, timeout=30)
        return r.stdout

    def popup_of(self, pid: int) -> int | None:
        """A visible pop-up (menu) window of the process, if one is open.

        Told by override-redirect: the window type Qt sets on a menu is not
        reliable (a menu shown again after a modal window says NORMAL)."""
        r = self.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], check=False)
        for wid in r.stdout.split():
            info = self.run(["xwininfo", "-id", wid], check=False).stdout
            if "Override Redirect State: yes" in info:
                return int(wid)
        return None

    def windows_of(self, pid: int) -> list[int]:
        """Visible windows of a process (by _NET_WM_PID) that have a title."""
        # --all: a window must match the pid and the name (xdotool's default
        # takes either, which would find every program's titled windows).
        r = self.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                      "--name", "."], check=False)
        return [int(x) for x in r.stdout.split()]

    def popups(self) -> list[int]:
        """Visible override-redirect windows on the screen (menus, whoever's)."""
        r = self.run(["xwininfo", "-root", "-children"], check=False)
        out = []
        for line in r.stdout.splitlines():
            line = line.strip()
            if not line.startswith("0x"):
                continue
            wid = line.split()[0]
            info = self.run(["xwininfo", "-id", wid], check=False).stdout
            if "Map State: IsViewable" in info and "Override Redirect State: yes" in info:
                out.append(int(wid, 16))
        return out

    def close(self) -> None:
        for p in (getattr(self, "wm", None), getattr(self, "bus", None), getattr(self, "xvfb", None)):
            if p is not None and p.poll() is None:
                p.terminate()
                try:
                    p.wait(3)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()




def _caret_apart(a: bytes, b: bytes, w: int, scale: float) -> bool:
    """Whether two RGB pictures of one window are the same but for, at most,
    an edit box's caret: what differs fits in a box at most 3 px wide and as
    tall as a line of text (24 px at 96 dpi, scaled)."""
    if a == b:
        return True
    if len(a) != len(b):
        return False
    stride = 3 * w
    rows = [r for r in range(len(a) // stride) if a[r * stride:(r + 1) * stride] != b[r * stride:(r + 1) * stride]]
    if rows[-1] - rows[0] + 1 > 24 * scale:
        return False
    left, right = w, -1
    for r in rows:
        row_a, row_b = a[r * stride:(r + 1) * stride], b[r * stride:(r + 1) * stride]
        columns = [i // 3 for i in range(0, stride, 3) if row_a[i:i + 3] != row_b[i:i + 3]]
        left, right = min(left, columns[0]), max(right, columns[-1])
    return right - left + 1 <= 3


def _black_block(rgb: bytes, w: int, h: int, size: int) -> bool:
    """Whether a `size` x `size` block of pure black lies in the RGB picture."""
    run = b"\0" * (3 * size)
    stride = 3 * w
    starts = []  # per row: pixel columns where `size` black pixels begin
    for r in range(h):
        row = rgb[r * stride:(r + 1) * stride]
        cols, i = set(), row.find(run)
        while i >= 0:
            if i % 3 == 0:
                cols.add(i // 3)
            i = row.find(run, i + 1)
        starts.append(cols)
    for r in range(h - size + 1):
        common = starts[r]
        for k in range(1, size):
            if not common:
                break
            common = common & starts[r + k]
        if common:
            return True
    return False
