"""quorvel.exe under Wine against Win32 programs built the same way, side by
side in one private namespace, one X server (Xvfb, openbox) and one Wine
prefix whose server stays up for the whole run (so no start pays for it).

  start-up   spawn to the main window first painted (and mapped), against a
             plain Win32 window with the main window's controls
             (bench/process/win32_plain_window.cpp) and a minimal Win32
             window (win32_minimal_window.cpp); rounds interleaved, the order
             rotating; a ratio per round
  idle       context switches per second of the process's threads with the
             window active and the caret blinking in the first edit box,
             after the status timer's first tick, against the plain window;
             and private memory (Private_Dirty) at idle against it
  click      XTEST press (and release) on Send Minimum to the frame readable
             at COM1's master, against a trivial Win32 button whose handler
             calls WriteFile (bench/process/win32_click_floor.cpp); blocks of
             clicks, alternating, each block's first click left out
  size       quorvel.exe's bytes against the Linux program's, both stripped
  memory     private memory (Private_Dirty) at idle after start-up: quorvel.exe
             under Wine against the Linux program (Qt, xcb), same display

Usage (as root; see bench/run-wine-bench.sh):
  wine_bench.py QUORVEL_EXE MINIMAL_EXE FLOOR_EXE LINUX_QUORVEL LINUX_STRIPPED_BYTES PLAIN_EXE
Environment: QUORVEL_BENCH_RUNS (start-up rounds, 9), QUORVEL_BENCH_IDLE
(seconds of idle counted per round, 2), QUORVEL_BENCH_CLICKS
(click blocks of 10 each, 4), QUORVEL_WINE_PREFIX (the prefix, made on
first use).
"""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e", "harness"))
sys.path.insert(0, HERE)

import layout as L  # noqa: E402
import quorvel_e2e as e2e  # noqa: E402
import quorvel_wine as qw  # noqa: E402
from process_bench import FRAME, click_block, med, memory_kib, rotated, spread, wait_bytes, wait_idle  # noqa: E402
from quorvel_app import Quorvel  # noqa: E402
from xprobe import XConn  # noqa: E402

MINIMAL_TITLE = "Minimal Win32 Window"
PLAIN_TITLE = "Plain Win32 Window"
STATUS_TICK = 3.5  # seconds after spawn: the main window's status timer has ticked
FLOOR_TITLE = "Win32 Click Floor"
WINE_FRAME = Quorvel.WINE_SIZEABLE_FRAME
WINE_CAPTION = Quorvel.WINE_CAPTION


class Bench:
    def __init__(self, prefix_path: str):
        self.session = qw.WineSession(prefix_path)
        self.prefix = self.session.prefix
        self.display = self.session.display
        self.prefix.link_ports(self.session.lines)
        self.session.lines.verify()
        env = self.prefix.env(self.display)
        self.server = e2e.CHILDREN.add(subprocess.Popen([qw.WINESERVER, "-p"], env=env))
        self.workdir = os.path.join(self.session.tmp, "bench")
        os.makedirs(self.workdir, exist_ok=True)

    def copy(self, exe: str) -> str:
        path = os.path.join(self.workdir, os.path.basename(exe))
        if not os.path.exists(path):
            shutil.copy2(exe, path)
            # Written to the disk before the first start: a page of the file
            # the kernel has not written back yet counts as the process's
            # private dirty memory wherever Wine maps the image from the file.
            fd = os.open(path, os.O_RDONLY)
            try:
                os.fsync(fd)
            finally:
                os.close(fd)
        return path

    def start(self, exe: str) -> subprocess.Popen:
        return e2e.CHILDREN.add(subprocess.Popen(
            [qw.WINE, self.copy(exe)], cwd=self.workdir, env=self.prefix.env(self.display),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

    def stop(self, proc: subprocess.Popen, title: str) -> None:
        wid = self.display.find(title, timeout=5)
        if wid is not None:
            self.display.activate(wid, focus=True)  # the key goes to it, not elsewhere
            self.display.key("alt+F4")
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()

    def startup_run(self, exe: str, title: str, idle: float = 0.0) -> dict:
        x = XConn(self.display.name)
        try:
            x.watch_new_windows()
            t0 = time.monotonic()
            proc = self.start(exe)
            mapped, painted = x.wait_start(title)
        finally:
            x.close()
        wait_idle(proc.pid)
        mem = memory_kib(proc.pid)
        wake = None
        if idle > 0:
            # Active, so the first edit box has the focus and its caret blinks.
            wid = self.display.find(title, timeout=5)
            if wid is not None:
                self.display.activate(wid)
            time.sleep(max(0.0, STATUS_TICK - (time.monotonic() - t0)))
            w0 = e2e.wakeups(proc.pid)
            time.sleep(idle)
            wake = (e2e.wakeups(proc.pid) - w0) / idle
            mem = memory_kib(proc.pid)
        self.stop(proc, title)
        return {"mapped": (mapped - t0) * 1000, "paint": (painted - t0) * 1000, "wake": wake, **mem}

    def close(self) -> None:
        self.prefix.kill()
        self.prefix.unlink_ports()
        self.session.close()


def bench_startup(bench: Bench, quorvel: str, plain: str, minimal: str, runs: int, idle: float):
    contenders = [("quorvel", quorvel, L.MAIN_TITLE, idle), ("plain", plain, PLAIN_TITLE, idle),
                  ("minimal", minimal, MINIMAL_TITLE, 0.0)]
    bench.startup_run(minimal, MINIMAL_TITLE)  # warms the prefix's caches
    bench.startup_run(plain, PLAIN_TITLE)
    res = {key: [] for key, _, _, _ in contenders}
    for r in range(runs):
        for key, exe, title, seconds in rotated(contenders, r):
            res[key].append(bench.startup_run(exe, title, seconds))

    def ratios(figure: str, baseline: str) -> list:
        return [q[figure] / b[figure] for q, b in zip(res["quorvel"], res[baseline]) if b[figure]]

    return res, {
        "paint/plain": ratios("paint", "plain"), "mapped/plain": ratios("mapped", "plain"),
        "paint/minimal": ratios("paint", "minimal"), "mapped/minimal": ratios("mapped", "minimal"),
        "private/plain": ratios("private", "plain"), "wake/plain": ratios("wake", "plain"),
    }


def bench_clicks(bench: Bench, quorvel: str, floor: str, blocks: int, per_block: int = 10):
    program = bench.session.wine_program(quorvel)
    app = Quorvel(bench.session, quorvel, program=program, wine=True)
    app.enter("Edit1", "0")
    master = bench.session.lines.masters[1]
    app.click("Send")  # opens COM1
    wait_bytes(master, len(FRAME))
    gx, gy, _, _ = bench.display.geometry(app.main)
    dx, dy = app.client_origin()
    bx, by = L.centre(L.MAIN["Send"])
    q_at = (gx + dx + bx, gy + dy + by)
    probe = bench.start(floor)
    pwid = bench.display.find(FLOOR_TITLE, timeout=20)
    px, py, _, _ = bench.display.geometry(pwid)
    p_at = (px + WINE_FRAME + 16 + 44, py + WINE_FRAME + WINE_CAPTION + 16 + 12)
    conn = XConn(bench.display.name)
    res = {(who, kind): [] for who in ("quorvel", "floor") for kind in ("press", "release")}
    ratios = {"press": [], "release": []}
    try:
        for b in range(blocks):
            for kind, hold in (("press", 0.0), ("release", 0.05)):
                block = {}
                for who, at in rotated([("quorvel", q_at), ("floor", p_at)], b):
                    block[who] = click_block(conn, master, at[0], at[1], per_block, hold)
                    res[(who, kind)] += block[who]
                ratios[kind].append(med(block["quorvel"]) / med(block["floor"]))
    finally:
        conn.close()
    bench.stop(probe, FLOOR_TITLE)
    return res, ratios


def linux_memory(bench: Bench, linux_exe: str) -> dict:
    prog = bench.session.program(linux_exe)
    wid = bench.display.find(L.MAIN_TITLE, timeout=20)
    if wid is None:
        raise AssertionError("the Linux program's main window did not appear:\n" + prog.log())
    wait_idle(prog.pid)
    mem = memory_kib(prog.pid)
    prog.end()
    return mem


def main() -> int:
    if len(sys.argv) != 7:
        print(__doc__, file=sys.stderr)
        return 2
    quorvel, minimal, floor, linux_exe, linux_bytes, plain = sys.argv[1:]
    runs = int(os.environ.get("QUORVEL_BENCH_RUNS", "9"))
    idle = float(os.environ.get("QUORVEL_BENCH_IDLE", "2"))
    blocks = int(os.environ.get("QUORVEL_BENCH_CLICKS", "4"))
    prefix = os.environ.get("QUORVEL_WINE_PREFIX") or os.path.join(os.path.dirname(quorvel), "wine-bench")
    e2e.enter_private_namespace()
    bench = Bench(prefix)
    try:
        start, start_ratios = bench_startup(bench, quorvel, plain, minimal, runs, idle)
        clicks, click_ratios = bench_clicks(bench, quorvel, floor, blocks)
        linux_mem = linux_memory(bench, linux_exe)
    finally:
        bench.close()
    mapped = {k: [r["mapped"] for r in v] for k, v in start.items()}
    exe_private = med([r["private"] for r in start["quorvel"]])
    exe_bytes = os.path.getsize(quorvel)
    print("| figure | quorvel.exe (Wine) | baseline | ratio (median, p25-p75) | target |")
    print("|---|---|---|---|---|")
    painted = {k: [r["paint"] for r in v] for k, v in start.items()}
    private = {k: [r["private"] for r in v] for k, v in start.items()}
    wake = {k: [r["wake"] for r in v if r["wake"] is not None] for k, v in start.items()}
    print(f"| start-up to main window first painted, ms | {med(painted['quorvel']):.0f} | "
          f"{med(painted['plain']):.0f} (plain Win32 window, same controls) | "
          f"{spread(start_ratios['paint/plain'])} | 1.3 |")
    print(f"| start-up to main window mapped, ms | {med(mapped['quorvel']):.0f} | "
          f"{med(mapped['plain']):.0f} (plain Win32 window, same controls) | "
          f"{spread(start_ratios['mapped/plain'])} | - |")
    print(f"| start-up to first paint, ms | {med(painted['quorvel']):.0f} | "
          f"{med(painted['minimal']):.0f} (minimal Win32 window) | {spread(start_ratios['paint/minimal'])} | - |")
    print(f"| private memory at idle, KiB | {med(private['quorvel']):.0f} | "
          f"{med(private['plain']):.0f} (plain Win32 window) | {spread(start_ratios['private/plain'])} | 1.2 |")
    print(f"| idle wake-ups, caret blinking, per s | {med(wake['quorvel']):.1f} | "
          f"{med(wake['plain']):.1f} (plain Win32 window) | {spread(start_ratios['wake/plain'])} | 1.1 |")
    for kind in ("press", "release"):
        q, f = clicks[("quorvel", kind)], clicks[("floor", kind)]
        print(f"| click ({kind}) to first frame at the master, us | {med(q):.0f} | "
              f"{med(f):.0f} (Win32 button + WriteFile) | "
              f"{spread(click_ratios[kind])} | 1.2 |")
    print(f"| executable, bytes (stripped) | {exe_bytes} | {linux_bytes} (Linux, Qt shared) | "
          f"{exe_bytes / int(linux_bytes):.2f} | - |")
    print(f"| private memory at idle, KiB | {exe_private:.0f} | {linux_mem['private']} (Linux, Qt, xcb) | "
          f"{exe_private / linux_mem['private']:.2f} | - |")
    print(f"\n{runs} start-up rounds, {blocks} click blocks of 10; Wine "
          f"{subprocess.run([qw.WINE, '--version'], capture_output=True, text=True).stdout.strip()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
