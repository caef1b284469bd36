#!/usr/bin/env bash
# Runs the quorvel package's postinst and postrm as dpkg would, inside a
# private mount namespace whose /run and /var/lib are empty tmpfs (nothing
# of the machine's is touched), with a stand-in udevadm that only records
# how it was called:
#   postinst configure, udev running (its control socket there): one
#     "udevadm trigger --subsystem-match=tty --action=add";
#   the same where udevadm fails: the installation still succeeds;
#   postinst configure without udev (a container): no udevadm;
#   postinst configure in a chroot that sees the host's udev socket: no
#     udevadm (a stand-in ischroot says which it is);
#   postrm remove keeps /var/lib/quorvel, postrm purge removes it.
# Root only (the namespace).
#   packaging/check-maintainer-scripts.sh <quorvel .deb>
set -euo pipefail
deb=$(realpath "$1")
if [[ ${QUORVEL_IN_NAMESPACE:-} != 1 ]]; then
  exec env QUORVEL_IN_NAMESPACE=1 unshare -m --propagation private "$0" "$deb"
fi
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /var/lib
work=$(mktemp -d /run/maintainer-scripts.XXXXXX)
dpkg-deb -e "$deb" "$work/control"
stub=$work/bin
mkdir -p "$stub"
cat >"$stub/udevadm" <<EOF
#!/bin/sh
echo "\$*" >>"$work/udevadm.calls"
exit \${UDEVADM_STATUS:-0}
EOF
chmod 755 "$stub/udevadm"
cat >"$stub/ischroot" <<EOF
#!/bin/sh
exit \${IN_CHROOT:-1}
EOF
chmod 755 "$stub/ischroot"
export PATH=$stub:$PATH

failures=0
check() {  # description, then the condition's command
  local what=$1
  shift
  if "$@"; then
    echo "ok    $what"
  else
    echo "FAIL  $what"
    failures=$((failures + 1))
  fi
}
calls() { cat "$work/udevadm.calls" 2>/dev/null || true; }
udev_socket() {
  mkdir -p /run/udev
  /usr/bin/python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' /run/udev/control
}

# 1. udev runs.
udev_socket
rm -f "$work/udevadm.calls"
check "postinst configure with udev: succeeds" sh "$work/control/postinst" configure
check "postinst configure with udev: triggers the ttys" \
  test "$(calls)" = "trigger --subsystem-match=tty --action=add"
rm -f "$work/udevadm.calls"
check "postinst configure, udevadm failing: succeeds" env UDEVADM_STATUS=1 sh "$work/control/postinst" configure
check "postinst configure, udevadm failing: it was called" test -n "$(calls)"

# 2. A chroot that sees the host's udev socket.
rm -f "$work/udevadm.calls"
check "postinst configure in a chroot: succeeds" env IN_CHROOT=0 sh "$work/control/postinst" configure
check "postinst configure in a chroot: no udevadm" test -z "$(calls)"

# 3. No udev.
rm -rf /run/udev "$work/udevadm.calls"
check "postinst configure without udev: succeeds" sh "$work/control/postinst" configure
check "postinst configure without udev: no udevadm" test -z "$(calls)"

# 4. The state quorvel-com-number keeps.
mkdir -p /var/lib/quorvel
echo "1 FTDI_FT232R_USB_UART_A50285BI" >/var/lib/quorvel/com-numbers
: >/var/lib/quorvel/com-numbers.lock
check "postrm remove: succeeds" sh "$work/control/postrm" remove
check "postrm remove: keeps the COM numbers" test -f /var/lib/quorvel/com-numbers
check "postrm purge: succeeds" sh "$work/control/postrm" purge
check "postrm purge: /var/lib/quorvel is gone" test ! -e /var/lib/quorvel
check "postrm purge once more (nothing left): succeeds" sh "$work/control/postrm" purge

if ((failures > 0)); then
  echo "maintainer scripts: $failures check(s) failed" >&2
  exit 1
fi
echo "maintainer scripts: all checks passed"
