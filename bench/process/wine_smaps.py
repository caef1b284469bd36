"""Where quorvel.exe's private memory under Wine goes, against the plain
Win32 window: both started in the bench's namespace, display and prefix,
each left at idle after the status timer's first tick, and their
/proc/PID/smaps compared mapping by mapping (Private_Dirty, KiB). Mappings
are grouped by what they map (the file's name, or the executable's own
image and the anonymous ones by their protection), largest difference
first.

Usage (as root; after bench/run-wine-bench.sh has built the plain window):
  wine_smaps.py QUORVEL_EXE PLAIN_EXE [--all]
Only the groups that differ are listed; --all lists every group, then the
anonymous mappings, the heap and the executable's one by one, with their
addresses.
"""

from __future__ import annotations

import collections
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import wine_bench as wb  # noqa: E402  (puts the harness on the path)
import layout as L  # noqa: E402
import quorvel_e2e as e2e  # noqa: E402
from process_bench import memory_kib, wait_idle  # noqa: E402


def mappings(pid: int, image: str) -> list[dict]:
    """The process's mappings: start, size, protection, what (a name), dirty."""
    out = []
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            parts = line.split()
            if not parts[0].endswith(":"):
                lo, hi = (int(x, 16) for x in parts[0].split("-"))
                path = parts[5] if len(parts) > 5 else ""
                what = os.path.basename(path) if path.startswith("/") else (path or "[anon]")
                if what == os.path.basename(image):
                    what = "[executable]"
                out.append({"start": lo, "size": (hi - lo) // 1024, "perm": parts[1], "what": what, "dirty": 0})
            elif parts[0] == "Private_Dirty:":
                out[-1]["dirty"] = int(parts[1])
    return out


def at_idle(bench: wb.Bench, exe: str, title: str) -> tuple[dict, list[dict], int]:
    proc = bench.start(exe)
    wid = bench.display.find(title, timeout=30)
    if wid is None:
        raise AssertionError(f"{title} did not appear")
    bench.display.activate(wid)
    time.sleep(wb.STATUS_TICK)
    wait_idle(proc.pid)
    found = memory_kib(proc.pid), mappings(proc.pid, bench.copy(exe)), len(os.listdir(f"/proc/{proc.pid}/task"))
    bench.stop(proc, title)
    return found


def totals(maps: list[dict]) -> dict:
    out: dict = collections.defaultdict(int)
    for m in maps:
        out[(m["what"], m["perm"])] += m["dirty"]
    return out


def main() -> int:
    args = [a for a in sys.argv[1:] if a != "--all"]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    quorvel, plain = (os.path.realpath(a) for a in args)
    prefix = os.environ.get("QUORVEL_WINE_PREFIX") or os.path.join(os.path.dirname(quorvel), "wine-bench")
    e2e.enter_private_namespace()
    bench = wb.Bench(prefix)
    try:
        bench.startup_run(plain, wb.PLAIN_TITLE)  # warms the prefix's caches
        q_mem, q_maps, q_threads = at_idle(bench, quorvel, L.MAIN_TITLE)
        p_mem, p_maps, p_threads = at_idle(bench, plain, wb.PLAIN_TITLE)
    finally:
        bench.close()
    print(f"Private_Dirty: quorvel.exe {q_mem['private']} KiB ({q_threads} threads), "
          f"plain window {p_mem['private']} KiB ({p_threads} threads), "
          f"ratio {q_mem['private'] / p_mem['private']:.2f}")
    q, p = totals(q_maps), totals(p_maps)
    print("| mapping | protection | quorvel.exe | plain | difference |")
    print("|---|---|---|---|---|")
    for key in sorted(set(q) | set(p), key=lambda k: -(q.get(k, 0) - p.get(k, 0))):
        if q.get(key, 0) != p.get(key, 0) or ("--all" in sys.argv and q.get(key, 0)):
            print(f"| {key[0]} | {key[1]} | {q.get(key, 0)} | {p.get(key, 0)} | {q.get(key, 0) - p.get(key, 0):+d} |")
    if "--all" in sys.argv:
        for name, maps in (("quorvel.exe", q_maps), ("plain", p_maps)):
            print(f"\n{name}: anonymous mappings and the executable's, with what is written")
            for m in maps:
                if m["dirty"] and m["what"] in ("[anon]", "[executable]", "[heap]"):
                    print(f"  {m['start']:#014x} {m['size']:6} KiB {m['perm']} {m['dirty']:6} KiB {m['what']}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
