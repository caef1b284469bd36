#!/usr/bin/env bash
# Cross-builds the whole program for 64-bit Windows with Debian's MinGW-w64
# (the posix flavour of x86_64-w64-mingw32-g++, libstdc++, libgcc and
# winpthread linked statically) into build-windows/quorvel.exe: one
# executable, no DLL beside it, with its icon, manifest and version
# resource. The windows are the form layer's Win32 port; no Qt is involved.
# Then the download: build-windows/quorvel-<version>-windows-x64.zip with
# quorvel.exe and README.txt (the version is CMake's project version, the
# one in the executable's version resource), and beside it
# quorvel-<version>-windows-x64-debug.zip with quorvel.exe.debug, which
# scripts/symbolize-crash.py finds by the build id a crash report names.
#
#   scripts/build-windows.sh            optimised build; quorvel.exe stripped,
#                                       its debug information kept beside it
#                                       in quorvel.exe.debug (for addr2line)
#
# Installs nothing: scripts/install-deps.sh --test provides the compiler.
# QUORVEL_WINDOWS_BUILD names another build folder.
set -euo pipefail

root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
build=${QUORVEL_WINDOWS_BUILD:-$root/build-windows}
prefix=x86_64-w64-mingw32
for tool in "$prefix-g++-posix" "$prefix-windres" "$prefix-objcopy" "$prefix-objdump" "$prefix-strip" cmake; do
  if ! command -v "$tool" >/dev/null; then
    echo "build-windows.sh: $tool is missing; run scripts/install-deps.sh --test" >&2
    exit 1
  fi
done

cd "$root"
configure=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF)
# The toolchain is fixed when the build folder is made.
[[ -f $build/CMakeCache.txt ]] || configure+=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
cmake -S . -B "$build" "${configure[@]}" >/dev/null
cmake --build "$build" -j"${QUORVEL_JOBS:-8}" --target quorvel

exe=$build/quorvel.exe
# The debug information goes beside the executable, linked to it by name
# (once per link: an executable not linked anew has it done already).
if ! "$prefix-objdump" -h "$exe" | grep -q '\.gnu_debuglink'; then
  "$prefix-objcopy" --only-keep-debug "$exe" "$exe.debug"
  "$prefix-strip" --strip-all "$exe"
  "$prefix-objcopy" --add-gnu-debuglink="$exe.debug" "$exe"
fi
echo "built $exe ($(stat -c %s "$exe") bytes)"

version=$(<"$build/version.txt")
zip=$build/quorvel-$version-windows-x64.zip
rm -f "$zip"
/usr/bin/python3 - "$zip" "$exe" "$build/README.txt" <<'PY'
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for path in sys.argv[2:]:
        z.write(path, os.path.basename(path))
PY
echo "built $zip ($(stat -c %s "$zip") bytes)"
debug_zip=$build/quorvel-$version-windows-x64-debug.zip
rm -f "$debug_zip"
/usr/bin/python3 - "$debug_zip" "$exe.debug" <<'PY'
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.write(sys.argv[2], os.path.basename(sys.argv[2]))
PY
echo "built $debug_zip ($(stat -c %s "$debug_zip") bytes)"
