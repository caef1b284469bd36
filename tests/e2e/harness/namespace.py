"""The private mount namespace every real-process run happens in.

On the machines we test on, /dev/ttyS0 is the machine's own console. The
calling script is re-run inside a private mount namespace
(``unshare -m --propagation private``); serial.SerialLines then replaces /dev
in there. check_private_namespace() refuses unless this process has a mount
namespace of its own in which no mount propagates. Where the namespace
cannot be made (not root, no unshare, a kernel that forbids it), the script
exits with SKIP_RC and says why; it never runs unguarded.
"""

from __future__ import annotations

import os
import shutil
import subprocess
import sys

SKIP_RC = 77  # ctest's SKIP_RETURN_CODE for these tests
_NS_MARK = "QUORVEL_E2E_PARENT_MNT_NS"


class HarnessRefusal(RuntimeError):
    """The guard found the environment unsafe; nothing was started."""


def skip(reason: str) -> None:
    print(f"SKIPPED: real-process test not run: {reason}", file=sys.stderr, flush=True)
    sys.exit(SKIP_RC)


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


