#!/usr/bin/env bash
# Whole-process benchmarks of Quorvel against a minimal Qt Widgets window, a
# plain write() and a pyserial one-liner; prints medians and ratios as a
# Markdown table. Needs root (a private mount namespace in which
# pseudo-terminals stand in for /dev/ttyS0..7) and takes about two minutes,
# one of them the idle minute.
#   bench/run-process-bench.sh [build folder, default build-e2e]
# QUORVEL_BENCH_RUNS, QUORVEL_BENCH_CLICKS, QUORVEL_BENCH_IDLE shorten or
# lengthen it (see bench/process/process_bench.py).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-e2e}
exe=$build/quorvel
[[ -x $exe ]] || { echo "no $exe: build the program first" >&2; exit 1; }

minimal=$(find "$build" -name quorvel_bench_minimal_window -type f -perm -u+x | head -n1)
floor=$(find "$build" -name quorvel_bench_click_floor -type f -perm -u+x | head -n1)
if [[ -z $minimal || -z $floor ]]; then
  cmake -S bench/process -B "$build/bench-process" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build/bench-process" -j"$(nproc)" >/dev/null
  minimal=$build/bench-process/quorvel_bench_minimal_window
  floor=$build/bench-process/quorvel_bench_click_floor
fi

exec /usr/bin/python3 bench/process/process_bench.py \
  "$(realpath "$exe")" "$(realpath "$minimal")" "$(realpath "$floor")"
