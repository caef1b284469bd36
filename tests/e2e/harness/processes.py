"""Processes the harness started, ended only by their own process id.

CHILDREN holds every process started (Popen) and the ids of processes that
became ours later (a restarted instance, adopted through become_subreaper);
end_all() ends exactly those. Programs under test are ended as a user ends
them first (program.Program.end); the signals here are the last resort.
"""

from __future__ import annotations

import contextlib
import ctypes
import glob
import os
import signal
import subprocess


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
