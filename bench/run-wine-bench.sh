#!/usr/bin/env bash
# quorvel.exe under Wine against a plain Win32 window with the main window's
# controls, a minimal Win32 window and a trivial Win32 button that calls
# WriteFile, all built with the same MinGW-w64 compiler and flags; its size
# against the Linux program's. Prints a Markdown table. Needs root (a private
# mount namespace with pseudo-terminals over /dev/ttyS0..7) and about three
# minutes.
# QUORVEL_BENCH_EXE measures another quorvel.exe (an older build, say).
#   bench/run-wine-bench.sh [Linux build folder, default build]
# scripts/build-windows.sh must have built build-windows/quorvel.exe.
# QUORVEL_BENCH_RUNS, QUORVEL_BENCH_IDLE and QUORVEL_BENCH_CLICKS shorten or
# lengthen it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
exe=${QUORVEL_BENCH_EXE:-build-windows/quorvel.exe}
[[ -f $exe ]] || { echo "no $exe: run scripts/build-windows.sh first" >&2; exit 1; }
[[ -x $build/quorvel ]] || { echo "no $build/quorvel: build the Linux program first" >&2; exit 1; }
out=build-windows/bench
mkdir -p "$out"
cxx=x86_64-w64-mingw32-g++-posix
for name in win32_minimal_window win32_plain_window win32_click_floor; do
  # As quorvel.exe is built: optimised, the runtime linked statically, a GUI
  # program of subsystem 6.0, its sections page-aligned in the file, stripped.
  "$cxx" -std=c++20 -O2 -g -municode -mwindows -static -static-libgcc -static-libstdc++ \
    -Wl,--major-subsystem-version,6,--minor-subsystem-version,0,--major-os-version,6,--minor-os-version,0 \
    -Wl,--file-alignment,4096 \
    -D_WIN32_WINNT=0x0601 -DUNICODE -D_UNICODE -o "$out/$name.exe" "bench/process/$name.cpp"
  x86_64-w64-mingw32-strip --strip-all "$out/$name.exe"
done
strip --strip-all -o "$out/quorvel-linux-stripped" "$build/quorvel"
exec /usr/bin/python3 bench/process/wine_bench.py "$(realpath "$exe")" "$(realpath "$out/win32_minimal_window.exe")" \
  "$(realpath "$out/win32_click_floor.exe")" "$(realpath "$build/quorvel")" "$(stat -c %s "$out/quorvel-linux-stripped")" \
  "$(realpath "$out/win32_plain_window.exe")"
