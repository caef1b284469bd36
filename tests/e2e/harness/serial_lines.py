"""Serial lines: pseudo-terminals bound over /dev/ttyS0..7 inside the
private namespace (see namespace.py), their masters read by the test.

Besides reading frames, SerialLines answers whether a program that has ended
gave its port back: `exclusive(com)` reads TIOCGEXCL of the line, and
`check_released()` raises PortStillHeld while any line is still exclusive or
a UUCP lock file is left in the namespace's /var/lock. The Session checks it
before every program it starts on the same lines.
"""

from __future__ import annotations

import contextlib
import errno
import fcntl
import glob
import os
import select
import stat
import struct
import subprocess
import tempfile
import termios
import time

import waits
from namespace import HarnessRefusal, _mount, check_private_namespace

PORT_COUNT = 8  # COM 1..8 are /dev/ttyS0..7
STX = b"\x02"
ETX = b"\x03"
TIOCGEXCL = 0x80045440  # Linux: _IOR('T', 0x40, int)


class PortStillHeld(AssertionError):
    """A program has ended but a line is still exclusive or locked."""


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
                waits.pause(0.01, deadline)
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


    # -- a program's hold on a line ------------------------------------------------

    def _open_slave(self, com) -> int:
        # Root opens a slave even while it is exclusive; O_NOCTTY so that it
        # never becomes our controlling terminal.
        return os.open(self.slave_paths[com], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)

    def exclusive(self, com) -> bool:
        """Whether the line is exclusive (TIOCEXCL), as a program's open port
        makes it. Opens the slave for a moment: not while a program is about
        to open the port (it would see another holder)."""
        fd = self._open_slave(com)
        try:
            buf = fcntl.ioctl(fd, TIOCGEXCL, struct.pack("i", 0))
            return struct.unpack("i", buf)[0] != 0
        finally:
            os.close(fd)

    def lock_files(self) -> list[str]:
        return sorted(glob.glob(os.path.join(self._lock_dir, "LCK..*")))

    def check_released(self) -> None:
        """Raises PortStillHeld unless no line is exclusive and no lock file is
        left: what a program that ended must leave behind for the next."""
        held = [com for com in self.masters if self.exclusive(com)]
        locks = self.lock_files()
        if held or locks:
            raise PortStillHeld(f"lines still exclusive: {held}, lock files left: {locks}")

    def hold_output(self, com, held: bool = True) -> None:
        """Stops (or starts again) what the program writes to the line from
        reaching the master, as a line whose far end takes nothing: the
        program's writes then stay in its own queue."""
        fd = self._open_slave(com)
        try:
            termios.tcflow(fd, termios.TCOOFF if held else termios.TCOON)
        finally:
            os.close(fd)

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


