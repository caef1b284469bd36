#!/usr/bin/env bash
# Checks that the downloads are reproducible: the same sources give the same
# quorvel.exe, zip(s), SHA256SUMS and Debian packages, byte for byte,
# wherever they are built.
#
#   1. this tree's own builds: build/ (scripts/build.sh made it; configured
#      for the program alone if it is missing) and build-windows/
#      (scripts/build-windows.sh, run here);
#   2. a copy of the tree (the files git knows, uncommitted changes
#      included) in a folder of another name and depth, the files' times
#      new, another umask, built for the program alone (no tests, no
#      benchmarks), the Linux and the Windows build side by side;
#   3. the Debian packages of both (cpack), and every file compared; where
#      one differs, what differs in it.
# Both get the same SOURCE_DATE_EPOCH (the last commit's time; the copy has
# no git to take it from).
#   scripts/test-reproducible.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
half=$(( ($(nproc) + 1) / 2 ))
SOURCE_DATE_EPOCH=$(packaging/source-date-epoch.sh)
export SOURCE_DATE_EPOCH
start=$SECONDS

scratch=$(mktemp -d /tmp/quorvel-reproducible.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
copy=$scratch/another/place/quorvel-copy
mkdir -p "$copy"
git ls-files -z --cached --others --exclude-standard | tar --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -xmf - -C "$copy"

log() { printf '%s\n' "$*"; }
run_logged() {  # name command...: runs it, its output into a log shown on failure
  local name=$1
  shift
  if ! "$@" >"$scratch/$name.log" 2>&1; then
    log "$name failed:"
    tail -n 40 "$scratch/$name.log"
    return 1
  fi
}

if [[ ! -f build/CMakeCache.txt ]]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF >/dev/null
fi
program_only=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF)
copy_linux() {
  cd "$copy" && umask 077 &&
    cmake -S . -B build "${program_only[@]}" && cmake --build build -j"$half"
}
copy_windows() {
  cd "$copy" && umask 077 && QUORVEL_JOBS=$half scripts/build-windows.sh
}
this_windows() {
  QUORVEL_JOBS=$half scripts/build-windows.sh
}
# This tree's build/ is up to date (or a small build); the three in parallel.
run_logged "this tree: build" cmake --build build -j"$half" &
p0=$!
run_logged "this tree: build-windows.sh" this_windows &
p1=$!
run_logged "the copy: Linux build" copy_linux &
p2=$!
run_logged "the copy: build-windows.sh" copy_windows &
p3=$!
failed=0
for p in $p0 $p1 $p2 $p3; do wait "$p" || failed=1; done
((failed == 0)) || exit 1

debs() { (cd "$1" && rm -f ./*.deb && cpack -G DEB >/dev/null); }
run_logged "this tree: cpack" debs build &
p0=$!
run_logged "the copy: cpack" debs "$copy/build" &
p1=$!
for p in $p0 $p1; do wait "$p" || failed=1; done
((failed == 0)) || exit 1
log "built twice in $((SECONDS - start)) s: $root and $copy"

# What differs inside two files: members of a package, bytes of others.
explain() {
  local a=$1 b=$2
  case $a in
    *.deb)
      local x=$scratch/explain
      rm -rf "$x" && mkdir -p "$x/a" "$x/b"
      dpkg-deb -R "$a" "$x/a" && dpkg-deb -R "$b" "$x/b"
      diff -r "$x/a" "$x/b" | head -n 20 || true
      diff <(dpkg-deb -c "$a") <(dpkg-deb -c "$b") | head -n 20 || true
      ;;
    *.zip)
      diff <(unzip -lv "$a") <(unzip -lv "$b") | head -n 20 || true
      ;;
    *)
      cmp -l "$a" "$b" | head -n 10 || true
      ;;
  esac
}

version=$(<build-windows/version.txt)
artefacts=(build-windows/quorvel.exe build-windows/quorvel.exe.debug build-windows/SHA256SUMS)
for f in build-windows/quorvel-"$version"-windows-x64*.zip build/*.deb; do
  artefacts+=("$f")
done
status=0
for f in "${artefacts[@]}"; do
  if [[ ! -f $copy/$f ]]; then
    log "MISSING in the copy: $f"
    status=1
  elif cmp -s "$f" "$copy/$f"; then
    log "same  $(sha256sum "$f" | cut -d' ' -f1)  $f"
  else
    log "DIFFERENT  $f: $(sha256sum "$f" | cut -d' ' -f1) here, $(sha256sum "$copy/$f" | cut -d' ' -f1) in the copy"
    explain "$f" "$copy/$f"
    status=1
  fi
done
(cd build-windows && sha256sum -c --quiet SHA256SUMS) || status=1
((status == 0)) && log "reproducible: every file the same (SHA256SUMS verifies)"
exit "$status"
