#!/usr/bin/env bash
# Cross-builds the program for Windows (MinGW-w64: sys, link, the crash
# reporter, the form layer's Win32 port, the windows) with the tests of its
# Windows parts, and runs the test programs under Wine on the real-process
# harness (tests/e2e/harness/wine_units.py): in its private mount namespace,
# COM1 and COM2 on pseudo-terminals, COM3 without a device, the windowed
# tests on an Xvfb display with openbox, the prefix's COM links removed at
# the end.
#
#   scripts/test-wine.sh [GTEST_ARGS]   build, run, print "N passed, M failed";
#                                       GTEST_ARGS (--gtest_filter=...) go to
#                                       every test program
#   scripts/test-wine.sh --exec P A..   run one Windows program under Wine; only
#                                       inside that namespace (the cross
#                                       build's test emulator)
#
# QUORVEL_WINE_BUILD names another build folder (default build-win). Needs
# root for the namespace; skips with a message where none can be made.
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
build=${QUORVEL_WINE_BUILD:-$root/build-win}
units=(/usr/bin/python3 "$root/tests/e2e/harness/wine_units.py" --build "$build")
export PYTHONDONTWRITEBYTECODE=1
[[ ${1:-} == --exec ]] && exec "${units[@]}" "$@"

command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
  { echo "test-wine.sh: the MinGW-w64 compiler is missing; run scripts/install-deps.sh --test" >&2; exit 1; }
# The toolchain is fixed when the build folder is made; naming it again
# only draws a warning.
toolchain=()
[[ -f $build/CMakeCache.txt ]] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
cmake -S "$root" -B "$build" -DQUORVEL_GUI=ON -DQUORVEL_BENCH=OFF "${toolchain[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
echo "cross-build done in $SECONDS s"
exec "${units[@]}" "$@"
