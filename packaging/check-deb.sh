#!/usr/bin/env bash
# Builds the Debian package from a build folder, installs it with apt (which
# pulls its dependencies), checks the installed program with
# packaging/check-installed.py and removes the package again. Root only.
#   packaging/check-deb.sh [build folder, default build-e2e]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-e2e}
(cd "$build" && rm -f quorvel_*.deb && cpack -G DEB >/dev/null)
deb=$(realpath "$build"/quorvel_*.deb)
dpkg-deb -f "$deb" Package Version Depends Recommends
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
trap 'apt-get remove -y -qq quorvel >/dev/null' EXIT
for f in /usr/bin/quorvel /usr/share/applications/quorvel.desktop \
         /usr/share/pixmaps/quorvel.xpm /usr/share/icons/hicolor/32x32/apps/quorvel.png \
         /usr/libexec/quorvel/quorvel-com-number /usr/lib/udev/rules.d/70-quorvel-com.rules \
         /usr/share/man/man8/quorvel-com-number.8.gz; do
  [[ -e $f ]] && echo "installed $f"
done
/usr/bin/python3 packaging/check-installed.py /usr/bin/quorvel
