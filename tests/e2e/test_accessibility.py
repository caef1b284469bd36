"""What a screen reader is told about every window of the real program, read
the way Orca reads it: over AT-SPI, from the running process.

The program runs with Qt's accessibility bridge switched on
(QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1) against a D-Bus session bus of the
test's own (dbus-daemon --session, started inside the namespace and ended by
its process id); the session bus starts the accessibility bus and its
registry on demand. Each window is opened as a technician opens it and its
accessible tree is compared with a table: the role and name of every object
in it, the label relations, the window's role and its modal state. The
status line's reminder must arrive as a name change of an alert. The crash
reporter's dialog is opened as a failing send opens it (COM 8 has no
device here).

Needs python3-pyatspi and at-spi2-core (scripts/install-deps.sh --test);
skips without them, and without a namespace, like every real-process test.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness"))
import layout as L  # noqa: E402
import quorvel_e2e as e2e  # noqa: E402
from quorvel_app import Quorvel  # noqa: E402
import waits  # noqa: E402

EXE = None
REMINDER = "  Enter Alarm Settings First!"

# Every window's tree below the window, depth first: (depth, role, name).
# Depth 1 is the window's client area (an unnamed filler Qt puts the controls
# in), depth 0 the menu bar beside it.
MAIN_TREE = [
    (1, "text", "Minimum"),
    (1, "push button", "Send Minimum"),
    (1, "text", "Maximum"),
    (1, "push button", "Send Maximum"),
    (1, "panel", "Select Color:"),
    (2, "radio button", "Flashing Red"),
    (2, "radio button", "Yellow/Amber"),
    (2, "radio button", "Green"),
    (1, "panel", "Which Set (2 are allowed):"),
    (2, "radio button", "1"),
    (2, "radio button", "2"),
    (1, "check box", "Enable Color Trigger (if equipped)"),
    (1, "label", "Level:"),
    (1, "label", "Low:"),
    (1, "text", "Low"),
    (1, "label", "High:"),
    (1, "text", "High"),
    (1, "push button", "Send Color Trigger and Levels"),
    (1, "push button", "Send Alarm Value"),
    (1, "label", "NOTE: YOUR PRODUCT MAY NOT HAVE THIS ALARM FEATURE. REFER TO THE "
                 "DOCUMENTATION TO FIND THIS INFORMATION."),
    (1, "alert", ""),
    (0, "menu bar", ""),
    (1, "menu item", "File"),
    (2, "popup menu", ""),
    (3, "menu item", "Exit"),
    (1, "menu item", "Setup"),
    (2, "popup menu", ""),
    (3, "menu item", "Communications Setup"),
    (3, "menu item", "Alarm Settings"),
    (1, "menu item", "Help"),
]
COMSETUP_TREE = [
    (1, "panel", "Comport Select"),
    *[(2, "radio button", f"COM {n}") for n in range(1, 9)],
    (1, "push button", "OK"),
    (1, "push button", "Cancel"),
]
ALARMS_TREE = [
    (1, "push button", "OK"),
    (1, "panel", "Alarm Number:"),
    *[(2, "radio button", f"Alarm {n}") for n in range(1, 7)],
    (1, "panel", "Action:"),
    (2, "radio button", "Below"),
    (2, "radio button", "Above"),
    (0, "menu bar", ""),
    (1, "menu item", "Alarm Help"),
]
HELP_TREE = [
    (1, "label", "COMPORT SETUP HELP"),
    (1, "label", "RECALIBRATION HELP"),
    (1, "text", "COMPORT SETUP HELP"),
    (1, "text", "RECALIBRATION HELP"),
]
ALARMHELP_TREE = [(1, "text", "Alarm Help")]
WAIT_TREE = [(1, "label", "Please Wait...")]
# The report of Send Minimum on COM 8, in its compact view: the detailed
# view's parts are in the tree already, hidden (the tab widget is an unnamed
# filler passed over; its stack holds the four text boxes, its tab bar the
# tabs and the scroll buttons Qt gives every tab bar).
REPORT_MESSAGE = "An error has occurred. The program goes on.\n\nie_BadId - Specified comport doesn't exist"
REPORT_TREE = [
    (1, "label", REPORT_MESSAGE),
    (1, "layered pane", ""),
    (2, "text", "General"),
    (2, "text", "Call stack"),
    (2, "text", "Modules"),
    (2, "text", "Processor"),
    (1, "page tab list", "General"),
    (2, "page tab", "General"),
    (2, "page tab", "Call stack"),
    (2, "page tab", "Modules"),
    (2, "page tab", "Processor"),
    (2, "push button", "Scroll Left"),
    (2, "push button", "Scroll Right"),
    (1, "check box", "Copy the report to the clipboard"),
    (1, "push button", "Restart"),
    (1, "push button", "Details >>"),
    (1, "push button", "OK"),
]

# Which text box each label names (relation label-for / labelled-by).
LABELLED = {"Low": "Low:", "High": "High:",
            "COMPORT SETUP HELP": "COMPORT SETUP HELP", "RECALIBRATION HELP": "RECALIBRATION HELP"}


def atspi_missing():
    if shutil.which("dbus-daemon") is None or not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        return "dbus-daemon or at-spi2-core is missing (scripts/install-deps.sh --test)"
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi  # noqa: F401
    except (ImportError, ValueError) as e:
        return f"python3-pyatspi is missing ({e})"
    return None


class SessionBus:
    """A D-Bus session bus of the test's own, in a folder of its own (which is
    also the runtime folder of the accessibility bus it starts). One per test
    process: the AT-SPI client library keeps the first bus it meets. Ended
    by its process id; the accessibility bus and registry it started end
    with it."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="quorvel-a11y-bus-", dir=e2e.scratch_root())
        os.chmod(self.folder, 0o700)
        self.socket = os.path.join(self.folder, "session-bus")
        self.address = f"unix:path={self.socket}"
        env = dict(os.environ, XDG_RUNTIME_DIR=self.folder, HOME=self.folder)
        env.pop("DISPLAY", None)
        self.proc = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address={self.address}"],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        waits.wait_until(lambda: os.path.exists(self.socket), 10, "the session bus listening")

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(5)
        shutil.rmtree(self.folder, ignore_errors=True)


class AccessibleProgram(e2e.Program):
    """The program with Qt's accessibility bridge on, on the test's bus."""

    bus_address = None

    def environment(self):
        env = super().environment()
        env.update(DBUS_SESSION_BUS_ADDRESS=self.bus_address, QT_ACCESSIBILITY="1",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        return env


class AccessibilityTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        missing = atspi_missing()
        if missing:
            e2e.skip(missing)
        cls.bus = SessionBus()
        cls.addClassCleanup(cls.bus.close)
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = cls.bus.address
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi, GLib
        cls.Atspi, cls.GLib = Atspi, GLib
        Atspi.init()
        # Listening before any program starts: Qt's bridge asks the
        # registry at its start which events anyone wants.
        cls.names_changed = []
        cls.listener = Atspi.EventListener.new(cls._name_changed)
        cls.listener.register("object:property-change:accessible-name")

    @classmethod
    def _name_changed(cls, event):
        try:
            cls.names_changed.append((event.source.get_role_name(), event.source.get_name()))
        except Exception:  # an object gone meanwhile
            pass

    def setUp(self):
        self.session = e2e.Session(present=range(1, 8))
        self.addCleanup(self.session.close)
        self.session.before_start()
        AccessibleProgram.bus_address = self.bus.address
        program = AccessibleProgram(EXE, self.session.display, workdir=self.session.next_workdir())
        self.session.runs.append(program)
        self.app = Quorvel(self.session, EXE, program=program)
        self.display = self.session.display

    # -- reading the tree -----------------------------------------------------

    def pump(self):
        context = self.GLib.MainContext.default()
        while context.iteration(False):
            pass

    def application(self):
        desktop = self.Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_process_id() == self.app.program.pid:
                return app
        return None

    def window(self, name, timeout=10.0):
        """The accessible of the program's window called `name`, once there."""
        def found():
            app = self.application()
            if app is None:
                return None
            for i in range(app.get_child_count()):
                w = app.get_child_at_index(i)
                if w is not None and w.get_name() == name:
                    return w
            return None
        return waits.wait_until(found, timeout, f"window {name!r} in the accessible tree")

    def states(self, obj):
        return {self.Atspi.StateType(s).value_nick for s in obj.get_state_set().get_states()}

    def relations(self, obj, kind):
        names = []
        for r in obj.get_relation_set():
            if r.get_relation_type() == kind:
                names += [r.get_target(i).get_name() for i in range(r.get_n_targets())]
        return names

    def tree(self, window):
        """(depth, role, name) of every object below the window, depth first,
        and the objects themselves. Unnamed fillers (the client area, bevels,
        a tab widget) are left out, as screen readers pass over them, their
        children standing in their place (the client area's one level down),
        and so are a text box's own parts (its viewport and scroll bars)."""
        rows, objects = [], []

        def walk(obj, depth):
            for i in range(obj.get_child_count()):
                child = obj.get_child_at_index(i)
                if child is None:
                    continue
                role, name = child.get_role_name(), child.get_name()
                if role == "filler" and name == "":
                    # The client area holds the controls one level down.
                    walk(child, depth + 1 if depth == 0 else depth)
                    continue
                rows.append((depth, role, name))
                objects.append(child)
                if role != "text":
                    walk(child, depth + 1)
        walk(window, 0)
        return rows, objects

    def check_window(self, name, role, modal, expected, description=""):
        window = self.window(name)
        self.assertEqual(window.get_role_name(), role, f"{name}: role")
        self.assertEqual("modal" in self.states(window), modal, f"{name}: modal state")
        self.assertEqual(window.get_description(), description, f"{name}: description")
        rows, objects = self.tree(window)
        self.assertEqual(rows, expected, f"{name}: its accessible tree")
        labelled_by = self.Atspi.RelationType.LABELLED_BY
        for (_, role_, text), obj in zip(rows, objects):
            if role_ == "text":
                with self.subTest(window=name, box=text):
                    self.assertNotEqual(text, "", "a text box without a name")
                    self.assertEqual(self.relations(obj, labelled_by), [LABELLED[text]] if text in LABELLED else [])

    # -- the windows ----------------------------------------------------------

    def find_in(self, window, role, name):
        """The first object of `role` called `name` below `window`."""
        def walk(obj):
            for i in range(obj.get_child_count()):
                child = obj.get_child_at_index(i)
                if child is None:
                    continue
                if child.get_role_name() == role and child.get_name() == name:
                    return child
                found = walk(child)
                if found is not None:
                    return found
            return None
        return walk(window)

    def click_object(self, obj):
        """A click in the middle of an object, where the program says it is."""
        box = obj.get_extents(self.Atspi.CoordType.SCREEN)
        self.display.run(["xdotool", "mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2),
                          "click", "1"])

    def choose(self, window_name, path):
        """Chooses a menu command by clicking its items, each once it shows.

        Clicks, not Alt letters: with the accessibility bridge on, Qt holds
        each key back until the registry has answered whether a screen
        reader takes it, and a menu opened by Alt+letter at start-up can
        close again before the item's letter arrives."""
        window = self.window(window_name)
        obj = window
        for name in path:
            item = waits.wait_until(
                lambda: (lambda o: o if o is not None and "showing" in self.states(o)
                         and o.get_extents(self.Atspi.CoordType.SCREEN).width > 0 else None)(
                    self.find_in(obj, "menu item", name)),
                10, f"menu item {name!r} showing")
            self.click_object(item)
            obj = item

    def open_modal(self, path, title, opened_from=L.MAIN_TITLE):
        self.choose(opened_from, path)
        return self.app.wait_window(title)

    def close(self, wid):
        self.app.close(wid)
        self.assertTrue(self.display.wait_closed(wid))

    def test_every_window_against_its_table(self):
        self.check_window(L.MAIN_TITLE, "frame", False, MAIN_TREE)
        cases = [
            (("Setup", "Communications Setup"), L.COMSETUP_TITLE, COMSETUP_TREE),
            (("Help",), L.HELP_TITLE, HELP_TREE),
            (("Setup", "Alarm Settings"), L.ALARMS_TITLE, ALARMS_TREE),
        ]
        for path, title, tree in cases:
            with self.subTest(title):
                wid = self.open_modal(path, title)
                try:
                    self.check_window(title, "dialog", True, tree)
                    if title == L.ALARMS_TITLE:
                        help_wid = self.open_modal(("Alarm Help",), L.ALARMHELP_TITLE,
                                                   opened_from=L.ALARMS_TITLE)
                        try:
                            self.check_window(L.ALARMHELP_TITLE, "dialog", True, ALARMHELP_TREE)
                        finally:
                            self.close(help_wid)
                finally:
                    self.close(wid)
        # The wait window, while the color sequence waits its two seconds
        # (shown, not modally).
        self.app.click("Button3")
        self.app.wait_window(L.WAIT_TITLE, timeout=2)
        self.check_window(L.WAIT_TITLE, "dialog", False, WAIT_TREE)

    def test_the_report_dialog_against_its_table(self):
        self.window(L.MAIN_TITLE)
        # COM 8 chosen with clicks (see choose), then Send Minimum.
        wid = self.open_modal(("Setup", "Communications Setup"), L.COMSETUP_TITLE)
        self.app.radio("RadioGroup1", 7, wid=wid, table=L.COMSETUP, counts=L.COMSETUP_RADIO_ITEMS, menu=False)
        self.app.click("BitBtn1", wid=wid, table=L.COMSETUP, menu=False)
        self.assertTrue(self.display.wait_gone(L.COMSETUP_TITLE), "Comport Setup did not close on OK")
        self.app.click("Send")
        dlg = self.app.report_dialog()
        title = self.display.title(dlg)
        self.assertTrue(title.endswith(" - error"), title)
        try:
            self.check_window(title, "dialog", True, REPORT_TREE, description=REPORT_MESSAGE)
        finally:
            self.close(dlg)

    def test_the_reminder_is_announced_as_an_alert(self):
        self.window(L.MAIN_TITLE)
        for round_ in range(2):  # shown again while it shows: announced again
            with self.subTest(round=round_):
                self.names_changed.clear()
                self.app.click("Button2")  # alarm settings never confirmed
                waits.wait_until(lambda: (self.pump(), ("alert", REMINDER) in self.names_changed)[1], 5,
                                 "the reminder announced by the alert", seen=lambda: self.names_changed)
        rows, _ = self.tree(self.window(L.MAIN_TITLE))
        self.assertIn((1, "alert", REMINDER), rows)


if __name__ == "__main__":
    e2e.enter_private_namespace()
    EXE = e2e.exe_from_env()
    unittest.main()
