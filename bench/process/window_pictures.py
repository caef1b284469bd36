"""Photographs every window of a Quorvel executable, the report dialog's
details included, for a pixel-for-pixel comparison of two builds (see
bench/compare-pictures.sh). Runs inside the e2e harness's namespace; COM 8 is
absent there, so Send Minimum on it brings the report dialog.

  window_pictures.py EXE OUTDIR [DPI]

DPI (96 unless given) is the display's: Xvfb -dpi and Xft.dpi, as a HiDPI
desktop has them, on a screen of 1280x1024 96-dpi pixels (1920x1536 at 144),
where the main window's designed place lies.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e", "harness"))

import layout as L  # noqa: E402
import quorvel_e2e as e2e  # noqa: E402
from quorvel_app import Quorvel  # noqa: E402


def main() -> int:
    e2e.enter_private_namespace()
    exe, out = sys.argv[1], sys.argv[2]
    dpi = int(sys.argv[3]) if len(sys.argv) > 3 else 96
    os.makedirs(out, exist_ok=True)
    session = e2e.Session(present=range(1, 8), dpi=dpi,
                          width=1280 * dpi // 96, height=1024 * dpi // 96)
    try:
        app = Quorvel(session, exe)
        d = session.display

        def shoot(wid, name):
            d.screenshot(wid, os.path.join(out, f"{name}.png"))

        shoot(app.main, "main")
        for name, keys, title in (("comsetup", ("alt+s", "c"), L.COMSETUP_TITLE),
                                  ("help", ("alt+h",), L.HELP_TITLE),
                                  ("alarms", ("alt+s", "a"), L.ALARMS_TITLE)):
            app.menu(*keys)
            wid = app.wait_window(title)
            shoot(wid, name)
            if name == "alarms":
                d.activate(wid)
                d.key("alt+h")
                help_wid = app.wait_window(L.ALARMHELP_TITLE)
                shoot(help_wid, "alarmhelp")
                d.close_box(help_wid)
                d.wait_closed(help_wid)
            d.close_box(wid)
            d.wait_closed(wid)
        app.click("Button3")
        shoot(app.wait_window(L.WAIT_TITLE, timeout=2), "wait")
        d.wait_gone(L.WAIT_TITLE, timeout=4)
        app.set_port(8)
        app.click("Send")
        dlg = app.report_dialog()
        shoot(dlg, "report")
        compact = d.settled_outer(dlg)
        d.key("alt+d")  # Details >>
        if d.settled_outer(dlg, changed_from=compact) is None:
            raise e2e.WaitTimeout("the report dialog did not grow to its details")
        shoot(dlg, "report-details")
        d.key("Return")  # OK: the program goes on, and ends by its close box
        if not d.wait_closed(dlg):
            raise e2e.WaitTimeout("the report dialog stayed")
        return 0
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main())
