#!/usr/bin/env bash
# Makes the hicolor icons from the program's MAINICON picture (32 by 32):
# scaled by pixel replication and plain sampling, no smoothing, so every size
# keeps the picture's hard edges and its few colours. The PNGs are kept in
# the repository; run this again only when the picture changes. Needs
# ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"
src=../../src/app/resources/mainicon.xpm
for size in 16 32 48 64 128; do
  mkdir -p "hicolor/${size}x${size}/apps"
  # -define png:exclude-chunks: no time stamps, so a run changes no bytes.
  convert "$src" -sample "${size}x${size}" -strip \
    -define png:exclude-chunks=date,time "hicolor/${size}x${size}/apps/quorvel.png"
done
