"""Checks an installed Quorvel (default /usr/bin/quorvel) the way a user
without serial-port rights meets it, inside the e2e harness's namespace:

1. the main window comes up; Send Minimum on a port the user may not open
   brings the report dialog; the crash log next to the executable cannot be
   written, so the report goes to the user's own log
   (~/.local/state/quorvel/quorvel.elf) and says so, and the program goes
   on; the close box ends it with exit code 0;
2. a copy of the installed executable in a folder the user may write to
   logs its report, and the report names the source file and line of the
   program's frames: the stripped executable's debug information is found by
   its build id under /usr/lib/debug (the quorvel-dbg package).

  check-installed.py [EXE] [--root DIR]

--root DIR: the packages are unpacked into DIR (dpkg-deb -x), not installed:
DIR/usr/lib is laid over /usr/lib inside the namespace (a read-only overlay),
so the debug file is where an installation would put it, and EXE defaults to
DIR/usr/bin/quorvel. Run by packaging/check-deb.sh after installing the
packages, and by scripts/test-package.sh on the unpacked ones."""

import argparse
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "e2e", "harness"))
import quorvel_e2e as e2e  # noqa: E402
from quorvel_app import Quorvel  # noqa: E402

NOBODY = 65534
# A frame of the program's own code with its place: " at /path/src/ui/main.cpp:123".
OWN_FRAME_WITH_LINE = re.compile(r" at \S*/src/\S+\.cpp:\d+")


def failing_send(session, program, exe):
    """Send Minimum on COM 1, which nobody may open: the report dialog."""
    app = Quorvel(session, exe, program=program)
    print("main window up:", session.display.title(app.main))
    app.enter("Edit1", "0")
    app.click("Send")
    dlg = app.report_dialog()
    print("report dialog:", session.display.title(dlg))
    session.display.key("Return")
    assert session.display.wait_closed(dlg), "report dialog stayed"
    assert program.running(), "the program ended after the report"
    return app


def user_folder(session, name):
    folder = os.path.join(session.tmp, name)
    os.makedirs(folder)
    os.chown(folder, NOBODY, NOBODY)
    return folder


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("exe", nargs="?")
    parser.add_argument("--root")
    args = parser.parse_args()
    e2e.enter_private_namespace()
    if args.root:
        lib = os.path.join(os.path.abspath(args.root), "usr", "lib")
        subprocess.run(["mount", "-t", "overlay", "overlay", "-o",
                        f"lowerdir={lib}:/usr/lib", "/usr/lib"], check=True)
    exe = args.exe or (os.path.join(args.root, "usr", "bin", "quorvel") if args.root
                       else "/usr/bin/quorvel")
    log = os.path.splitext(exe)[0] + ".elf"
    if os.path.exists(log):
        print(f"{log} exists before the run; remove it first", file=sys.stderr)
        return 2
    session = e2e.Session()
    try:
        os.chmod(session.tmp, 0o755)
        # 1. The executable where it is installed.
        program = e2e.Program(exe, session.display, workdir=user_folder(session, "user"),
                              copy=False, user=NOBODY)
        app = failing_send(session, program, exe)
        assert not os.path.exists(log), f"{log} was written"
        own = os.path.join(program.workdir, ".local", "state", "quorvel", os.path.basename(log))
        e2e.poll(lambda: os.path.exists(own), 10)
        with open(own, encoding="latin-1") as f:
            kept = f.read()
        assert f"\nCrash log: {own} (the folder of the program cannot be written)\n" in kept, kept
        print(f"crash log not beside the program but in {own}, program goes on")
        session.display.close_box(app.main)
        code = program.wait(10)
        print("exit code", code)
        if code != 0:
            return 1

        # 2. A copy, whose log can be written.
        program = e2e.Program(exe, session.display, workdir=user_folder(session, "copy"),
                              user=NOBODY)
        app = failing_send(session, program, program.exe)
        session.display.close_box(app.main)
        program.wait(10)
        with open(program.path_beside(".elf"), encoding="latin-1") as f:
            report = f.read()
        places = OWN_FRAME_WITH_LINE.findall(report)
        if not places:
            print("the report names no source file and line:\n" + report, file=sys.stderr)
            return 1
        print(f"report keeps file and line: {len(places)} frames, e.g.{places[0]}")
        return 0
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main())
