#!/usr/bin/env bash
# Cross-builds the program for Windows (MinGW-w64: sys, link, the crash
# reporter, the form layer's Win32 port, the windows) with the tests of its
# Windows parts, and runs the test programs under Wine, with COM1 and COM2 on
# pseudo-terminals and COM3 without a device. The form layer's tests open
# windows: they get an X display of their own (Xvfb with openbox) inside the
# namespace.
#
#   scripts/test-wine.sh [GTEST_ARGS] build, run, print "N passed, M failed";
#                                     GTEST_ARGS (--gtest_filter=...) go to
#                                     every test program
#   scripts/test-wine.sh --exec P A.. run one Windows program under Wine; only
#                                     inside the namespace below (the cross
#                                     build's test emulator)
#
# Wine scans /dev/ttyS* for COM ports, and /dev/ttyS0 here is the machine's
# console. So every Wine process runs inside a private mount namespace whose
# /dev is a fresh tmpfs holding only null, zero, random, urandom and the two
# pseudo-terminal slaves, bound at /dev/ttyS0 and /dev/ttyS1; the device
# numbers are checked before Wine starts. A helper outside Wine holds the
# masters, records what arrives and can hold a line up; the tests talk to it
# through files (see tests/link/serialport_win_test.cpp).
#
# Installs nothing: scripts/install-deps.sh --test provides the compiler and
# Wine. Works without a terminal (CI); needs root for the namespace, and
# skips with a message where none can be made.
set -euo pipefail

self=$(readlink -f "$0")
root=$(cd "$(dirname "$self")/.." && pwd)
# QUORVEL_WINE_BUILD: another build folder for the cross-build (default
# build-win), so that two checkouts' builds do not meet.
build=${QUORVEL_WINE_BUILD:-$root/build-win}
run=$build/wine-run
capture=$run/capture
prefix=$run/prefix
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
python=/usr/bin/python3
programs=(tests/sys/sys_tests.exe tests/link/link_win_tests.exe tests/crash/log/crashlog_tests.exe
  tests/crash/core/crashcore_win_tests.exe tests/forms/forms_win32_tests.exe
  tests/crash/reportdialog_win32_tests.exe)
# The programs that open windows: run last, on the display.
windowed=(forms_win32_tests reportdialog_win32_tests)
com_ports=2

# Unix98 pseudo-terminal slaves have majors 136 to 143 (hex 88 to 8f).
is_pty_slave() { [[ -c $1 && $(stat -L -c '%t' "$1") =~ ^8[89a-f]$ ]]; }

# True when no /dev/ttyS* visible here is anything but a pseudo-terminal.
console_unreachable() {
  local dev
  for dev in /dev/ttyS*; do
    [[ -e $dev ]] || continue
    is_pty_slave "$dev" || return 1
  done
  [[ ! -e /dev/console && ! -e /dev/pts ]]
}

wine_env() {
  export WINEPREFIX=$prefix WINEDEBUG=${QUORVEL_WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
  # The Western code page (1252), whatever the caller's locale.
  export LC_ALL=C.UTF-8
  unset DISPLAY WAYLAND_DISPLAY
}

# An Xvfb server on a free display of :40..:59 with openbox, both ended by
# their process ids on exit. Sets $display.
display=
display_pids=()
start_display() {
  local n pid
  for n in $(seq 40 59); do
    [[ -e /tmp/.X$n-lock ]] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset -dpi 96 >"$run/Xvfb.log" 2>&1 &
    pid=$!
    for _ in $(seq 200); do
      kill -0 "$pid" 2>/dev/null || break
      # Ours only if the lock names our server (another may have won :n).
      if [[ -S /tmp/.X11-unix/X$n && $(tr -d ' ' <"/tmp/.X$n-lock" 2>/dev/null) == "$pid" ]] &&
         DISPLAY=:$n xdpyinfo >/dev/null 2>&1; then
        display=:$n
        display_pids+=("$pid")
        DISPLAY=$display openbox --sm-disable >"$run/openbox.log" 2>&1 &
        display_pids+=("$!")
        return 0
      fi
      sleep 0.05
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  echo "no free X display in :40..:59" >&2
  return 1
}
stop_display() {
  local pid
  for pid in "${display_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  display_pids=()
}

windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# The helper: opens the pseudo-terminals, keeps their masters, records what
# arrives on COM n in lineN.bin, shows its line settings in lineN.termios,
# and obeys lineN.hold (stop reading) and lineN.reset (first settings,
# nothing waiting). Ends when the file "stop" appears.
read -r -d '' helper <<'PY' || true
import os, select, sys, termios

folder, count = sys.argv[1], int(sys.argv[2])
speeds = {getattr(termios, "B%d" % b): str(b)
          for b in (50, 75, 110, 134, 150, 200, 300, 600, 1200, 1800, 2400, 4800,
                    9600, 19200, 38400, 57600, 115200)}
sizes = {termios.CS5: "5", termios.CS6: "6", termios.CS7: "7", termios.CS8: "8"}

def describe(attrs):
    iflag, oflag, cflag, lflag, ispeed, ospeed, cc = attrs
    flag = lambda word, bit: str(int(bool(word & bit)))
    return " ".join([
        "speed=" + speeds.get(ospeed, "?"), "csize=" + sizes[cflag & termios.CSIZE],
        "parenb=" + flag(cflag, termios.PARENB), "cstopb=" + flag(cflag, termios.CSTOPB),
        "crtscts=" + flag(cflag, termios.CRTSCTS), "ixon=" + flag(iflag, termios.IXON),
        "ixoff=" + flag(iflag, termios.IXOFF), "opost=" + flag(oflag, termios.OPOST),
        "icanon=" + flag(lflag, termios.ICANON), "echo=" + flag(lflag, termios.ECHO),
    ]) + "\n"

def replace(path, text):
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.replace(path + ".tmp", path)

class Port:
    def __init__(self, n):
        self.n = n
        # The slave stays open here as well: a master whose slave is closed
        # reads EIO, which it would between two Wine processes.
        self.master, self.slave = os.openpty()
        os.set_blocking(self.master, False)
        self.first = termios.tcgetattr(self.master)
        self.out = open(self.file("bin"), "ab", buffering=0)
        self.shown = None
        self.held = False

    def file(self, what):
        # Not "comN.*": to a Windows program that names the device COM n.
        return "%s/line%d.%s" % (folder, self.n, what)

    def show(self):
        text = describe(termios.tcgetattr(self.master))
        if text != self.shown:
            replace(self.file("termios"), text)
            self.shown = text

    def drain(self, keep):
        while True:
            try:
                data = os.read(self.master, 65536)
            except (BlockingIOError, OSError):
                return
            if not data:
                return
            if keep:
                self.out.write(data)

ports = [Port(n) for n in range(1, count + 1)]
for p in ports:
    p.show()
replace(folder + "/slaves", "".join(os.ttyname(p.slave) + "\n" for p in ports))

while not os.path.exists(folder + "/stop"):
    for p in ports:
        if os.path.exists(p.file("reset")):
            termios.tcflush(p.master, termios.TCIOFLUSH)
            p.drain(keep=False)
            termios.tcsetattr(p.master, termios.TCSANOW, p.first)
            p.show()
            os.remove(p.file("reset"))
        held = os.path.exists(p.file("hold"))
        if held and not p.held:
            replace(p.file("held"), "\n")
        if p.held and not held:
            os.remove(p.file("held"))
        p.held = held
    readable = [p.master for p in ports if not p.held]
    ready, _, _ = select.select(readable, [], [], 0.005)
    for p in ports:
        if p.master in ready:
            p.drain(keep=True)
        p.show()
PY

# ---------------------------------------------------------------------------
# --exec: one Windows program, refused outside the namespace.
if [[ ${1:-} == --exec ]]; then
  shift
  if [[ ${QUORVEL_WINE_NAMESPACE:-} != 1 ]] || ! console_unreachable; then
    echo "test-wine.sh --exec: refusing to start Wine outside the private namespace of scripts/test-wine.sh" >&2
    exit 2
  fi
  wine_env
  exec "$wine" "$@"
fi

# ---------------------------------------------------------------------------
# --inside: the part that runs in the private mount namespace.
if [[ ${1:-} == --inside ]]; then
  shift
  gtest_args=("$@")
  mount --make-rprivate /

  rm -rf "$capture" "$run/results"
  mkdir -p "$capture" "$run/results"
  "$python" -c "$helper" "$capture" "$com_ports" &
  helper_pid=$!
  stop_helper() {
    touch "$capture/stop"
    wait "$helper_pid" 2>/dev/null || true
    stop_display
  }
  trap stop_helper EXIT
  for _ in $(seq 200); do
    [[ -s $capture/slaves ]] && break
    kill -0 "$helper_pid" 2>/dev/null || { echo "the pty helper died" >&2; exit 1; }
    sleep 0.05
  done
  mapfile -t slaves <"$capture/slaves"
  ((${#slaves[@]} == com_ports)) || { echo "the pty helper gave no slaves" >&2; exit 1; }
  want=()
  for s in "${slaves[@]}"; do want+=("$(stat -c '%t:%T' "$s")"); done

  # The new /dev, built aside and then moved over the old one.
  dev=$(mktemp -d "$run/dev.XXXXXX")
  mount -t tmpfs -o mode=0755,size=64k,nosuid quorvel-wine-dev "$dev"
  for node in null zero random urandom; do
    touch "$dev/$node"
    mount --bind "/dev/$node" "$dev/$node"
  done
  for i in "${!slaves[@]}"; do
    touch "$dev/ttyS$i"
    mount --bind "${slaves[$i]}" "$dev/ttyS$i"
  done
  ln -s /proc/self/fd "$dev/fd"
  ln -s /proc/self/fd/0 "$dev/stdin"
  ln -s /proc/self/fd/1 "$dev/stdout"
  ln -s /proc/self/fd/2 "$dev/stderr"
  mount --move "$dev" /dev
  rmdir "$dev" 2>/dev/null || true

  for i in "${!slaves[@]}"; do
    got=$(stat -c '%t:%T' "/dev/ttyS$i")
    if [[ $got != "${want[$i]}" ]] || ! is_pty_slave "/dev/ttyS$i"; then
      echo "/dev/ttyS$i is $got, not the pseudo-terminal ${want[$i]}: not starting Wine" >&2
      exit 1
    fi
  done
  console_unreachable || { echo "the console is still reachable: not starting Wine" >&2; exit 1; }
  export QUORVEL_WINE_NAMESPACE=1

  wine_env
  if [[ ! -f $prefix/system.reg ]]; then
    started=$SECONDS
    echo "creating the Wine prefix $prefix"
    timeout -k 5 120 "$wine" wineboot --init >/dev/null 2>&1 || true
    timeout -k 5 60 "$wineserver" --wait || true
    echo "prefix created in $((SECONDS - started)) s"
  fi
  # Wine's own scan gives COM n to /dev/ttyS(n-1) when it starts; COM3 must
  # stay without a device.
  rm -f "$prefix"/dosdevices/com[1-9] "$prefix"/dosdevices/com[1-9][0-9]
  timeout -k 5 60 "$wine" cmd /c exit >/dev/null 2>&1 || true
  for n in 1 2; do
    target=$(readlink "$prefix/dosdevices/com$n" || true)
    if [[ $target != /dev/ttyS$((n - 1)) ]]; then
      echo "Wine maps COM$n to '$target', not /dev/ttyS$((n - 1))" >&2
      exit 1
    fi
  done
  if [[ -e $prefix/dosdevices/com3 || -L $prefix/dosdevices/com3 ]]; then
    echo "Wine gave COM3 a device: $(readlink "$prefix/dosdevices/com3")" >&2
    exit 1
  fi

  export QUORVEL_WINE_CAPTURE
  QUORVEL_WINE_CAPTURE=$(windows_path "$capture")
  # Real Windows reports for the symbolizer's test, which runs afterwards.
  rm -rf "$run/reports"
  mkdir -p "$run/reports"
  export QUORVEL_KEEP_REPORTS
  QUORVEL_KEEP_REPORTS=$(windows_path "$run/reports")
  status=0
  for program in "${programs[@]}"; do
    name=$(basename "$program" .exe)
    on_display=()
    if [[ " ${windowed[*]} " == *" $name "* ]]; then
      # Wine's desktop process, started by the first program that needs it,
      # serves the windows of all later ones: one started without a display
      # would serve none. A fresh server, then, with the display.
      "$wineserver" -k || true
      timeout -k 5 60 "$wineserver" --wait || true
      [[ -n $display ]] || start_display
      on_display=(env "DISPLAY=$display")
    fi
    echo "--- $name (Wine${on_display[0]:+, on display $display})"
    timeout -k 5 120 "${on_display[@]}" "$wine" "$build/$program" "${gtest_args[@]}" \
      "--gtest_output=xml:$(windows_path "$run/results/$name.xml")" || status=1
  done
  # The edit boxes once more with UTF-8 as the system code page: under a
  # Unix locale that has no ANSI code page Wine's GetACP() is 65001, as on a
  # Windows 10/11 PC with "Beta: Use Unicode UTF-8 for worldwide language
  # support" (the locale need not be installed; Wine reads its name).
  echo "--- forms_win32_tests with GetACP() 65001 (LC_ALL=hi_IN.UTF-8, on display $display)"
  timeout -k 5 120 env "DISPLAY=$display" LC_ALL=hi_IN.UTF-8 "$wine" "$build/tests/forms/forms_win32_tests.exe" \
    --gtest_filter='Win32Port.EditTextIsTheSystemCodePagesBytes:Win32Port.EditTextFollowsEveryCodePageWindowsMayUse' \
    "--gtest_output=xml:$(windows_path "$run/results/forms_win32_tests_utf8.xml")" || status=1
  "$wineserver" -k || true
  # Outside this namespace /dev/ttyS0 is the console: leave the prefix
  # without links to it.
  rm -f "$prefix"/dosdevices/com[1-9] "$prefix"/dosdevices/com[1-9][0-9]
  exit "$status"
fi

# ---------------------------------------------------------------------------
# Outside: build, then the namespace.
cd "$root"
for tool in x86_64-w64-mingw32-g++-posix "$wine" "$wineserver" "$python" unshare Xvfb openbox xdpyinfo; do
  if ! command -v "$tool" >/dev/null; then
    echo "test-wine.sh: $tool is missing; run scripts/install-deps.sh --test" >&2
    exit 1
  fi
done

started=$SECONDS
configure=(-DQUORVEL_GUI=ON -DQUORVEL_BENCH=OFF)
# The toolchain is fixed when the build folder is made; naming it again
# only draws a warning.
[[ -f $build/CMakeCache.txt ]] || configure+=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
cmake -S . -B "$build" "${configure[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
echo "cross-build done in $((SECONDS - started)) s"

if ! unshare -m --propagation private true 2>/dev/null; then
  echo "test-wine.sh: SKIPPED, no private mount namespace can be made here (needs root)"
  exit 0
fi

mkdir -p "$run"
started=$SECONDS
wine_status=0
unshare -m --propagation private -- "$self" --inside "$@" || wine_status=$?
echo "Wine run done in $((SECONDS - started)) s"

summary=0
"$python" - "$run/results" "${programs[@]}" forms_win32_tests_utf8.exe <<'PY' || summary=$?
import os, sys
import xml.etree.ElementTree as ET

results, programs = sys.argv[1], sys.argv[2:]
passed = failed = skipped = 0
for program in programs:
    name = os.path.basename(program)[:-len(".exe")]
    path = os.path.join(results, name + ".xml")
    if not os.path.exists(path):
        print("%s: no results (crashed or timed out)" % name)
        failed += 1
        continue
    for case in ET.parse(path).iter("testcase"):
        title = "%s.%s" % (case.get("classname"), case.get("name"))
        if case.find("failure") is not None:
            failed += 1
            print("FAILED  %s: %s" % (name, title))
        elif case.get("result") == "skipped" or case.find("skipped") is not None:
            # Under this script every port test has its COM ports: a skip is a fault.
            failed += 1
            print("SKIPPED %s: %s (counted as failed)" % (name, title))
        else:
            passed += 1
print("%d passed, %d failed" % (passed, failed))
sys.exit(1 if failed else 0)
PY
# scripts/symbolize-crash.py on the Windows reports just made, against the
# test program's debug information (as a debug zip and as a folder).
symbolize=0
if [[ -s $run/reports/windows-fatal.elf && -s $run/reports/windows-exception.elf ]]; then
  echo "--- symbolize-crash.py on Windows reports"
  QUORVEL_WINDOWS_REPORTS=$run/reports QUORVEL_WINDOWS_REPORTER=$build/tests/crash/core/crashcore_win_tests.exe \
    PYTHONDONTWRITEBYTECODE=1 "$python" "$root/tests/crash/symbolize_test.py" -v WindowsReports || symbolize=1
fi
exit $((summary || wine_status || symbolize))
