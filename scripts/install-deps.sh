#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test Quorvel.
# Idempotent: packages already present are left alone, and the package
# lists are refreshed only when something is missing.
#   scripts/install-deps.sh          build and run
#   scripts/install-deps.sh --test   also everything the tests and benchmarks use
set -euo pipefail

run_pkgs=(
  cmake g++ make pkg-config
  qt6-base-dev libgl-dev
  libfontconfig-dev
  fonts-wine fonts-liberation fonts-dejavu-core
)
test_pkgs=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth openbox xdotool x11-utils imagemagick xclip
  xfwm4 icewm fluxbox dbus weston xwayland qt6-wayland
  python3 python3-serial util-linux procps picocom minicom
  libxtst6 libxdamage1 dpkg-dev lintian appstream
  g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64
  dbus-daemon at-spi2-core python3-pyatspi gir1.2-atspi-2.0
)

pkgs=("${run_pkgs[@]}")
if [[ "${1:-}" == "--test" ]]; then
  pkgs+=("${test_pkgs[@]}")
fi

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
