"""Harness for the real-process tests and benchmarks of Quorvel.

It runs a program the way a technician meets it: its own X server (Xvfb) with
a light window manager (openbox), real X input through xdotool, and serial
ports that are pseudo-terminals whose master side the test reads.

Safety. On the machines we test on, /dev/ttyS0 is the machine's own console,
and the real /dev/ttyS1..7 may not exist at all. So nothing here ever opens a
real /dev/ttyS* device. The calling script is re-run inside a private mount
namespace (``unshare -m --propagation private``); there a fresh /dev (a tmpfs
holding binds of the harmless nodes) replaces the real one, and every
/dev/ttySn in it is a bind of a pseudo-terminal slave. Before any program is
started, the harness checks with stat that each /dev/ttySn is the
pseudo-terminal it should be (same device numbers) and that no other
/dev/ttyS* exists; otherwise it refuses to go on. Where the namespace cannot
be made (not root, no unshare, a kernel that forbids it), the script exits
with SKIP_RC and says why; it never runs unguarded.

What it does not do: it lists no serial ports and knows nothing of the
program's internals beyond the window titles and the control positions it is
told.
"""

from __future__ import annotations

import contextlib
import ctypes
import errno
import glob
import os
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import termios
import time

SKIP_RC = 77  # ctest's SKIP_RETURN_CODE for these tests
PORT_COUNT = 8  # COM 1..8 are /dev/ttyS0..7
_NS_MARK = "QUORVEL_E2E_PARENT_MNT_NS"

STX = b"\x02"
ETX = b"\x03"


class HarnessRefusal(RuntimeError):
    """The guard found the environment unsafe; nothing was started."""


def skip(reason: str) -> None:
    print(f"SKIPPED: real-process test not run: {reason}", file=sys.stderr, flush=True)
    sys.exit(SKIP_RC)


# --------------------------------------------------------------------------
# The private mount namespace


def _mnt_ns(pid: str = "self") -> str:
    return os.readlink(f"/proc/{pid}/ns/mnt")


def enter_private_namespace() -> None:
    """Re-runs the calling script in a private mount namespace.

    Returns only inside the namespace, after check_private_namespace(); the
    outer process is replaced by unshare and ends with the inner one's status.
    """
    if os.environ.get(_NS_MARK):
        check_private_namespace()
        return
    if os.geteuid() != 0:
        skip("a private mount namespace needs root (unshare -m)")
    if shutil.which("unshare") is None:
        skip("unshare (util-linux) is not installed")
    probe = subprocess.run(["unshare", "-m", "--propagation", "private", "true"],
                           capture_output=True, text=True)
    if probe.returncode != 0:
        skip(f"cannot make a private mount namespace: {probe.stderr.strip() or probe.returncode}")
    env = dict(os.environ)
    env[_NS_MARK] = _mnt_ns()
    sys.stdout.flush()
    sys.stderr.flush()
    os.execvpe("unshare", ["unshare", "-m", "--propagation", "private", "--",
                           sys.executable, os.path.abspath(sys.argv[0]), *sys.argv[1:]], env)


def check_private_namespace() -> None:
    """Refuses unless this process has a mount namespace of its own in which
    no mount propagates to or from any other namespace."""
    parent = os.environ.get(_NS_MARK, "")
    mine = _mnt_ns()
    if not parent or mine == parent:
        raise HarnessRefusal(f"not in a mount namespace of our own (ours {mine}, parent {parent!r})")
    with open("/proc/self/mountinfo") as f:
        for line in f:
            fields = line.split()
            # Optional fields sit between the sixth field and the "-" separator.
            optional = fields[6:fields.index("-")]
            if any(o.startswith(("shared:", "master:")) for o in optional):
                raise HarnessRefusal(f"mount {fields[4]} is not private: {' '.join(optional)}")


def _mount(*args: str) -> None:
    subprocess.run(["mount", *args], check=True)


# --------------------------------------------------------------------------
# Serial lines: pseudo-terminals bound over /dev/ttyS0..7


class SerialLines:
    """Eight pseudo-terminals standing in for COM 1 to COM 8, and USB adapters.

    `present` says which COM numbers (1..8) get a /dev/ttyS node; the others
    do not exist in the namespace, so opening them fails with ENOENT as an
    absent port does. `adapters` maps COM numbers to USB adapter names
    ({3: "ttyUSB0"}): each is one more pseudo-terminal, bound at /dev/<name>,
    with the udev rule's link /dev/serial/by-com/COM<n> to it. `gone` are COM
    numbers whose link is left behind by an adapter that was pulled (it
    points at a /dev node that does not exist).

    The harness holds only the masters: a program that has a slave open is
    another holder of that port, so the harness keeps none. While no program
    has a slave open its master reads fail with EIO; the read helpers wait
    through that. The lines are left as the driver makes them (cooked): the
    program sets its own. The namespace also gets a lock folder of its own
    (a tmpfs over the real /var/lock), so the UUCP lock files the program
    takes for these ports are never seen outside.
    """

    _KEEP = ("null", "zero", "full", "random", "urandom", "tty")

    def __init__(self, present=range(1, PORT_COUNT + 1), adapters=None, gone=()):
        check_private_namespace()
        self.present = sorted(set(present))
        self.adapters: dict[int, str] = dict(adapters or {})
        self.gone = sorted(set(gone))
        self.masters: dict[int | str, int] = {}
        self.rdevs: dict[int | str, int] = {}
        self.slave_paths: dict[int | str, str] = {}
        for key in [*range(1, PORT_COUNT + 1), *self.adapters.values()]:
            master, slave = os.openpty()
            os.set_blocking(master, False)
            self.masters[key] = master
            self.slave_paths[key] = os.ttyname(slave)
            self.rdevs[key] = os.fstat(slave).st_rdev
            os.close(slave)
        self._root = tempfile.mkdtemp(prefix="quorvel-e2e-dev-")
        self._lock_dir = os.path.realpath("/var/lock")
        self._lock_dev = None
        self._build_dev()
        self.verify()

    def _build_dev(self) -> None:
        root = self._root
        _mount("-t", "tmpfs", "-o", "mode=755,size=1m", "quorvel-e2e-dev", root)
        for name in self._KEEP:
            open(os.path.join(root, name), "w").close()
            _mount("--bind", f"/dev/{name}", os.path.join(root, name))
        os.mkdir(os.path.join(root, "pts"))
        _mount("--rbind", "/dev/pts", os.path.join(root, "pts"))
        os.mkdir(os.path.join(root, "shm"))
        _mount("-t", "tmpfs", "-o", "mode=1777", "quorvel-e2e-shm", os.path.join(root, "shm"))
        # /dev/ptmx leads to the multiplexer of the devpts bound above: a
        # bind of the outer /dev/ptmx finds no devpts beside it, so openpty
        # would fail in here.
        for link, target in (("ptmx", "pts/ptmx"), ("fd", "/proc/self/fd"), ("stdin", "/proc/self/fd/0"),
                             ("stdout", "/proc/self/fd/1"), ("stderr", "/proc/self/fd/2")):
            os.symlink(target, os.path.join(root, link))
        for com in self.present:
            node = os.path.join(root, f"ttyS{com - 1}")
            open(node, "w").close()
            _mount("--bind", self.slave_paths[com], node)
        if self.adapters or self.gone:
            os.makedirs(os.path.join(root, "serial", "by-com"))
        for com, name in self.adapters.items():
            node = os.path.join(root, name)
            open(node, "w").close()
            _mount("--bind", self.slave_paths[name], node)
            os.symlink(f"../../{name}", os.path.join(root, "serial", "by-com", f"COM{com}"))
        for com in self.gone:
            os.symlink(f"../../ttyUSB{90 + com}", os.path.join(root, "serial", "by-com", f"COM{com}"))
        # Binds under /dev from here on stay in this namespace: checked above.
        check_private_namespace()
        _mount("--rbind", root, "/dev")
        if os.path.isdir(self._lock_dir):
            _mount("-t", "tmpfs", "-o", "mode=1777,size=1m", "quorvel-e2e-lock", self._lock_dir)
            self._lock_dev = os.stat(self._lock_dir).st_dev

    def verify(self) -> None:
        """Refuses unless every serial node is the pseudo-terminal meant for it."""
        check_private_namespace()
        expected = {f"/dev/ttyS{com - 1}" for com in self.present}
        found = set(glob.glob("/dev/ttyS*"))
        if found != expected:
            raise HarnessRefusal(f"/dev/ttyS* are {sorted(found)}, expected {sorted(expected)}")
        usb = {f"/dev/{name}" for name in self.adapters.values()}
        found = set(glob.glob("/dev/ttyUSB*") + glob.glob("/dev/ttyACM*"))
        if found != usb:
            raise HarnessRefusal(f"USB serial nodes are {sorted(found)}, expected {sorted(usb)}")
        nodes = [(f"/dev/ttyS{com - 1}", com) for com in self.present]
        nodes += [(f"/dev/{name}", name) for name in self.adapters.values()]
        for path, key in nodes:
            st = os.stat(path)
            want = self.rdevs[key]
            if not stat.S_ISCHR(st.st_mode) or st.st_rdev != want:
                raise HarnessRefusal(
                    f"{path} is device {os.major(st.st_rdev)}:{os.minor(st.st_rdev)}, "
                    f"not the pseudo-terminal {os.major(want)}:{os.minor(want)}")
        links = {f"/dev/serial/by-com/COM{com}" for com in [*self.adapters, *self.gone]}
        found = set(glob.glob("/dev/serial/by-com/*"))
        if found != links:
            raise HarnessRefusal(f"COM number links are {sorted(found)}, expected {sorted(links)}")
        for com, name in self.adapters.items():
            target = os.path.realpath(f"/dev/serial/by-com/COM{com}")
            if target != f"/dev/{name}":
                raise HarnessRefusal(f"/dev/serial/by-com/COM{com} leads to {target}, not /dev/{name}")
        for com in self.gone:
            if os.path.exists(f"/dev/serial/by-com/COM{com}"):
                raise HarnessRefusal(f"/dev/serial/by-com/COM{com} should lead nowhere")
        if self._lock_dev is not None and os.stat(self._lock_dir).st_dev != self._lock_dev:
            raise HarnessRefusal(f"{self._lock_dir} is not the namespace's own lock folder")

    @staticmethod
    def _read_some(fd: int, count: int, deadline: float) -> bytes:
        """Up to `count` bytes as soon as some come, or b"" at the deadline.

        A master whose slave nobody has open reads EIO (and polls as hung
        up): then nothing has come yet, and it is looked at again shortly."""
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return b""
            if not select.select([fd], [], [], left)[0]:
                continue
            try:
                chunk = os.read(fd, count)
            except BlockingIOError:
                continue
            except OSError as e:
                if e.errno != errno.EIO:
                    raise
                time.sleep(min(0.01, max(0.0, deadline - time.monotonic())))
                continue
            if chunk:
                return chunk

    def read(self, com, count: int, timeout: float = 3.0) -> bytes:
        """Reads until `count` bytes came from COM `com` (or the adapter
        named `com`) or `timeout` passed."""
        out = b""
        deadline = time.monotonic() + timeout
        fd = self.masters[com]
        while len(out) < count:
            chunk = self._read_some(fd, count - len(out), deadline)
            if not chunk:
                break
            out += chunk
        return out

    def frames(self, com, n: int, timeout: float = 3.0) -> list[bytes]:
        """Reads until `n` whole frames (through their ETX) came, or timeout."""
        out = b""
        deadline = time.monotonic() + timeout
        fd = self.masters[com]
        while out.count(ETX) < n:
            chunk = self._read_some(fd, 4096, deadline)
            if not chunk:
                break
            out += chunk
        return split_frames(out)

    def quiet(self, com, quiet: float = 0.3) -> bytes:
        """Whatever arrives until nothing more came for `quiet` seconds."""
        out = b""
        fd = self.masters[com]
        while True:
            chunk = self._read_some(fd, 4096, time.monotonic() + quiet)
            if not chunk:
                return out
            out += chunk

    def line_settings(self, com):
        """termios of the slave as the program left it: (ispeed, ospeed, cflag).
        Read through the master, which on Linux gives the slave's settings."""
        attrs = termios.tcgetattr(self.masters[com])
        return attrs[4], attrs[5], attrs[2]

    def close(self) -> None:
        if self._lock_dev is not None:
            with contextlib.suppress(subprocess.CalledProcessError):
                subprocess.run(["umount", self._lock_dir], check=True, capture_output=True)
        with contextlib.suppress(subprocess.CalledProcessError):
            subprocess.run(["umount", "-R", "/dev"], check=True, capture_output=True)
        with contextlib.suppress(subprocess.CalledProcessError, OSError):
            subprocess.run(["umount", "-R", self._root], check=True, capture_output=True)
            os.rmdir(self._root)
        for fd in self.masters.values():
            with contextlib.suppress(OSError):
                os.close(fd)


def split_frames(data: bytes) -> list[bytes]:
    """Splits bytes at each ETX, keeping it; a trailing partial frame is kept too."""
    frames, start = [], 0
    for i, b in enumerate(data):
        if b == ETX[0]:
            frames.append(data[start:i + 1])
            start = i + 1
    if start < len(data):
        frames.append(data[start:])
    return frames


def hexs(data: bytes) -> str:
    return " ".join(f"{b:02x}" for b in data)


# --------------------------------------------------------------------------
# Processes we start, ended only by their own id


class _Children:
    """Every process this harness started, so that cleanup ends exactly those."""

    def __init__(self):
        self.procs: list[subprocess.Popen] = []
        self.extra_pids: set[int] = set()

    def add(self, p: subprocess.Popen) -> subprocess.Popen:
        self.procs.append(p)
        return p

    def end_all(self) -> None:
        for p in reversed(self.procs):
            if p.poll() is None:
                with contextlib.suppress(ProcessLookupError):
                    p.terminate()
                try:
                    p.wait(3)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait(3)
        for pid in list(self.extra_pids):
            with contextlib.suppress(ProcessLookupError, ChildProcessError):
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
        self.procs.clear()
        self.extra_pids.clear()


CHILDREN = _Children()


def become_subreaper() -> None:
    """Orphans of our children (the program's restarted instance) become ours."""
    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_CHILD_SUBREAPER = 36
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


# --------------------------------------------------------------------------
# X display with a window manager


# How each window manager the tests run under is started.
WINDOW_MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    # xfwm4 keeps its settings in xfconf, reached over a session bus.
    "xfwm4": ["dbus-run-session", "--", "xfwm4", "--compositor=off"],
    "icewm": ["icewm"],
    "fluxbox": ["fluxbox"],
}


class Display:
    """An Xvfb server on a free display of :20..:39, with a window manager
    (openbox unless `wm` names another of WINDOW_MANAGERS) running.

    `dpi` is the server's resolution (Xvfb -dpi) and the Xft.dpi resource
    (the root window's RESOURCE_MANAGER, as xrdb sets it), which Qt takes its
    scale from; `scale_factor`, when given, goes to every program as
    QT_SCALE_FACTOR. `scale` is the two together: device pixels per 96-dpi
    pixel.
    """

    def __init__(self, width: int = 1280, height: int = 1024, logdir: str | None = None,
                 dpi: int = 96, scale_factor: float | None = None, wm: str = "openbox"):
        self.dpi = int(dpi)
        self.wm_name = wm
        self.scale = self.dpi / 96 * (scale_factor or 1)
        self.size = (width, height)
        self.logdir = logdir or tempfile.mkdtemp(prefix="quorvel-e2e-x-")
        self.number = None
        for n in range(20, 40):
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
            raise RuntimeError("no free X display in :20..:39")
        self.name = f":{self.number}"
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.pop("QT_SCALE_FACTOR", None)
        if scale_factor is not None:
            self.env["QT_SCALE_FACTOR"] = f"{scale_factor:g}"
        # Before any client starts: Qt reads it once, at connection.
        self.run(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                  f"Xft.dpi:\t{self.dpi}\n"])
        with open(os.path.join(self.logdir, f"{wm}.log"), "w") as wmlog:
            self.wm = CHILDREN.add(subprocess.Popen(WINDOW_MANAGERS[wm], env=self.env,
                                                    stdout=wmlog, stderr=wmlog,
                                                    stdin=subprocess.DEVNULL))
        self._wait_wm()

    @staticmethod
    def _wait_server(n: int, p: subprocess.Popen, timeout: float = 10.0) -> bool:
        deadline = time.monotonic() + timeout
        env = dict(os.environ, DISPLAY=f":{n}")
        while time.monotonic() < deadline:
            if p.poll() is not None:
                return False
            # The display is ours only if the server's lock file names our
            # process: a server started at the same moment by a test running
            # in parallel may have won the number, and would answer xdpyinfo.
            if os.path.exists(f"/tmp/.X11-unix/X{n}") and Display._lock_pid(n) == p.pid:
                r = subprocess.run(["xdpyinfo"], env=env, capture_output=True)
                if r.returncode == 0 and p.poll() is None:
                    return True
            time.sleep(0.05)
        return False

    @staticmethod
    def _lock_pid(n: int) -> int | None:
        try:
            with open(f"/tmp/.X{n}-lock") as f:
                return int(f.read().strip())
        except (OSError, ValueError):
            return None

    def _wait_wm(self, timeout: float = 10.0) -> None:
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            r = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False)
            if "window id" in r.stdout:
                return
            time.sleep(0.05)
        raise RuntimeError(f"{self.wm_name} did not come up")

    def run(self, args, check=True, timeout=10):
        return subprocess.run(args, env=self.env, capture_output=True, text=True,
                              check=check, timeout=timeout)

    # -- windows ------------------------------------------------------------

    def find(self, name: str, timeout: float = 10.0, visible: bool = True) -> int | None:
        """The one X window whose title matches `name` exactly, or None."""
        pattern = "^" + "".join("\\" + c if c in ".^$*+?()[]{}|\\" else c for c in name) + "$"
        deadline = time.monotonic() + timeout
        while True:
            args = ["xdotool", "search"] + (["--onlyvisible"] if visible else []) + ["--name", pattern]
            r = self.run(args, check=False)
            ids = [int(x) for x in r.stdout.split()]
            if ids:
                return ids[-1]
            if time.monotonic() >= deadline:
                return None
            time.sleep(0.05)

    def wait_gone(self, name: str, timeout: float = 10.0) -> bool:
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.find(name, timeout=0) is None:
                return True
            time.sleep(0.05)
        return False

    def viewable(self, wid: int) -> bool:
        r = self.run(["xwininfo", "-id", str(wid)], check=False)
        return r.returncode == 0 and "Map State: IsViewable" in r.stdout

    def wait_closed(self, wid: int, timeout: float = 10.0) -> bool:
        """Waits until the window is unmapped or destroyed."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.viewable(wid):
                return True
            time.sleep(0.05)
        return False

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
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            now = self.outer(wid)
            if now == last and (changed_from is None or now != changed_from):
                return now
            last = now
            time.sleep(0.05)
        return None

    def title(self, wid: int) -> str:
        return self.run(["xdotool", "getwindowname", str(wid)], check=False).stdout.rstrip("\n")

    def active(self) -> int | None:
        r = self.run(["xdotool", "getactivewindow"], check=False)
        return int(r.stdout) if r.returncode == 0 and r.stdout.strip() else None

    def wait_active(self, wid: int, timeout: float = 5.0) -> bool:
        """Waits until `wid` has the input focus (a window just mapped may not yet)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.active() == wid:
                return True
            time.sleep(0.05)
        return False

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

    def type(self, text: str) -> None:
        self.run(["xdotool", "type", "--delay", "20", text])

    def activate(self, wid: int) -> None:
        self.run(["xdotool", "windowactivate", "--sync", str(wid)], check=False)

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

    def screenshot(self, wid: int, path: str, with_frame: bool = True) -> None:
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

    def close(self) -> None:
        for p in (getattr(self, "wm", None), getattr(self, "xvfb", None)):
            if p is not None and p.poll() is None:
                p.terminate()
                try:
                    p.wait(3)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()


# --------------------------------------------------------------------------
# The program under test


class Program:
    """One run of an executable, copied into a private folder of its own.

    The copy puts whatever the program writes next to its executable (the
    crash log) into that folder, away from the build tree and other tests.
    """

    def __init__(self, exe: str, display: Display, workdir: str | None = None,
                 name: str | None = None, args=(), copy: bool = True, user: int | None = None,
                 extra_env: dict | None = None):
        self.display = display
        self.workdir = workdir or tempfile.mkdtemp(prefix="quorvel-e2e-run-")
        self.exe = os.path.join(self.workdir, name or os.path.basename(exe)) if copy else exe
        if copy and not os.path.exists(self.exe):
            shutil.copy2(exe, self.exe)
        runtime = os.path.join(self.workdir, "xdg-runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        if user is not None:
            os.chown(runtime, user, user)
        env = dict(display.env, QT_QPA_PLATFORM="xcb", HOME=self.workdir,
                   XDG_RUNTIME_DIR=runtime, LC_ALL="C.UTF-8", QT_ACCESSIBILITY="0")
        env.update(extra_env or {})
        for name in [k for k, v in env.items() if v is None]:
            del env[name]  # None: left unset (QT_QPA_PLATFORM: the program chooses)
        self.log_path = os.path.join(self.workdir, "program.log")
        self.started = time.monotonic()
        with open(self.log_path, "w") as log:
            self.proc = CHILDREN.add(subprocess.Popen([self.exe, *args], cwd=self.workdir,
                                                      env=env, stdout=log, stderr=log,
                                                      stdin=subprocess.DEVNULL, user=user,
                                                      group=user,
                                                      extra_groups=None if user is None else []))
        self.pid = self.proc.pid

    def wait(self, timeout: float = 15.0) -> int:
        """Exit code; raises on timeout."""
        return self.proc.wait(timeout)

    def running(self) -> bool:
        return self.proc.poll() is None

    def end(self) -> None:
        """Ends this run (by its process id) if it is still going."""
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def log(self) -> str:
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def path_beside(self, ext: str) -> str:
        """The executable's path with its extension replaced by `ext`."""
        base, _ = os.path.splitext(self.exe)
        return base + ext


def cpu_seconds(pid: int) -> float:
    """User plus system CPU time of a live process, all its threads."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


def wakeups(pid: int) -> int:
    """Context switches of every thread of a process so far."""
    total = 0
    for status in glob.glob(f"/proc/{pid}/task/*/status"):
        with contextlib.suppress(OSError), open(status) as f:
            for line in f:
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    total += int(line.split()[1])
    return total


class Session:
    """Serial lines and display together, the usual test set-up; call it inside
    the namespace. Its scratch folder goes at close() unless QUORVEL_E2E_KEEP
    is set (then its path is printed, for the logs and pictures in it)."""

    def __init__(self, present=range(1, PORT_COUNT + 1), adapters=None, gone=(), **display):
        become_subreaper()
        self.tmp = tempfile.mkdtemp(prefix="quorvel-e2e-")
        self.lines = SerialLines(present, adapters, gone)
        self.display = Display(logdir=self.tmp, **display)
        self._runs = 0

    def program(self, exe: str, **kw) -> Program:
        self.lines.verify()  # once more, right before anything may open a port
        self._runs += 1
        workdir = kw.pop("workdir", None) or os.path.join(self.tmp, f"run{self._runs}")
        os.makedirs(workdir, exist_ok=True)
        return Program(exe, self.display, workdir=workdir, **kw)

    def close(self) -> None:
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


