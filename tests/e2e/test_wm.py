"""The windows under a real window manager, which is handed each window's
geometry once and then owns it with the user.

The manager and the screen's resolution come from the environment (ctest
gives each entry its own): QUORVEL_E2E_WM (openbox, xfwm4, icewm, fluxbox;
openbox when unset), QUORVEL_E2E_DPI (Xvfb -dpi and Xft.dpi, 96 when unset)
and QUORVEL_E2E_SCALE (QT_SCALE_FACTOR, none when unset). The screen is
1280x1024 96-dpi pixels at every scale (1920x1536 at 144 dpi), and every
size and place below is the 96-dpi one scaled and rounded once.

- Each dialog and help window, opened and closed ROUNDS times in each way of
  closing it has, first without and then with a drag of its title bar
  between openings: the first opening is centred on the screen (within a
  pixel, frame included), and every later one comes back with the same size
  where it was left.
- The main window and Alarm Settings (sizeable frames) maximize and restore,
  and keep a size the user gave them when they are then moved.
- The fixed dialogs ask for neither a minimize nor a maximize box and cannot
  be resized or maximized; dialogs are transient for the window they were
  opened from; the wait window has no frame at all and is centred by its
  own size.
- The main window at its designed place and size; only the main window on
  the task bar; a modal dialog minimized comes back with its owner.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness"))
import layout as L  # noqa: E402
import quorvel_e2e as e2e  # noqa: E402
from quorvel_app import Quorvel  # noqa: E402

EXE = None
WM = os.environ.get("QUORVEL_E2E_WM") or "openbox"
DPI = int(os.environ.get("QUORVEL_E2E_DPI") or 96)
SCALE_FACTOR = float(os.environ["QUORVEL_E2E_SCALE"]) if os.environ.get("QUORVEL_E2E_SCALE") else None
SCALE = DPI / 96 * (SCALE_FACTOR or 1)


def scaled(v: float) -> int:
    """A 96-dpi size or place on this screen, rounded once (half up)."""
    return int(v * SCALE + 0.5)


SCREEN = (scaled(1280), scaled(1024))
ROUNDS = int(os.environ.get("QUORVEL_E2E_ROUNDS") or 20)
DRAGS = [(40, 25), (-40, -25)]  # alternating, so the window stays on screen

# _MOTIF_WM_HINTS bits
MWM_HINTS_FUNCTIONS, MWM_HINTS_DECORATIONS = 0x1, 0x2
MWM_FUNC_ALL, MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE = 0x1, 0x8, 0x10
MWM_DECOR_ALL, MWM_DECOR_MINIMIZE, MWM_DECOR_MAXIMIZE = 0x1, 0x20, 0x40

# Windows whose layout table gives the outer size, frame included.
OUTER_SIZES = {"alarms": (269, 303)}

MAXIMIZED = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
MAXIMIZE_ACTIONS = {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"}

# How each window is opened, closed and what its buttons are:
# (title, opened from, buttons {way: (control, layout table, below a menu bar)})
WINDOWS = {
    "comsetup": (L.COMSETUP_TITLE, ("alt+s", "c"),
                 {"ok": ("BitBtn1", L.COMSETUP, False), "cancel": ("BitBtn2", L.COMSETUP, False)}),
    "alarms": (L.ALARMS_TITLE, ("alt+s", "a"), {"ok": ("Button1", L.ALARMS, True)}),
    "help": (L.HELP_TITLE, ("alt+h",), {}),
    "alarmhelp": (L.ALARMHELP_TITLE, "alarms", {}),
}


class WindowManagerCase(unittest.TestCase):
    def setUp(self):
        self.session = e2e.Session(present=range(1, 8), width=SCREEN[0], height=SCREEN[1],
                                   dpi=DPI, scale_factor=SCALE_FACTOR, wm=WM)
        self.addCleanup(self.session.close)
        self.app = Quorvel(self.session, EXE)
        self.display = self.session.display
        self.alarms = None

    def open(self, name):
        title, keys, _ = WINDOWS[name]
        if keys == "alarms":
            if self.alarms is None:
                self.alarms = self.open("alarms")
            self.assertTrue(self.display.wait_active(self.alarms), "Alarm Settings is not active")
            self.display.key("alt+h")
        else:
            self.app.menu(*keys)
        return self.app.wait_window(title)

    def close(self, name, wid, way):
        title, _, buttons = WINDOWS[name]
        if way in buttons:
            control, table, menu = buttons[way]
            self.app.click(control, wid=wid, table=table, menu=menu)
        elif way == "close_box":
            if WM != "openbox":
                self.skipTest(f"the close box is found in openbox's frame only, not {WM}'s")
            self.display.close_box(wid)
        elif way == "alt_f4":
            self.assertTrue(self.display.wait_active(wid), f"{title} is not active")
            self.assertTrue(self.display.close_by_key(wid), f"{title} did not close by {way}")
            return
        else:
            raise ValueError(way)
        self.assertTrue(self.display.wait_closed(wid), f"{title} did not close by {way}")

    def assertOuterSize(self, box, size, what):
        self.assertEqual(box[2:], (scaled(size[0]), scaled(size[1])), f"outer size of {what}: {box}")

    def work_area(self):
        """The area the manager leaves to windows (a task bar's place taken off)."""
        text = self.display.run(["xprop", "-root", "_NET_WORKAREA"], check=False).stdout
        if "=" not in text:
            return (0, 0, *SCREEN)
        return tuple(int(v) for v in text.split("=")[1].split(",")[:4])

    def assertCentred(self, box, what):
        x, y, w, h = box
        self.assertLessEqual(abs(x + w / 2 - SCREEN[0] / 2), 1, f"{what} not centred across: {box}")
        self.assertLessEqual(abs(y + h / 2 - SCREEN[1] / 2), 1, f"{what} not centred down: {box}")


class Reopening(WindowManagerCase):
    """The rounds of one window and one way of closing it."""

    def rounds(self, name, way):
        first = None
        left_at = None
        for i in range(2 * ROUNDS):
            drag = i >= ROUNDS
            at = f"opening {i + 1} ({'after a drag' if i > ROUNDS else 'no drag'}, closed by {way})"
            wid = self.open(name)
            box = self.display.settled_outer(wid)
            self.assertIsNotNone(box, f"{name} kept moving at {at}")
            if first is None:
                first = box
                self.assertCentred(box, name)
                if name in OUTER_SIZES:
                    self.assertOuterSize(box, OUTER_SIZES[name], name)
            else:
                self.assertEqual(box[2:], first[2:], f"size of {name} at {at}")
                self.assertEqual(box[:2], left_at, f"place of {name} at {at}")
            if drag:
                x, y = self.display.title_point(wid)
                self.display.drag(x, y, *DRAGS[i % 2])
                moved = self.display.settled_outer(wid, changed_from=box)
                self.assertIsNotNone(moved, f"the drag did not move {name} at {at}")
                self.assertEqual(moved[2:], first[2:], f"the drag resized {name} at {at}")
                box = moved
            left_at = box[:2]
            self.close(name, wid, way)


def _add_round_tests():
    ways = {"comsetup": ("ok", "cancel", "close_box", "alt_f4"),
            "alarms": ("ok", "close_box", "alt_f4"),
            "help": ("close_box", "alt_f4"),
            "alarmhelp": ("close_box", "alt_f4")}
    for name, names_ways in ways.items():
        for way in names_ways:
            def test(self, name=name, way=way):
                self.rounds(name, way)
            test.__name__ = f"test_{name}_{way}"
            setattr(Reopening, test.__name__, test)


_add_round_tests()


class SizeableWindows(WindowManagerCase):
    """The main window and Alarm Settings: maximize, restore, a user's size."""

    def title_double_click(self, wid, box):
        """A double click on the title bar, as a user maximizes or restores;
        the window's box once it has changed from `box`, None if it did not.
        On a loaded machine a manager may take the pair as two single clicks
        (xfwm4 did once, in a full test run): then, with the box still as it
        was, the user's second try, at most twice."""
        for _ in range(3):
            self.display.double_click(*self.display.title_point(wid))
            changed = self.display.settled_outer(wid, changed_from=box)
            if changed is not None:
                return changed
        return None

    def maximize_and_restore(self, wid, what):
        before = self.display.settled_outer(wid)
        maximized = self.title_double_click(wid, before)
        self.assertIsNotNone(maximized, f"{what} did not maximize")
        self.assertTrue(MAXIMIZED <= self.display.atoms(wid, "_NET_WM_STATE"), f"{what}: state")
        self.assertFillsTheWorkArea(wid, maximized, what)
        restored = self.title_double_click(wid, maximized)
        self.assertEqual(restored, before, f"{what} did not come back as it was")
        self.assertFalse(MAXIMIZED & self.display.atoms(wid, "_NET_WM_STATE"), f"{what}: state")

    def assertFillsTheWorkArea(self, wid, outer, what):
        """A maximized window covers the work area and shows all of its client
        area there: openbox and xfwm4 fit the frame to it, icewm pushes the
        frame's borders off the screen."""
        wx, wy, ww, wh = self.work_area()
        x, y, w, h = outer
        self.assertTrue(x <= wx and y <= wy and x + w >= wx + ww and y + h >= wy + wh,
                        f"{what} does not fill the screen: {outer} against {(wx, wy, ww, wh)}")
        cx, cy, cw, ch = self.display.geometry(wid)
        self.assertTrue(cx >= wx and cy >= wy and cx + cw <= wx + ww and cy + ch <= wy + wh,
                        f"{what}'s client area leaves the screen: {(cx, cy, cw, ch)} against {(wx, wy, ww, wh)}")

    def resize_then_move(self, wid, what):
        x, y, w, h = self.display.settled_outer(wid)
        # The bottom-right grip of openbox's frame, then the title bar.
        self.display.drag(x + w - 3, y + h - 3, 60, 40)
        resized = self.display.settled_outer(wid, changed_from=(x, y, w, h))
        self.assertIsNotNone(resized, f"{what} could not be resized")
        self.assertEqual(resized, (x, y, w + 60, h + 40), f"{what} resized")
        tx, ty = self.display.title_point(wid)
        self.display.drag(tx, ty, -50, -30)
        moved = self.display.settled_outer(wid, changed_from=resized)
        self.assertIsNotNone(moved, f"{what} could not be moved")
        self.assertEqual(moved, (x - 50, y - 30, w + 60, h + 40), f"{what} after the move")

    def test_main_window_maximizes_and_restores(self):
        self.maximize_and_restore(self.app.main, "main window")

    def test_main_window_keeps_a_size_it_is_given(self):
        self.resize_then_move(self.app.main, "main window")

    def test_closed_maximized_comes_back_maximized_and_restores_to_its_box(self):
        wid = self.open("alarms")
        before = self.display.settled_outer(wid)
        maximized = self.title_double_click(wid, before)
        self.assertIsNotNone(maximized, "Alarm Settings did not maximize")
        self.close("alarms", wid, "close_box")
        wid = self.open("alarms")
        self.assertEqual(self.display.settled_outer(wid), maximized)
        self.assertTrue(MAXIMIZED <= self.display.atoms(wid, "_NET_WM_STATE"))
        restored = self.title_double_click(wid, maximized)
        self.assertEqual(restored, before, "Alarm Settings restored to another box")

    def test_alarm_settings_maximize_and_keep_a_size_they_are_given(self):
        alarms = self.open("alarms")
        self.maximize_and_restore(alarms, "Alarm Settings")
        self.resize_then_move(alarms, "Alarm Settings")
        # OK is where the table puts it (resizing moves no control), and the
        # size the window was given comes back with it
        box = self.display.settled_outer(alarms)
        self.close("alarms", alarms, "ok")
        self.assertEqual(self.display.settled_outer(self.open("alarms")), box)


class Hints(WindowManagerCase):
    def test_fixed_dialogs_ask_for_the_close_box_only(self):
        for name in ("comsetup", "help", "alarmhelp"):
            with self.subTest(name):
                wid = self.open(name)
                flags, functions, decorations = self.display.motif_hints(wid)
                self.assertEqual(flags & (MWM_HINTS_FUNCTIONS | MWM_HINTS_DECORATIONS),
                                 MWM_HINTS_FUNCTIONS | MWM_HINTS_DECORATIONS)
                self.assertFalse(functions & (MWM_FUNC_ALL | MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE),
                                 f"functions {functions:#x}")
                self.assertFalse(decorations & (MWM_DECOR_ALL | MWM_DECOR_MINIMIZE | MWM_DECOR_MAXIMIZE),
                                 f"decorations {decorations:#x}")
                actions = self.display.atoms(wid, "_NET_WM_ALLOWED_ACTIONS")
                self.assertIn("_NET_WM_ACTION_CLOSE", actions)
                self.assertIn("_NET_WM_ACTION_MOVE", actions)
                self.assertFalse(actions & (MAXIMIZE_ACTIONS | {"_NET_WM_ACTION_RESIZE"}), actions)
                self.close(name, wid, "close_box")
                if name == "alarmhelp":
                    self.close("alarms", self.alarms, "close_box")
                    self.alarms = None

    def test_sizeable_windows_can_be_maximized_and_resized(self):
        alarms = self.open("alarms")
        for what, wid in (("main window", self.app.main), ("Alarm Settings", alarms)):
            with self.subTest(what):
                actions = self.display.atoms(wid, "_NET_WM_ALLOWED_ACTIONS")
                self.assertTrue(MAXIMIZE_ACTIONS | {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MINIMIZE"}
                                <= actions, actions)

    def test_dialogs_belong_to_the_window_they_were_opened_from(self):
        for name in ("comsetup", "help", "alarms"):
            with self.subTest(name):
                wid = self.open(name)
                self.assertEqual(self.display.transient_for(wid), self.app.main)
                if name == "alarms":
                    self.alarms = wid
                    help_wid = self.open("alarmhelp")
                    self.assertEqual(self.display.transient_for(help_wid), wid)
                    self.close("alarmhelp", help_wid, "close_box")
                    self.assertTrue(self.display.wait_active(wid), "Alarm Settings is not in front")
                self.close(name, wid, "close_box")
                self.alarms = None

    def test_wait_window_has_no_frame(self):
        self.app.click("Button3")  # trigger off: one frame, one pacing wait
        wait = self.app.wait_window(L.WAIT_TITLE, timeout=2)
        self.assertEqual(self.display.frame_extents(wait), (0, 0, 0, 0))
        flags, _, decorations = self.display.motif_hints(wait)
        self.assertTrue(flags & MWM_HINTS_DECORATIONS)
        self.assertEqual(self.display.geometry(wait)[2:], (scaled(284), scaled(74)))
        self.assertEqual(decorations, 0)
        self.assertCentred(self.display.outer(wait), "wait window")
        self.assertTrue(self.display.wait_gone(L.WAIT_TITLE, timeout=4))


class Desktop(WindowManagerCase):
    """What differs from one desktop to the next: the main window's place and
    size, the task bar, a minimized modal dialog."""

    def test_main_window_at_its_designed_place_and_size(self):
        box = self.display.settled_outer(self.app.main)
        self.assertEqual(box, (scaled(605), scaled(242), scaled(474), scaled(471)))

    def test_only_the_main_window_is_on_the_task_bar(self):
        skip = "_NET_WM_STATE_SKIP_TASKBAR"
        self.assertNotIn(skip, self.display.atoms(self.app.main, "_NET_WM_STATE"))
        for name in ("comsetup", "help", "alarms", "alarmhelp"):
            with self.subTest(name):
                wid = self.open(name)
                self.assertIn(skip, self.display.atoms(wid, "_NET_WM_STATE"), name)
                if name == "alarms":
                    self.alarms = wid
                    continue  # Alarm Help is opened from it next
                self.close(name, wid, "alt_f4")
                if name == "alarmhelp":
                    self.close("alarms", self.alarms, "alt_f4")
                    self.alarms = None

    def test_minimized_modal_dialog_comes_back_with_its_owner(self):
        wid = self.open("alarms")
        self.assertTrue(self.display.wait_active(wid), "Alarm Settings is not active")
        if "_NET_WM_ACTION_MINIMIZE" not in self.display.atoms(wid, "_NET_WM_ALLOWED_ACTIONS"):
            # xfwm4 offers no minimize for a window off the task bar (no
            # box, the request refused): the dialog cannot go alone. The
            # owner minimized (its box is still there to click) takes the
            # dialog with it and brings it back.
            self.display.run(["xdotool", "windowminimize", "--sync", str(self.app.main)])
            self.assertTrue(self.display.wait_closed(self.app.main), "the main window was not minimized")
            self.assertTrue(self.display.wait_closed(wid), "Alarm Settings stayed without its owner")
            self.display.run(["xdotool", "windowactivate", str(self.app.main)], check=False)
            self.assertTrue(self.display.wait_active(wid),
                            "the main window came back without its modal dialog")
            self.assertTrue(self.display.viewable(wid))
            self.close("alarms", wid, "alt_f4")
            self.open("comsetup")
            return
        # As its minimize box does: the iconic state asked of the manager.
        self.display.run(["xdotool", "windowminimize", "--sync", str(wid)])
        self.assertTrue(self.display.wait_closed(wid), "Alarm Settings was not minimized")
        # The main window, which takes no input while the dialog is open,
        # goes with it: the one task-bar entry left is its way back.
        self.assertTrue(self.display.wait_closed(self.app.main), "the main window stayed alone")
        # As a click on the main window's task-bar entry does.
        self.display.run(["xdotool", "windowactivate", str(self.app.main)], check=False)
        self.assertTrue(self.display.wait_active(wid),
                        "the main window came back without its modal dialog")
        self.assertTrue(self.display.viewable(wid))
        # And the dialog still closes, handing the main window its input back.
        self.close("alarms", wid, "alt_f4")
        self.open("comsetup")


if __name__ == "__main__":
    e2e.enter_private_namespace()
    EXE = e2e.exe_from_env()
    unittest.main()
