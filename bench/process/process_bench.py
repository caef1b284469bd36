"""Whole-process benchmarks of Quorvel against plain Qt programs, run side by
side in one private namespace and one X server (Xvfb, openbox).

Every comparison interleaves its contenders: each round runs each of them
once, in an order that rotates from round to round, and yields one ratio per
baseline; a figure is the median over the rounds and its spread the 25th to
75th percentile.

  start-up     spawn to the main window mapped, first painted, and idle (the
               process's CPU time stops growing for 300 ms); the CPU time to
               idle; private memory and PSS at idle beside the peak resident
               set (ru_maxrss); PSS shares each library page among the
               processes that map it, so it moves with what else runs. Baselines: a plain Qt window with the same
               controls (bench/process/plain_window.cpp) and a minimal Qt
               window. User-space instruction counts (perf stat) where the
               machine has the counters.
  click        XTEST press (and release) on Send Minimum to the frame
               readable at the pseudo-terminal's master, against a trivial Qt
               button whose handler calls write() (the harness's probe); in
               blocks of clicks, alternating, the first click of a block (the
               window manager's focus change) left out
  failing      click on Send Minimum with COM 8 absent to the report dialog
               mapped, against the plain Qt window showing a message box on
               the same failure
  cpu          CPU time over a full color sequence (three pacing waits) and
               CPU time and context switches over an idle stretch after the
               first status tick, with the caret blinking and without

Usage (as root; see bench/run-process-bench.sh):
  process_bench.py QUORVEL_EXE MINIMAL_EXE PLAIN_EXE CLICK_FLOOR_EXE
Environment: QUORVEL_BENCH_RUNS (start-up rounds, 11), QUORVEL_BENCH_CLICKS
(click blocks of 10 each, 6), QUORVEL_BENCH_FAILS (failing-click rounds, 10),
QUORVEL_BENCH_IDLE (idle seconds, 30); QUORVEL_BENCH_BEFORE, another build
of Quorvel, named quorvel too, joins the start-up rounds (this build against
an earlier one).
"""

from __future__ import annotations

import errno
import glob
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
PLAIN_TITLE = "Plain Qt Window"
PLAIN_ERROR_TITLE = "Plain Qt Window - error"
QUORVEL_ERROR_TITLE = "quorvel - error"  # the copied executable is named quorvel
PROBE_TITLE = "Quorvel E2E Probe"
IDLE_QUIET = 0.3  # seconds without CPU time that count as idle


# -- figures ------------------------------------------------------------------

def pct(values, p):
    values = sorted(values)
    at = p * (len(values) - 1)
    low = int(at)
    high = min(low + 1, len(values) - 1)
    return values[low] + (values[high] - values[low]) * (at - low)


def spread(values, fmt="{:.2f}"):
    """'median (25th-75th percentile)'"""
    return f"{fmt.format(pct(values, 0.5))} ({fmt.format(pct(values, 0.25))}-{fmt.format(pct(values, 0.75))})"


def med(values):
    return statistics.median(values)


def rotated(items, r):
    k = r % len(items)
    return items[k:] + items[:k]


# -- the process from outside -----------------------------------------------------

def cpu_ns(pid: int) -> int:
    """Time on a CPU of every thread of a live process (schedstat), in ns."""
    total = 0
    for path in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(path) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total


def memory_kib(pid: int) -> dict:
    """PSS and private memory of a live process (smaps_rollup), in KiB.
    Private memory is the pages the process has written (Private_Dirty):
    clean pages of a library count as private too while no other process
    maps them, which makes that figure depend on what else runs."""
    out = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if parts and parts[0] in ("Pss:", "Private_Clean:", "Private_Dirty:", "Rss:"):
                out[parts[0][:-1]] = int(parts[1])
    return {"pss": out["Pss"], "private": out["Private_Dirty"], "rss": out["Rss"]}


def wait_idle(pid: int, timeout: float = 10.0) -> tuple[float, int]:
    """time.monotonic() of the last growth of the CPU time before a quiet
    IDLE_QUIET seconds, and the CPU time then (ns)."""
    last = cpu_ns(pid)
    last_change = time.monotonic()
    deadline = last_change + timeout
    while time.monotonic() < deadline:
        time.sleep(0.002)
        now_cpu = cpu_ns(pid)
        now = time.monotonic()
        if now_cpu != last:
            last, last_change = now_cpu, now
        elif now - last_change >= IDLE_QUIET:
            return last_change, last
    raise TimeoutError(f"process {pid} never went idle")


def perf_counts_instructions() -> bool:
    """Whether `perf stat` can count user-space instructions here."""
    try:
        r = subprocess.run(["perf", "stat", "-x,", "-e", "instructions:u", "true"],
                           capture_output=True, text=True, timeout=20)
    except (OSError, subprocess.TimeoutExpired):
        return False
    return r.returncode == 0 and "<not supported>" not in r.stderr and "instructions" in r.stderr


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


# -- start-up -------------------------------------------------------------------------

def startup_run(session, exe, title, perf: bool):
    """One start: ms to mapped, first paint and idle, CPU ms to idle, memory
    at idle and the peak resident set (KiB); instructions where perf counts."""
    x = XConn(session.display.name)
    perf_out = None
    try:
        x.watch_new_windows()
        # The plain window takes its device from the command line (the
        # absent COM 8, as below), under perf too: without one it ends at once.
        args = ("/dev/ttyS7",) if title == PLAIN_TITLE else ()
        if perf:
            perf_out = os.path.join(session.tmp, f"perf-{time.monotonic_ns()}.csv")
            prog = session.program("/usr/bin/perf", copy=False,
                                   args=("stat", "-x,", "-e", "instructions:u", "-o", perf_out,
                                         exe, *args))
        else:
            # copies the executable, then starts it
            prog = session.program(exe, args=args)
        t0 = prog.started
        mapped, painted = x.wait_start(title)
    finally:
        x.close()
    pid = prog.pid
    if perf:
        children = [int(c) for c in open(f"/proc/{pid}/task/{pid}/children").read().split()]
        pid = children[0] if children else pid
    idle, cpu = wait_idle(pid)
    mem = memory_kib(pid)
    wid = session.display.find(title)
    session.display.close_box(wid)
    _, status, usage = os.wait4(prog.pid, 0)
    prog.proc.returncode = os.waitstatus_to_exitcode(status)
    run = {"mapped": (mapped - t0) * 1000, "paint": (painted - t0) * 1000,
           "idle": (idle - t0) * 1000, "cpu": cpu / 1e6, "maxrss": usage.ru_maxrss, **mem}
    if perf_out:
        # Counted to the exit, the shutdown included.
        for line in open(perf_out):
            fields = line.split(",")
            if len(fields) > 2 and fields[2].startswith("instructions"):
                run["instructions"] = float(fields[0])
    return run


def bench_startup(session, contenders, runs, perf):
    """contenders: [(key, exe, title)]; returns {key: [run, ...]} by round."""
    res = {key: [] for key, _, _ in contenders}
    for r in range(runs):
        for key, exe, title in rotated(contenders, r):
            res[key].append(startup_run(session, exe, title, perf))
    return res


# -- clicks -----------------------------------------------------------------------------

def click_block(conn, master, x, y, clicks, hold):
    """One warm-up click (focus), then `clicks` timed ones: microseconds from
    the press (or with `hold`, the release) to the frame at the master."""
    conn.move(x, y)
    time.sleep(0.15)
    conn.click()
    wait_bytes(master, len(FRAME))
    out = []
    for _ in range(clicks):
        time.sleep(0.03)
        t = conn.click(hold)
        out.append((wait_bytes(master, len(FRAME)) - t) * 1e6)
    return out


def bench_clicks(session, quorvel, floor, blocks, per_block=10):
    app = Quorvel(session, quorvel)
    app.enter("Edit1", "0")
    gx, gy, _, _ = session.display.geometry(app.main)
    bx, by = L.centre(L.MAIN["Send"])
    q_at = (gx + bx, gy + by + L.MENU_BAR_HEIGHT)
    # Quorvel opens COM 1 at its first click; the probe opens /dev/ttyS0 as
    # well (root ignores the exclusive hold): both frames reach master 1.
    app.click("Send")
    master = session.lines.masters[1]
    wait_bytes(master, len(FRAME))
    probe = session.program(floor)
    pwid = session.display.find(PROBE_TITLE)
    px, py, _, _ = session.display.geometry(pwid)
    p_at = (px + 16 + 44, py + 16 + 12)
    conn = XConn(session.display.name)
    res = {(who, kind): [] for who in ("quorvel", "probe") for kind in ("press", "release")}
    ratios = {"press": [], "release": []}
    try:
        for b in range(blocks):
            for kind, hold in (("press", 0.0), ("release", 0.05)):
                block = {}
                for who, at in rotated([("quorvel", q_at), ("probe", p_at)], b):
                    block[who] = click_block(conn, master, at[0], at[1], per_block, hold)
                    res[(who, kind)] += block[who]
                ratios[kind].append(med(block["quorvel"]) / med(block["probe"]))
    finally:
        conn.close()
    probe.end()
    return app, res, ratios


# -- a failing click --------------------------------------------------------------------

def bench_failing_click(session, quorvel, plain, rounds):
    app = Quorvel(session, quorvel)
    app.set_port(8)
    gx, gy, _, _ = session.display.geometry(app.main)
    bx, by = L.centre(L.MAIN["Send"])
    q_at = (gx + bx, gy + by + L.MENU_BAR_HEIGHT)
    conn = XConn(session.display.name)
    conn.watch_new_windows()
    plain_prog = session.program(plain, args=("/dev/ttyS7",))
    pwid = session.display.find(PLAIN_TITLE)
    px, py, _, _ = session.display.geometry(pwid)
    p_at = (px + 136 + 44, py + 8 + 22 + 12)  # Send Minimum below the menu bar
    res = {"quorvel": [], "plain": []}
    ratios = []
    try:
        for r in range(rounds):
            got = {}
            for who, at, title in rotated([("quorvel", q_at, QUORVEL_ERROR_TITLE),
                                           ("plain", p_at, PLAIN_ERROR_TITLE)], r):
                conn.move(*at)
                time.sleep(0.3)
                t = conn.click()
                mapped, wid = conn.wait_mapped(title)
                got[who] = (mapped - t) * 1000
                session.display.activate(wid)  # the Return goes to the dialog
                session.display.key("Return")  # OK; from the fourth report on too
                if not session.display.wait_closed(wid):
                    raise RuntimeError(f"{title} stayed")
                time.sleep(0.3)
            res["quorvel"].append(got["quorvel"])
            res["plain"].append(got["plain"])
            ratios.append(got["quorvel"] / got["plain"])
    finally:
        conn.close()
    plain_prog.end()
    app.program.end()
    return res, ratios


# -- CPU ------------------------------------------------------------------------------------

def bench_color_cpu(app):
    app.prepare_colors(2, 1, True, "500", "1000")
    session = app.session
    time.sleep(0.3)
    c0, w0, t0 = cpu_ns(app.program.pid), e2e.wakeups(app.program.pid), time.monotonic()
    app.click("Button3")
    frames = session.lines.frames(1, 3, timeout=10)
    t1 = app.wait_sequence_end()
    c1, w1 = cpu_ns(app.program.pid), e2e.wakeups(app.program.pid)
    if len(frames) != 3:
        raise RuntimeError(f"color sequence sent {frames}")
    return (c1 - c0) / 1e6, (t1 - t0) * 1000, w1 - w0


def bench_idle(session, exe, seconds, caret=True):
    """CPU and context switches over `seconds` after the first status tick.
    At start the focus is in the Minimum box, whose caret blinks; caret=False
    moves the focus to the Send Minimum button first (Tab)."""
    app = Quorvel(session, exe)
    if not caret:
        session.display.key("Tab")
    time.sleep(max(0.0, 3.5 - (time.monotonic() - app.program.started)))  # first status tick
    pid = app.program.pid
    c0, w0 = cpu_ns(pid), e2e.wakeups(pid)
    time.sleep(seconds)
    c1, w1 = cpu_ns(pid), e2e.wakeups(pid)
    app.program.end()
    return (c1 - c0) / 1e6, (w1 - w0) / seconds


# -- the report -----------------------------------------------------------------------------

def main() -> int:
    e2e.enter_private_namespace()
    quorvel, minimal, plain, floor = sys.argv[1:5]
    runs = int(os.environ.get("QUORVEL_BENCH_RUNS", "11"))
    blocks = int(os.environ.get("QUORVEL_BENCH_CLICKS", "6"))
    fails = int(os.environ.get("QUORVEL_BENCH_FAILS", "10"))
    idle = float(os.environ.get("QUORVEL_BENCH_IDLE", "30"))
    perf = perf_counts_instructions()
    rows = []
    notes = []
    if not perf:
        notes.append("perf stat counts no user-space instructions on this machine "
                     "(no hardware counters): the CPU time to idle stands in")
    session = e2e.Session(present=range(1, 8))  # COM 8 absent: the failing click
    try:
        contenders = [("quorvel", quorvel, L.MAIN_TITLE), ("plain", plain, PLAIN_TITLE),
                      ("minimal", minimal, MINIMAL_TITLE)]
        before = os.environ.get("QUORVEL_BENCH_BEFORE")
        if before:
            contenders.append(("before", before, L.MAIN_TITLE))
        st = bench_startup(session, contenders, runs, perf)
        if before:
            for field in ("paint", "idle", "cpu"):
                ratio = [q[field] / b[field] for q, b in zip(st["quorvel"], st["before"])]
                notes.append(f"{field}: this build against QUORVEL_BENCH_BEFORE "
                             f"{spread([b[field] for b in st['before']], '{:.1f}')} ms, "
                             f"ratio {spread(ratio)}x")
        measures = [("mapped", "start-up to mapped", "ms", "{:.1f}"),
                    ("paint", "start-up to first paint", "ms", "{:.1f}"),
                    ("idle", "start-up to idle", "ms", "{:.1f}"),
                    ("cpu", "CPU time to idle", "ms", "{:.1f}"),
                    ("private", "private (written) memory at idle", "KiB", "{:.0f}"),
                    ("pss", "PSS at idle", "KiB", "{:.0f}"),
                    ("maxrss", "peak RSS (maxrss)", "KiB", "{:.0f}")]
        if perf:
            measures.append(("instructions", "user instructions (to exit)", "M", "{:.1f}"))
            for key in st:
                for run in st[key]:
                    run["instructions"] = run.get("instructions", 0) / 1e6
        for field, label, unit, fmt in measures:
            vals = {k: [run[field] for run in st[k]] for k in st}
            vs_plain = [q / p for q, p in zip(vals["quorvel"], vals["plain"])]
            vs_min = [q / m for q, m in zip(vals["quorvel"], vals["minimal"])]
            rows.append((label, f"{spread(vals['quorvel'], fmt)} {unit}",
                         f"{spread(vals['plain'], fmt)}", f"{spread(vals['minimal'], fmt)}",
                         f"{spread(vs_plain)}x", f"{spread(vs_min)}x"))

        app, clicks, click_ratios = bench_clicks(session, quorvel, floor, blocks)
        for kind in ("press", "release"):
            rows.append((f"{kind} to first byte (port open)",
                         f"{spread(clicks[('quorvel', kind)], '{:.0f}')} us",
                         f"{spread(clicks[('probe', kind)], '{:.0f}')} (trivial Qt button)", "",
                         f"{spread(click_ratios[kind])}x", ""))
        cpu_ms, wall_ms, switches = bench_color_cpu(app)
        rows.append(("CPU over a color sequence (3 pacing waits)",
                     f"{cpu_ms:.1f} ms in {wall_ms:.0f} ms, {switches} switches", "", "",
                     f"{cpu_ms / wall_ms * 100:.2f}% of a core", ""))
        app.program.end()

        fail, fail_ratios = bench_failing_click(session, quorvel, plain, fails)
        rows.append(("failing click to report dialog mapped",
                     f"{spread(fail['quorvel'], '{:.1f}')} ms",
                     f"{spread(fail['plain'], '{:.1f}')} (message box)", "",
                     f"{spread(fail_ratios)}x", ""))

        for caret in (True, False):
            idle_ms, wake = bench_idle(session, quorvel, idle, caret=caret)
            what = "caret blinking" if caret else "focus on a button"
            rows.append((f"idle {idle:.0f} s, {what}", f"{idle_ms:.1f} ms CPU",
                         f"{wake:.2f} context switches/s", "",
                         f"{idle_ms / idle / 10:.3f}% of a core", ""))
    finally:
        session.close()

    print(f"\n{runs} start-up rounds, {blocks} click blocks of 10, {fails} failing clicks; "
          "median (25th-75th percentile)\n")
    print("| Measure | Quorvel | Plain Qt window, same controls | Minimal Qt window "
          "| Ratio to plain | Ratio to minimal |")
    print("|---|---|---|---|---|---|")
    for r in rows:
        print("| " + " | ".join(r) + " |")
    for n in notes:
        print(f"\nNote: {n}.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
