"""The real program beside serial programs nobody here wrote (Debian's picocom
and minicom), each holding COM 1 its own default way, as root and as an
ordinary user (nobody), each way round:

- the peer has the port: Quorvel's send is refused with "ie_Open - device
  already open" and puts no byte on the peer's line;
- Quorvel has the port: the peer is refused and goes, and Quorvel's next
  frame arrives whole, with nothing of the peer's on the line.

And the signals that end a program (SIGTERM, SIGHUP, SIGINT) with the port
open: exit 0 and the port given back (not exclusive, no lock file), as
File > Exit leaves it.

Each peer runs on a pseudo-terminal of its own as its controlling terminal;
COM 1 is the namespace's /dev/ttyS0. Linux only."""

import fcntl
import os
import select
import shutil
import signal
import subprocess
import sys
import termios
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness"))
import quorvel_e2e as e2e  # noqa: E402
from quorvel_app import Quorvel  # noqa: E402
import quorvel_wine as qw  # noqa: E402

EXE = None

PEERS = {
    "picocom": (["picocom", "--baud", "1200", "/dev/ttyS0"], b"Terminal ready"),
    # With its lock files, as by default; its modem strings emptied (its own
    # configuration in HOME), so that it puts nothing on the line itself.
    "minicom": (["minicom", "-D", "/dev/ttyS0", "-b", "1200"], b"Welcome to minicom"),
}


class Peer:
    """One serial program on COM 1, on a terminal of its own."""

    def __init__(self, name: str, user: str | None, home: str):
        command, self.ready = PEERS[name]
        self.name = name
        self.terminal, slave = os.openpty()
        os.set_blocking(self.terminal, False)
        kw = {"user": user, "group": "nogroup", "extra_groups": []} if user else {}
        self.process = e2e.CHILDREN.add(subprocess.Popen(
            command, stdin=slave, stdout=slave, stderr=slave, start_new_session=True,
            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0),
            env={"PATH": "/usr/bin:/bin", "TERM": "vt100", "HOME": home, "LANG": "C"}, **kw))
        os.close(slave)
        self.said = b""

    def _read(self) -> bytes:
        if select.select([self.terminal], [], [], 0)[0]:
            try:
                self.said += os.read(self.terminal, 65536)
            except OSError:
                pass
        return self.said

    def wait_ready(self) -> None:
        e2e.wait_until(lambda: self.ready in self._read(), 10.0, f"{self.name} holding COM 1",
                       seen=lambda: repr(self.said[-300:]))

    def wait_gone(self) -> int:
        e2e.wait_until(lambda: self._read() is not None and self.process.poll() is not None, 10.0,
                       f"{self.name} gone", seen=lambda: repr(self.said[-300:]))
        self._read()
        return self.process.returncode

    def end(self) -> None:
        if self.terminal < 0:
            return
        if self.process.poll() is None:
            self.process.terminate()
            e2e.poll(lambda: self.process.poll() is not None, 5.0)
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        os.close(self.terminal)
        self.terminal = -1


class PeerTest(unittest.TestCase):
    PEER = ""
    USER = None

    def setUp(self):
        for tool in ("picocom", "minicom"):
            if shutil.which(tool) is None:
                self.skipTest(f"{tool} is not installed (scripts/install-deps.sh --test)")
        self.session = e2e.Session(present=range(1, 9))
        self.addCleanup(self.session.close)
        self.lines = self.session.lines
        # The ordinary user may use the port, as a member of its group would.
        os.chmod(self.lines.slave_paths[1], 0o666)
        self.home = os.path.join(self.session.tmp, "home")
        os.makedirs(self.home, exist_ok=True)
        os.chmod(self.home, 0o777)
        with open(os.path.join(self.home, ".minirc.dfl"), "w") as f:
            f.write("pu minit\npu mreset\npu mhangup\n")
        self.app = Quorvel(self.session, EXE)

    def peer(self) -> Peer:
        p = Peer(self.PEER, self.USER, self.home)
        self.addCleanup(p.end)
        return p

    def send(self, value: str) -> None:
        self.app.enter("Edit1", value)
        self.app.click("Send")

    def refused(self) -> None:
        dlg = self.app.report_dialog()
        self.session.display.key("Return")
        self.assertTrue(self.session.display.wait_closed(dlg))
        log = self.app.program.path_beside(".elf")

        def logged() -> str:
            if not os.path.exists(log):
                return ""
            with open(log, encoding="latin-1") as f:
                return f.read()
        e2e.wait_until(lambda: "ie_Open - device already open" in logged(), 10.0, "the refusal in the crash log",
                       seen=lambda: logged()[-400:])

    def test_peer_first_then_quorvel_first(self):
        # The peer holds COM 1: Quorvel is refused and sends nothing.
        peer = self.peer()
        peer.wait_ready()
        self.send("1")
        self.refused()
        self.assertNotIn(b"\x02", self.lines.quiet(1, 0.3))
        peer.end()
        # Now Quorvel holds it: the peer is refused and goes.
        self.send("2")
        self.assertEqual([e2e.hexs(f) for f in self.lines.frames(1, 1)], ["02 30 32 03"])
        other = self.peer()
        code = other.wait_gone()
        self.assertNotEqual(code, 0, other.said[-300:])
        self.send("3")
        self.assertEqual(e2e.hexs(self.lines.quiet(1, 0.5)), "02 30 33 03")  # nothing of the peer's


def _peer_class(peer: str, user: str | None):
    name = f"{peer.capitalize()}{'AsUser' if user else 'AsRoot'}Test"
    return name, type(name, (PeerTest,), {"PEER": peer, "USER": user})


for _peer in PEERS:
    for _user in (None, "nobody"):
        _name, _cls = _peer_class(_peer, _user)
        globals()[_name] = _cls
del PeerTest  # only its four kinds run


class EndSignalTest(unittest.TestCase):
    def test_end_signals_end_as_exit_does(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=sig.name):
                session = e2e.Session(present=range(1, 9))
                try:
                    app = Quorvel(session, EXE)
                    app.enter("Edit1", "7")
                    app.click("Send")
                    self.assertEqual([e2e.hexs(f) for f in session.lines.frames(1, 1)], ["02 30 37 03"])
                    self.assertTrue(session.lines.exclusive(1))
                    self.assertTrue(session.lines.lock_files())
                    os.kill(app.program.pid, sig)
                    self.assertEqual(app.program.wait(10), 0)
                    session.lines.check_released()  # not exclusive, no lock file left
                finally:
                    session.close()


if __name__ == "__main__":
    EXE = qw.program_under_test()
    unittest.main()
