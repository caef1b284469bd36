#!/usr/bin/env bash
# Builds the crash log reader's fuzz target with clang and libFuzzer (plus
# AddressSanitizer and UndefinedBehaviorSanitizer) into build-fuzz/ and runs
# it briefly. Exits non-zero when the fuzzer finds a crash.
#   scripts/test-fuzz.sh [seconds]     default 30
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
out=build-fuzz
mkdir -p "$out/corpus"

clangxx=$(command -v clang++ || command -v clang++-14)
"$clangxx" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Isrc fuzz/crashlog_fuzz.cpp src/crash/log/crashlog.cpp src/crash/log/fileio_posix.cpp \
  -o "$out/crashlog_fuzz"

# Seeds: an empty log, one of ours and one cut short.
sep='##### Quorvel crash report #####'
printf '' >"$out/corpus/empty"
printf '%s\nGeneral information\nMessage: x\n%s\n#0 frame\n # escaped\n' "$sep" "$sep" >"$out/corpus/two"
printf 'foreign\n%s\nMess' "$sep" >"$out/corpus/cut"

"$out/crashlog_fuzz" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 \
  -artifact_prefix="$out/" "$out/corpus"
