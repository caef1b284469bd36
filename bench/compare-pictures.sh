#!/usr/bin/env bash
# Photographs every window of two Quorvel executables (bench/process/
# window_pictures.py) and counts the pixels that differ (ImageMagick's
# compare -metric AE): 0 everywhere means the two draw alike, pixel for
# pixel. The report's details show the time, the process id and the path of
# the run, so for that picture the rows of fixed text are compared as well.
# Root only (the e2e harness's namespace).
#   bench/compare-pictures.sh OLD_EXE NEW_EXE
# Both are copied to a file named quorvel first: the title bars show the
# executable's name.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for side in old new; do
  mkdir -p "$out/$side/exe"
  exe=$1
  [[ $side == new ]] && exe=$2
  cp "$exe" "$out/$side/exe/quorvel"
  /usr/bin/python3 bench/process/window_pictures.py "$out/$side/exe/quorvel" "$out/$side/pictures"
done
status=0
for picture in "$out"/old/pictures/*.png; do
  name=$(basename "$picture" .png)
  ae=$(compare -metric AE "$picture" "$out/new/pictures/$name.png" null: 2>&1 || true)
  printf '%-16s %s pixels differ\n' "$name" "$ae"
  if [[ $name == report-details ]]; then
    # "Exception class" to "Error code": the same in every run.
    for side in old new; do
      convert "$out/$side/pictures/$name.png" -crop 400x42+15+147 +repage "$out/$side/fixed.png"
    done
    ae=$(compare -metric AE "$out/old/fixed.png" "$out/new/fixed.png" null: 2>&1 || true)
    printf '%-16s %s pixels differ\n' "  fixed rows" "$ae"
  fi
  [[ $name == report-details || $ae == 0 ]] || status=1
done
exit $status
