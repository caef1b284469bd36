"""Checks an installed Quorvel (default /usr/bin/quorvel) the way a user
without serial-port rights meets it, inside the e2e harness's namespace:
the main window comes up; Send Minimum on a port the user may not open
brings the report dialog; the crash log next to the executable cannot be
written and the program goes on; the close box ends it with exit code 0.
Run by packaging/check-deb.sh after installing the package."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "e2e", "harness"))
import quorvel_e2e as e2e  # noqa: E402
from quorvel_app import Quorvel  # noqa: E402


def main() -> int:
    e2e.enter_private_namespace()
    exe = sys.argv[1] if len(sys.argv) > 1 else "/usr/bin/quorvel"
    log = os.path.splitext(exe)[0] + ".elf"
    if os.path.exists(log):
        print(f"{log} exists before the run; remove it first", file=sys.stderr)
        return 2
    session = e2e.Session()
    try:
        os.chmod(session.tmp, 0o755)
        workdir = os.path.join(session.tmp, "user")
        os.makedirs(workdir)
        os.chown(workdir, 65534, 65534)
        program = e2e.Program(exe, session.display, workdir=workdir, copy=False, user=65534)
        app = Quorvel(session, exe, program=program)
        print("main window up:", session.display.title(app.main))
        app.enter("Edit1", "0")
        app.click("Send")
        dlg = app.report_dialog()
        print("report dialog:", session.display.title(dlg))
        session.display.key("Return")
        assert session.display.wait_closed(dlg), "report dialog stayed"
        assert not os.path.exists(log), f"{log} was written"
        assert program.running(), "the program ended after the report"
        print("crash log not written, program goes on")
        session.display.close_box(app.main)
        code = program.wait(10)
        print("exit code", code)
        return 0 if code == 0 else 1
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main())
