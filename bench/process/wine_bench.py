"""quorvel.exe under Wine against Win32 programs built the same way, side by
side in one private namespace, one X server (Xvfb, openbox) and one Wine
prefix whose server stays up for the whole run (so no start pays for it).

  start-up   spawn to the main window mapped (and first painted), against a
             minimal Win32 window (bench/process/win32_minimal_window.cpp);
             rounds interleaved, the order rotating; a ratio per round
  click      XTEST press (and release) on Send Minimum to the frame readable
             at COM1's master, against a trivial Win32 button whose handler
             calls WriteFile (bench/process/win32_click_floor.cpp); blocks of
             clicks, alternating, each block's first click left out
  size       quorvel.exe's bytes against the Linux program's, both stripped
  memory     private memory (Private_Dirty) at idle after start-up: quorvel.exe
             under Wine against the Linux program (Qt, xcb), same display

Usage (as root; see bench/run-wine-bench.sh):
  wine_bench.py QUORVEL_EXE MINIMAL_EXE FLOOR_EXE LINUX_QUORVEL LINUX_STRIPPED_BYTES
Environment: QUORVEL_BENCH_RUNS (start-up rounds, 9), QUORVEL_BENCH_CLICKS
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

    def startup_run(self, exe: str, title: str) -> dict:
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
        self.stop(proc, title)
        return {"mapped": (mapped - t0) * 1000, "paint": (painted - t0) * 1000, **mem}

    def close(self) -> None:
        self.prefix.kill()
        self.prefix.unlink_ports()
        self.session.close()


def bench_startup(bench: Bench, quorvel: str, minimal: str, runs: int):
    contenders = [("quorvel", quorvel, L.MAIN_TITLE), ("minimal", minimal, MINIMAL_TITLE)]
    bench.startup_run(minimal, MINIMAL_TITLE)  # warms the prefix's caches
    res = {key: [] for key, _, _ in contenders}
    for r in range(runs):
        for key, exe, title in rotated(contenders, r):
            res[key].append(bench.startup_run(exe, title))
    ratios = [q["mapped"] / m["mapped"] for q, m in zip(res["quorvel"], res["minimal"])]
    return res, ratios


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
    if len(sys.argv) != 6:
        print(__doc__, file=sys.stderr)
        return 2
    quorvel, minimal, floor, linux_exe, linux_bytes = sys.argv[1:]
    runs = int(os.environ.get("QUORVEL_BENCH_RUNS", "9"))
    blocks = int(os.environ.get("QUORVEL_BENCH_CLICKS", "4"))
    prefix = os.environ.get("QUORVEL_WINE_PREFIX") or os.path.join(os.path.dirname(quorvel), "wine-bench")
    e2e.enter_private_namespace()
    bench = Bench(prefix)
    try:
        start, start_ratios = bench_startup(bench, quorvel, minimal, runs)
        clicks, click_ratios = bench_clicks(bench, quorvel, floor, blocks)
        linux_mem = linux_memory(bench, linux_exe)
    finally:
        bench.close()
    mapped = {k: [r["mapped"] for r in v] for k, v in start.items()}
    exe_private = med([r["private"] for r in start["quorvel"]])
    exe_bytes = os.path.getsize(quorvel)
    print("| figure | quorvel.exe (Wine) | baseline | ratio (median, p25-p75) | target |")
    print("|---|---|---|---|---|")
    print(f"| start-up to main window mapped, ms | {med(mapped['quorvel']):.0f} | "
          f"{med(mapped['minimal']):.0f} (minimal Win32 window) | {spread(start_ratios)} | 1.3 |")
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
