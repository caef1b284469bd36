#!/usr/bin/env bash
# Whole-process benchmarks of Quorvel against a plain Qt window with the same
# controls, a minimal Qt window and a trivial Qt button that calls write(),
# interleaved; prints medians, spreads and ratios as a Markdown table. Needs
# root (a private mount namespace in which pseudo-terminals stand in for
# /dev/ttyS0..7) and takes about three minutes.
#   bench/run-process-bench.sh [build folder, default build]
# QUORVEL_BENCH_RUNS, QUORVEL_BENCH_CLICKS, QUORVEL_BENCH_FAILS and
# QUORVEL_BENCH_IDLE shorten or lengthen it (see bench/process/process_bench.py).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
exe=$build/quorvel
[[ -x $exe ]] || { echo "no $exe: build the program first" >&2; exit 1; }

baseline() { find "$build" -name "$1" -type f -perm -u+x | head -n1; }
minimal=$(baseline quorvel_bench_minimal_window)
plain=$(baseline quorvel_bench_plain_window)
floor=$(baseline quorvel_bench_click_floor)
if [[ -z $minimal || -z $plain || -z $floor ]]; then
  cmake -S bench/process -B "$build/bench-process" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build/bench-process" -j8 >/dev/null
  minimal=$build/bench-process/quorvel_bench_minimal_window
  plain=$build/bench-process/quorvel_bench_plain_window
  floor=$build/bench-process/quorvel_bench_click_floor
fi

exec /usr/bin/python3 bench/process/process_bench.py \
  "$(realpath "$exe")" "$(realpath "$minimal")" "$(realpath "$plain")" "$(realpath "$floor")"
