"""Whole-process benchmarks of Quorvel against what a technician would use
instead, run side by side in one private namespace, one X server.

  start-up     spawn to the main window's first paint, against a minimal Qt
               Widgets program showing one empty window
  memory       peak resident set (ru_maxrss) of the same runs
  click        XTEST click on Send Minimum to the frame readable at the
               pseudo-terminal's master, against a plain write() of the bytes
               and against the same click on a trivial Qt button that does
               the write() itself (the way through X and Qt alone)
  pyserial     a python3-serial one-liner sending the same frame, per frame
               including the interpreter's start-up
  cpu          CPU time over a full color sequence (three pacing waits) and
               over one idle minute after the first status tick

Usage (as root; see bench/run-process-bench.sh):
  process_bench.py QUORVEL_EXE MINIMAL_EXE CLICK_FLOOR_EXE
Environment: QUORVEL_BENCH_RUNS (start-up runs each, 11), QUORVEL_BENCH_CLICKS
(50), QUORVEL_BENCH_IDLE (idle seconds, 60).
"""

from __future__ import annotations

import errno
import os
import select
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e", "harness"))
sys.path.insert(0, HERE)

import layout as L  # noqa: E402
import quorvel_e2e as e2e  # noqa: E402
from quorvel_app import Quorvel  # noqa: E402
from xprobe import XConn  # noqa: E402

FRAME = b"\x02" b"00" b"\x03"  # Minimum frame for display value 0
MINIMAL_TITLE = "Minimal Qt Window"
PROBE_TITLE = "Quorvel E2E Probe"  # two labelled buttons: a window that draws text


def wait_bytes(fd: int, count: int, timeout: float = 5.0) -> float:
    """Reads `count` bytes from a master; returns time.monotonic() at the last."""
    got = 0
    deadline = time.monotonic() + timeout
    while got < count:
        left = deadline - time.monotonic()
        if left <= 0:
            raise TimeoutError(f"{got} of {count} bytes")
        if select.select([fd], [], [], left)[0]:
            try:
                got += len(os.read(fd, count - got))
            except BlockingIOError:
                continue
            except OSError as e:
                # The harness holds no slave: EIO until the program opens it.
                if e.errno != errno.EIO:
                    raise
                time.sleep(0.0002)
    return time.monotonic()


def med(values):
    return statistics.median(values)


def startup_run(session, exe, title):
    """One cold start: ms to first paint, peak RSS in KiB."""
    x = XConn(session.display.name)
    try:
        x.watch_new_windows()
        prog = session.program(exe)  # copies the executable, then starts it
        t0 = prog.started
        t1 = x.wait_first_paint(title)
    finally:
        x.close()
    time.sleep(0.5)
    wid = session.display.find(title)
    session.display.close_box(wid)
    _, status, usage = os.wait4(prog.pid, 0)
    prog.proc.returncode = os.waitstatus_to_exitcode(status)
    return (t1 - t0) * 1000, usage.ru_maxrss


def bench_startup(session, quorvel, minimal, floor, runs):
    res = {"quorvel": ([], []), "minimal": ([], []), "buttons": ([], [])}
    for _ in range(runs):
        for key, exe, title in (("minimal", minimal, MINIMAL_TITLE),
                                ("buttons", floor, PROBE_TITLE),
                                ("quorvel", quorvel, L.MAIN_TITLE)):
            ms, rss = startup_run(session, exe, title)
            res[key][0].append(ms)
            res[key][1].append(rss)
    return res


def bench_write(session, runs):
    session.lines.verify()  # /dev/ttyS0 is our pseudo-terminal, not the console
    fd = os.open("/dev/ttyS0", os.O_WRONLY | os.O_NOCTTY)
    master = session.lines.masters[1]
    out = []
    try:
        for _ in range(runs):
            t0 = time.monotonic()
            os.write(fd, FRAME)
            out.append((wait_bytes(master, len(FRAME)) - t0) * 1e6)
    finally:
        os.close(fd)
    return out


def bench_pyserial(session, runs):
    code = ("import serial; serial.Serial('/dev/ttyS0', 1200)"
            ".write(b'\\x02' b'00' b'\\x03')")
    master = session.lines.masters[1]
    session.lines.verify()
    to_wire, whole = [], []
    for _ in range(runs):
        t0 = time.monotonic()
        p = subprocess.Popen(["/usr/bin/python3", "-c", code])
        t1 = wait_bytes(master, len(FRAME))
        p.wait(10)
        t2 = time.monotonic()
        if p.returncode != 0:
            raise RuntimeError(f"pyserial one-liner failed: {p.returncode}")
        to_wire.append((t1 - t0) * 1000)
        whole.append((t2 - t0) * 1000)
    return to_wire, whole


def click_series(session, x, y, clicks, hold=0.0):
    """Clicks at root (x, y) `clicks` times after a first one; returns the
    first click's ms and the others' microseconds to the frame at COM 1
    (counted from the press, or with `hold` from the release)."""
    master = session.lines.masters[1]
    conn = XConn(session.display.name)
    try:
        conn.move(x, y)
        time.sleep(0.2)
        t = conn.click()
        first = (wait_bytes(master, len(FRAME)) - t) * 1000
        lat = []
        for _ in range(clicks):
            time.sleep(0.03)
            t = conn.click(hold)
            lat.append((wait_bytes(master, len(FRAME)) - t) * 1e6)
    finally:
        conn.close()
    return first, lat


def bench_click_floor(session, exe, clicks):
    prog = session.program(exe)
    wid = session.display.find(PROBE_TITLE)
    gx, gy, _, _ = session.display.geometry(wid)
    _, lat = click_series(session, gx + 16 + 44, gy + 16 + 12, clicks)
    _, rel = click_series(session, gx + 16 + 44, gy + 16 + 12, clicks, hold=0.05)
    prog.end()
    return lat, rel


def bench_click(session, exe, clicks):
    app = Quorvel(session, exe)
    app.enter("Edit1", "0")
    gx, gy, _, _ = session.display.geometry(app.main)
    bx, by = L.centre(L.MAIN["Send"])
    first, lat = click_series(session, gx + bx, gy + by + L.MENU_BAR_HEIGHT, clicks)
    _, rel = click_series(session, gx + bx, gy + by + L.MENU_BAR_HEIGHT, clicks, hold=0.05)
    return app, first, lat, rel


def bench_color_cpu(app):
    app.prepare_colors(2, 1, True, "500", "1000")
    session = app.session
    time.sleep(0.3)
    c0, t0 = e2e.cpu_seconds(app.program.pid), time.monotonic()
    app.click("Button3")
    frames = session.lines.frames(1, 3, timeout=10)
    t1 = app.wait_sequence_end()
    c1 = e2e.cpu_seconds(app.program.pid)
    if len(frames) != 3:
        raise RuntimeError(f"color sequence sent {frames}")
    return (c1 - c0) * 1000, (t1 - t0) * 1000


def bench_idle(session, exe, seconds, caret=True):
    """CPU and context switches over `seconds` after the first status tick.
    At start the focus is in the Minimum box, whose caret blinks; caret=False
    moves the focus to the Send Minimum button first (Tab)."""
    app = Quorvel(session, exe)
    if not caret:
        session.display.key("Tab")
    time.sleep(max(0.0, 3.5 - (time.monotonic() - app.program.started)))  # first status tick
    pid = app.program.pid
    c0, w0 = e2e.cpu_seconds(pid), e2e.wakeups(pid)
    time.sleep(seconds)
    c1, w1 = e2e.cpu_seconds(pid), e2e.wakeups(pid)
    app.program.end()
    return (c1 - c0) * 1000, (w1 - w0) / seconds


def main() -> int:
    e2e.enter_private_namespace()
    quorvel, minimal, floor = sys.argv[1], sys.argv[2], sys.argv[3]
    runs = int(os.environ.get("QUORVEL_BENCH_RUNS", "11"))
    clicks = int(os.environ.get("QUORVEL_BENCH_CLICKS", "50"))
    idle = float(os.environ.get("QUORVEL_BENCH_IDLE", "60"))
    session = e2e.Session()
    rows = []
    try:
        st = bench_startup(session, quorvel, minimal, floor, runs)
        q_ms, m_ms = med(st["quorvel"][0]), med(st["minimal"][0])
        q_kb, m_kb = med(st["quorvel"][1]), med(st["minimal"][1])
        b_ms, b_kb = med(st["buttons"][0]), med(st["buttons"][1])
        rows.append(("start-up to first paint", f"{q_ms:.0f} ms", f"{m_ms:.0f} ms (minimal Qt)",
                     f"{q_ms / m_ms:.2f}x", "<= 1.3x"))
        rows.append(("start-up, window with text", f"{q_ms:.0f} ms",
                     f"{b_ms:.0f} ms (two buttons)", f"{q_ms / b_ms:.2f}x", ""))
        rows.append(("peak memory (maxrss)", f"{q_kb / 1024:.1f} MiB",
                     f"{m_kb / 1024:.1f} MiB (minimal Qt)", f"{q_kb / m_kb:.2f}x", "<= 1.3x"))
        rows.append(("peak memory, window with text", f"{q_kb / 1024:.1f} MiB",
                     f"{b_kb / 1024:.1f} MiB (two buttons)", f"{q_kb / b_kb:.2f}x", ""))

        wr = bench_write(session, 200)
        fl, fl_rel = bench_click_floor(session, floor, clicks)
        app, first, lat, rel = bench_click(session, quorvel, clicks)
        rows.append(("click to wire (port open)", f"{med(lat):.0f} us",
                     f"{med(wr):.0f} us (plain write())", f"{med(lat) / med(wr):.0f}x", "< 1 ms"))
        rows.append(("click to wire, trivial Qt button", f"{med(lat):.0f} us",
                     f"{med(fl):.0f} us (click floor)", f"{med(lat) / med(fl):.2f}x", ""))
        rows.append(("release to wire (port open)", f"{med(rel):.0f} us",
                     f"{med(fl_rel):.0f} us (trivial Qt button)",
                     f"{med(rel) / med(fl_rel):.2f}x", "< 1 ms"))
        rows.append(("first click (opens COM 1)", f"{first:.1f} ms", "", "", ""))
        py_wire, py_whole = bench_pyserial(session, runs)
        rows.append(("pyserial one-liner per frame", f"{med(lat) / 1000:.2f} ms (click)",
                     f"{med(py_wire):.0f} ms to wire, {med(py_whole):.0f} ms whole",
                     f"{med(py_wire) / (med(lat) / 1000):.0f}x slower", ""))

        cpu_ms, wall_ms = bench_color_cpu(app)
        rows.append(("CPU over a color sequence", f"{cpu_ms:.0f} ms CPU in {wall_ms:.0f} ms",
                     "", f"{cpu_ms / wall_ms * 100:.1f}% of a core", ""))
        app.program.end()
        idle_ms, wake = bench_idle(session, quorvel, idle)
        rows.append((f"CPU over {idle:.0f} s idle", f"{idle_ms:.0f} ms CPU",
                     f"{wake:.2f} context switches/s", f"{idle_ms / idle / 10:.2f}% of a core",
                     "near zero"))
        short = max(5.0, idle / 3)
        idle2_ms, wake2 = bench_idle(session, quorvel, short, caret=False)
        rows.append((f"CPU over {short:.0f} s idle, no caret", f"{idle2_ms:.0f} ms CPU",
                     f"{wake2:.2f} context switches/s", f"{idle2_ms / short / 10:.2f}% of a core",
                     ""))
    finally:
        session.close()

    print("\n| Measure | Quorvel | Baseline | Ratio | Target |")
    print("|---|---|---|---|---|")
    for r in rows:
        print("| " + " | ".join(r) + " |")
    print(f"\nstart-up runs (ms) quorvel {sorted(round(v) for v in st['quorvel'][0])}")
    print(f"start-up runs (ms) minimal {sorted(round(v) for v in st['minimal'][0])}")
    print(f"start-up runs (ms) buttons {sorted(round(v) for v in st['buttons'][0])}")
    print(f"click latencies (us) min {min(lat):.0f} median {med(lat):.0f} max {max(lat):.0f}")
    print(f"release latencies (us) min {min(rel):.0f} median {med(rel):.0f} max {max(rel):.0f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
