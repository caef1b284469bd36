#!/usr/bin/env bash
# Builds the Debian packages from a build folder and checks them:
#   1. lintian: no error and no warning (overrides carry their reason in
#      packaging/debian/quorvel.lintian-overrides);
#   2. the AppStream metadata validates (appstreamcli, no network);
#   3. the packages unpacked into a scratch folder: the program runs, reports
#      a failure and its report keeps file and line from the debug package
#      (packaging/check-installed.py --root; root only, skipped otherwise).
#   scripts/test-package.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
(cd "$build" && rm -f ./*.deb && cpack -G DEB >/dev/null)
debs=("$build"/*.deb)
for deb in "${debs[@]}"; do
  dpkg-deb -f "$deb" Package Version
done

# (lintian warns that it runs as root; it only reads the packages.)
rc=0
out=$(lintian --fail-on error,warning --display-info --pedantic "${debs[@]}" 2>&1) || rc=$?
grep -v '^running with root privileges is not recommended!$' <<<"$out" || true
if ((rc != 0)); then
  echo "lintian: errors or warnings (above)" >&2
  exit 1
fi
echo "lintian: no errors, no warnings"

appstreamcli validate --no-net packaging/*.metainfo.xml

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIPPED: the unpacked program's check needs root (a private mount namespace)"
  exit 0
fi
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
chmod 755 "$root"
for deb in "${debs[@]}"; do
  dpkg-deb -x "$deb" "$root"
done
/usr/bin/python3 packaging/check-installed.py --root "$root"
