#!/usr/bin/env bash
# Builds the Debian packages (quorvel, quorvel-dbg) from a build folder,
# installs them with apt (which pulls their dependencies), checks the
# installed program with packaging/check-installed.py and purges the
# packages again, checking that nothing of theirs is left (their files,
# /var/lib/quorvel). Root only; it changes the system, so CI checks the
# unpacked packages instead (scripts/test-package.sh).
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
trap 'apt-get purge -y -qq quorvel quorvel-dbg >/dev/null' EXIT
files=$(dpkg -L quorvel quorvel-dbg | while read -r f; do [[ -f $f ]] && echo "$f"; done)
sed 's/^/installed /' <<<"$files"
/usr/bin/python3 packaging/check-installed.py /usr/bin/quorvel
# The COM numbers' state, as quorvel-com-number leaves it.
mkdir -p /var/lib/quorvel
: >/var/lib/quorvel/com-numbers
: >/var/lib/quorvel/com-numbers.lock

trap - EXIT
apt-get purge -y -qq quorvel quorvel-dbg >/dev/null
left=0
while read -r f; do
  if [[ -e $f ]]; then echo "left after purge: $f" >&2; left=1; fi
done <<<"$files"
if [[ -e /var/lib/quorvel ]]; then echo "left after purge: /var/lib/quorvel" >&2; left=1; fi
if dpkg-query -W -f='${Status}\n' quorvel quorvel-dbg 2>/dev/null | grep -qv '^unknown ok not-installed$\|^$'; then
  echo "dpkg still knows the packages after purge" >&2
  left=1
fi
((left == 0)) && echo "purged: nothing left"
exit "$left"
