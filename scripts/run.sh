#!/usr/bin/env bash
# Installs what the program needs, builds the program alone (no tests, no
# benchmarks: they need packages only scripts/install-deps.sh --test brings)
# into build-run/, and starts it. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF >/dev/null
cmake --build build-run -j"${QUORVEL_JOBS:-$(nproc)}" --target quorvel
exec build-run/quorvel "$@"
