#!/usr/bin/env bash
# Cross-builds the whole program for 64-bit Windows with Debian's MinGW-w64
# (the posix flavour of x86_64-w64-mingw32-g++, libstdc++, libgcc and
# winpthread linked statically) into build-windows/quorvel.exe: one
# executable, no DLL beside it, with its icon, manifest and version
# resource. The windows are the form layer's Win32 port; no Qt is involved.
# Then the download: build-windows/quorvel-<version>-windows-x64.zip with
# quorvel.exe, README.txt and LICENSE.txt (the version is CMake's project
# version, the one in the executable's version resource), and SHA256SUMS
# beside it, with quorvel-<version>-windows-x64-debug.zip (quorvel.exe.debug,
# which scripts/symbolize-crash.py finds by the build id a crash report
# names, and LICENSE.txt). Built twice from the same commit, in any
# folders, the executable and the zips are the same bytes
# (scripts/test-reproducible.sh).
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
# binutils' objcopy and strip write the time into the PE header of what they
# write (the linker writes none, cmake/QuorvelReproducible.cmake): the last
# commit's time, so the same commit gives the same bytes.
SOURCE_DATE_EPOCH=$(packaging/source-date-epoch.sh)
export SOURCE_DATE_EPOCH
configure=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF)
# The toolchain is fixed when the build folder is made.
[[ -f $build/CMakeCache.txt ]] || configure+=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
cmake -S . -B "$build" "${configure[@]}" >/dev/null
exe=$build/quorvel.exe
# An executable that holds another commit's time is linked anew (the sources
# may be the same: the time is not).
stamp=$build/quorvel.exe.epoch
if [[ -f $exe && $(cat "$stamp" 2>/dev/null) != "$SOURCE_DATE_EPOCH" ]]; then
  rm -f "$exe"
fi
cmake --build "$build" -j"${QUORVEL_JOBS:-8}" --target quorvel

# The debug information goes beside the executable, linked to it by name
# (once per link: an executable not linked anew has it done already).
if ! "$prefix-objdump" -h "$exe" | grep -q '\.gnu_debuglink'; then
  "$prefix-objcopy" --only-keep-debug "$exe" "$exe.debug"
  "$prefix-strip" --strip-all "$exe"
  "$prefix-objcopy" --add-gnu-debuglink="$exe.debug" "$exe"
  echo "$SOURCE_DATE_EPOCH" >"$stamp"
fi
echo "built $exe ($(stat -c %s "$exe") bytes)"

version=$(<"$build/version.txt")
zip=$build/quorvel-$version-windows-x64.zip
debug_zip=$build/quorvel-$version-windows-x64-debug.zip
# The same zips, byte for byte, from the same commit: the entries in a fixed
# order, each with the time of the last commit (packaging/source-date-epoch.sh)
# and fixed attributes, whatever the files' own times and the umask. Both
# carry the licence.
rm -f "$zip" "$debug_zip"
/usr/bin/python3 - "$zip" "$debug_zip" "$SOURCE_DATE_EPOCH" "$exe" "$exe.debug" "$build/README.txt" LICENSE <<'PY'
import sys, time, zipfile
zip_path, debug_zip_path, epoch, exe, debug, readme, licence = sys.argv[1:]
stamp = time.gmtime(max(int(epoch), 315532800))[:6]  # zip times start in 1980
def add(z, name, data):
    info = zipfile.ZipInfo(name, stamp)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.create_system = 0  # made on Windows: no Unix mode bits
    info.external_attr = 0x20  # FILE_ATTRIBUTE_ARCHIVE
    z.writestr(info, data, compresslevel=9)
def read(path):
    with open(path, "rb") as f:
        return f.read()
# Windows line ends, as README.txt has them, for Notepad.
licence_text = read(licence).replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
with zipfile.ZipFile(zip_path, "w") as z:
    add(z, "quorvel.exe", read(exe))
    add(z, "README.txt", read(readme))
    add(z, "LICENSE.txt", licence_text)
with zipfile.ZipFile(debug_zip_path, "w") as z:
    add(z, "quorvel.exe.debug", read(debug))
    add(z, "LICENSE.txt", licence_text)
PY
echo "built $zip ($(stat -c %s "$zip") bytes)"
echo "built $debug_zip ($(stat -c %s "$debug_zip") bytes)"

# The checksums of the downloads beside them (the zip and the debug
# information's zip): sha256sum -c SHA256SUMS in this folder checks them;
# on Windows certutil -hashfile or Get-FileHash.
(cd "$build" && sha256sum -- "quorvel-$version-windows-x64"*.zip > SHA256SUMS)
echo "built $build/SHA256SUMS"
