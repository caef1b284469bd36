#!/usr/bin/env bash
# Builds and runs every test:
#   1. the normal build: every test executable under ctest, the real-process
#      (e2e) entries three times each (they skip themselves where their
#      namespace cannot be made);
#   2. the tests again under AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. the link's tests under ThreadSanitizer;
#   4. the Windows parts' tests (link, crash reporter, the form layer's Win32
#      port) cross-built and run under Wine;
#   5. a short run of the crash-log fuzzer;
#   6. the Debian packages: lintian, the AppStream metadata, the unpacked
#      program's crash report keeping file and line;
#   6b. the downloads reproducible: a second build in another folder gives
#      the same quorvel.exe, zip and Debian packages;
#   7. quorvel.exe built by scripts/build-windows.sh, checked (system DLLs
#      only, manifest) and run whole under Wine, each entry three times.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

step() { printf '\n=== %s ===\n' "$*"; }

step "build and test"
scripts/build.sh
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600 -LE e2e
# The real-process tests (label e2e), each entry three times in a row, so
# that a race shows here before it lands. Those against quorvel.exe (label
# wine) run once it is built, below.
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600 -L e2e -LE wine --repeat until-fail:3

step "address and undefined-behaviour sanitizers"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=address,undefined -DQUORVEL_BENCH=OFF
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 600 -LE e2e

step "thread sanitizer (device link)"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=thread -DQUORVEL_GUI=OFF -DQUORVEL_BENCH=OFF
cmake --build build-tsan -j"$jobs"
ctest --test-dir build-tsan --output-on-failure -j"$jobs" --timeout 600

for extra in scripts/test-wine.sh scripts/test-fuzz.sh scripts/test-package.sh scripts/test-reproducible.sh; do
  if [[ -x "$extra" ]]; then
    step "$extra"
    "$extra"
  fi
done

step "quorvel.exe: the Windows program, built and run under Wine"
scripts/build-windows.sh
PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 tests/e2e/test_windows_build.py
# The day's scenarios and the Windows program's own, under Wine (each skips,
# saying why, where no private namespace can be made).
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600 -L wine --repeat until-fail:3
