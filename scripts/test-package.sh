#!/usr/bin/env bash
# Builds the Debian packages from a build folder and checks them:
#   1. lintian: no error and no warning (overrides carry their reason in
#      packaging/debian/quorvel.lintian-overrides);
#   2. the AppStream metadata validates (appstreamcli, no network);
#   3. the licence: both packages' copyright files hold LICENSE's terms and
#      holder (machine-readable), the metadata names MIT;
#   4. the bold text's face on a clean system with the Recommends
#      (packaging/check-fonts.py, where the build has tests/forms/forms_demo);
#   5. postinst and postrm (packaging/check-maintainer-scripts.sh; root);
#   6. the packages unpacked into a scratch folder: the program runs, reports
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

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
chmod 755 "$root"
for deb in "${debs[@]}"; do
  dpkg-deb -x "$deb" "$root"
done

/usr/bin/python3 - LICENSE "$root"/usr/share/doc/quorvel*/copyright packaging/*.metainfo.xml <<'PY'
import re, sys
licence_file, *copyrights, metainfo = sys.argv[1:]
with open(licence_file) as f:
    holder_line, terms = re.match(r"MIT License\n\nCopyright \(c\) ([^\n]+)\n\n(.*)", f.read(), re.S).groups()
paragraphs = [" ".join(p.split()) for p in terms.split("\n\n")]
for path in copyrights:
    with open(path) as f:
        text = f.read()
    assert text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"), path
    assert re.search(r"^Files: \*\nCopyright: " + re.escape(holder_line) + r"\nLicense: Expat$", text, re.M), \
        f"{path}: no Files: * paragraph with Copyright: {holder_line} and License: Expat"
    body = " ".join(text.split("License: Expat\n", 2)[-1].replace("\n .\n", "\n").split())
    for p in paragraphs:
        assert p in body, f"{path}: the licence text lacks: {p[:60]}..."
with open(metainfo) as f:
    assert "<project_license>MIT</project_license>" in f.read(), f"{metainfo}: project_license is not MIT"
print(f"licence: MIT, {holder_line}, in {len(copyrights)} copyright files and the metadata")
PY

demo=$build/tests/forms/forms_demo
if [[ -x $demo ]]; then
  /usr/bin/python3 packaging/check-fonts.py "$build"/quorvel_*.deb "$demo"
else
  echo "SKIPPED: the fonts' check needs $demo (a build with the tests)"
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIPPED: the maintainer scripts' and the unpacked program's checks need root (a private mount namespace)"
  exit 0
fi
packaging/check-maintainer-scripts.sh "$build"/quorvel_*.deb
/usr/bin/python3 packaging/check-installed.py --root "$root"
