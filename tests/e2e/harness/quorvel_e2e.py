"""Harness for the real-process tests and benchmarks of Quorvel: one import
for the modules it is made of (their names stay reachable as e2e.NAME).

It runs a program the way a technician meets it: its own X server (Xvfb) with
a light window manager (openbox), real X input through xdotool, and serial
ports that are pseudo-terminals whose master side the test reads.

  namespace.py     the private mount namespace and its checks
  serial_lines.py  pseudo-terminals bound over /dev/ttyS0..7 (SerialLines)
  display.py       Xvfb and openbox, windows, input, pictures (Display)
  program.py       the program under test and the Session holding it all
  processes.py     every process started, ended by its own id
  waits.py         bounded waits for a state (wait_until)
  quorvel_wine.py  quorvel.exe under Wine (WinePrefix, WineSession)
  wine_units.py    the Windows parts' unit tests under Wine (test-wine.sh)
  quorvel_app.py   driving Quorvel's windows (Quorvel)
  layout.py        where the controls are

See README.md in this folder for the API and how to write a test on it.

Safety. On the machines we test on, /dev/ttyS0 is the machine's own console,
and the real /dev/ttyS1..7 may not exist at all. So nothing here ever opens a
real /dev/ttyS* device: the calling script runs inside a private mount
namespace whose /dev holds only pseudo-terminals at /dev/ttySn, each checked
with stat before any program starts. What it does not do: it lists no serial
ports and knows nothing of the program's internals beyond the window titles
and the control positions it is told.
"""

from __future__ import annotations

import time  # noqa: F401  (e2e.time, used by older scripts)

from display import Display  # noqa: F401
from namespace import (SKIP_RC, _NS_MARK, HarnessRefusal, _mnt_ns, _mount,  # noqa: F401
                       check_private_namespace, enter_private_namespace, skip)
from processes import CHILDREN, become_subreaper, cpu_seconds, wakeups  # noqa: F401
from program import AdoptedRun, Program, Session, exe_from_env, scratch_root  # noqa: F401
from serial_lines import (ETX, PORT_COUNT, STX, PortStillHeld, SerialLines, hexs,  # noqa: F401
                          split_frames)
from waits import WaitTimeout, poll, wait_until  # noqa: F401
