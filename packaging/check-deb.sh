#!/usr/bin/env bash
# Builds the Debian packages (quorvel, quorvel-dbg) from a build folder,
# installs them with apt (which pulls their dependencies), checks the
# installed program with packaging/check-installed.py and removes the
# packages again. Root only; it changes the system, so CI checks the unpacked
# packages instead (scripts/test-package.sh).
#   packaging/check-deb.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
(cd "$build" && rm -f ./*.deb && cpack -G DEB >/dev/null)
debs=()
for deb in "$build"/*.deb; do
  debs+=("$(realpath "$deb")")
  dpkg-deb -f "$deb" Package Version Depends Recommends
done
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq --no-install-recommends "${debs[@]}" >/dev/null
trap 'apt-get remove -y -qq quorvel quorvel-dbg >/dev/null' EXIT
dpkg -L quorvel quorvel-dbg | while read -r f; do
  [[ -f $f ]] && echo "installed $f"
done
/usr/bin/python3 packaging/check-installed.py /usr/bin/quorvel
