"""Driving the real Quorvel windows with X input, as a technician would.

The same driver serves the Linux program (openbox frames its windows: an X
window is a client area) and quorvel.exe under Wine (Wine draws Windows'
frames itself: an X window is a whole window, frame, caption and menu bar
included)."""

from __future__ import annotations

import os
import time

import layout as L
import quorvel_e2e as e2e
import waits


class Quorvel:
    """One run of the program with its main window found."""

    # Windows' classic frames at 96 dpi as Wine draws them: a sizeable
    # window's frame (the main window, Alarm Settings: those with a menu
    # bar) is 4 pixels, a dialog's 3, the caption 18 + 1.
    WINE_SIZEABLE_FRAME = 4
    WINE_DIALOG_FRAME = 3
    WINE_CAPTION = 19
    # The report dialog's title for quorvel.exe (the program's title rule).
    WINE_REPORT_TITLE = "quorvel - error"

    def __init__(self, session: e2e.Session, exe: str, program: e2e.Program | None = None,
                 wine: bool = False, **kw):
        self.wine = wine
        self.session = session
        self.display = session.display
        self.lines = session.lines
        self.exe = exe
        self.program = program or session.program(exe, **kw)
        self.program.close_window = self.exit_by_user
        self.main = self.find_main(self.program)
        self.display.activate(self.main, focus=self.wine)

    def find_main(self, program: e2e.Program, timeout: float = 30.0) -> int:
        """The main window of `program` (by its process id), once mapped; a
        program that ends first fails at once, with its output and the crash
        log it left beside itself."""
        ended = -1

        def mine():
            for wid in self._main_windows():
                if self.display.pid_of(wid) == program.pid:
                    return wid
            return ended if program.poll() is not None else None

        def seen():
            text = f"exit status {program.poll()}, log:\n{program.log()[-2000:]}"
            crash_log = program.path_beside(".elf")
            if os.path.exists(crash_log):
                with open(crash_log, encoding="latin-1") as f:
                    text += f"\ncrash log {crash_log}:\n{f.read()[-4000:]}"
            return text
        got = waits.wait_until(mine, timeout, "the main window mapped", seen=seen)
        if got == ended:
            raise waits.WaitTimeout(f"the program ended before its main window mapped; saw: {seen()}")
        return got

    def _main_windows(self) -> list[int]:
        r = self.display.run(["xdotool", "search", "--onlyvisible", "--name",
                              "^" + L.MAIN_TITLE.replace(".", "\\.") + "$"], check=False)
        return [int(x) for x in r.stdout.split()]

    def exit_by_user(self) -> None:
        """Ends the program as a user does: the main window's close box
        (Alt+F4, the system menu's Close, under Wine)."""
        if self.display.viewable(self.main):
            self.close(self.main)

    def restart(self, keys=("alt+r",), timeout: float = 30.0) -> "Quorvel":
        """Presses `keys` on the open report dialog that offers Restart; the
        old process must end with exit code 1 and a new instance show its
        main window. Returns the driver of the new instance, which the
        harness has adopted (it ends with the session)."""
        self.display.key(*keys)
        code = self.program.wait(timeout)
        if code != 1:
            raise AssertionError(f"the old instance ended with {code}, not 1")
        old = self.program.pid

        def new_pid():
            for wid in self._main_windows():
                pid = self.display.pid_of(wid)
                if pid is not None and pid != old:
                    return pid
            return None
        pid = waits.wait_until(new_pid, timeout, "a new instance's main window",
                               seen=lambda: self.program.log()[-2000:])
        adopted = self.session.adopt(pid, self.program)
        return Quorvel(self.session, self.exe, program=adopted, wine=self.wine)

    # -- the main window ----------------------------------------------------

    def client_origin(self, menu: bool = True) -> tuple[int, int]:
        """Where a window's client area starts inside its X window."""
        bar = L.MENU_BAR_HEIGHT if menu else 0
        if not self.wine:
            return 0, bar
        frame = self.WINE_SIZEABLE_FRAME if menu else self.WINE_DIALOG_FRAME
        return frame, frame + self.WINE_CAPTION + bar

    def client_size(self, wid: int, menu: bool = False, framed: bool = True) -> tuple[int, int]:
        """A window's client size; `framed` False for a window without a
        frame (the wait window)."""
        _, _, w, h = self.display.geometry(wid)
        if not framed:
            return w, h - (L.MENU_BAR_HEIGHT if menu else 0)
        left, top = self.client_origin(menu)
        frame = left if self.wine else 0
        return w - left - frame, h - top - frame

    def at_scale(self, x: float, y: float) -> tuple[int, int]:
        """A point in 96-dpi pixels as the Linux program has it on the screen
        under the display's scale (Xft.dpi, QT_SCALE_FACTOR). Under Wine the
        layout's own pixels (no test drives Wine above 96 dpi by clicks)."""
        s = 1 if self.wine else self.display.scale
        return int(x * s), int(y * s)

    def click(self, name: str, wid: int | None = None, table=L.MAIN, menu: bool = True):
        x, y = L.centre(table[name])
        dx, dy = self.client_origin(menu)
        self.display.click(wid or self.main, *self.at_scale(dx + x, dy + y))

    def radio(self, group: str, index: int, wid: int | None = None, table=L.MAIN,
              counts=L.MAIN_RADIO_ITEMS, menu: bool = True):
        x, y = L.radio_item(table[group], counts[group], index)
        dx, dy = self.client_origin(menu)
        self.display.click(wid or self.main, *self.at_scale(dx + x, dy + y))

    def close(self, wid: int) -> None:
        """Closes a window as its close box would: openbox's close box for
        the Linux program, Alt+F4 (the system menu's Close) under Wine, whose
        frames openbox does not draw, and under the other window managers,
        whose close boxes the display does not know where to find (each
        binds Alt+F4 to the same close request)."""
        if not self.wine and self.display.wm_name == "openbox":
            self.display.close_box(wid)
            return
        self.display.activate(wid, focus=self.wine)
        if self.wine:
            # Wine's own key handling, not the manager's: one press.
            self.display.key("alt+F4")
        else:
            self.display.close_by_key(wid)

    def enter(self, edit: str, text: str) -> None:
        """Clicks into a value box, selects what it holds and types `text`."""
        self.click(edit)
        if self.wine:
            # Windows' edit control has no Ctrl+A: the text is selected from
            # its end to its start.
            self.display.key("End", "shift+Home", "BackSpace")
        else:
            self.display.key("ctrl+a", "BackSpace")
        if text:
            self.display.type(text)

    def paste(self, edit: str, text: str) -> None:
        """Clicks into a value box and pastes `text` there (Ctrl+V) from
        the clipboard, at the cursor."""
        self.display.set_clipboard(text)
        self.click(edit)
        self.display.key("ctrl+v")

    def menu(self, open_key: str, item_key: str | None = None) -> None:
        """Opens a menu of the main window by its Alt letter and picks an item
        by its letter once the menu is on screen (a letter typed before
        would go to the window). A command without a submenu (Help) takes
        the Alt letter alone."""
        # Right after a modal window has closed, the main window is given
        # the focus back; a menu opened just before that closes again at
        # once, so an opening that does not stay is tried again.
        self.menu_keys(self.main, open_key, item_key)

    def menu_keys(self, wid: int, open_key: str, item_key: str | None = None) -> None:
        """Opens a menu of window `wid` by its Alt letter and picks an item
        by its letter once the menu is on screen (an override-redirect
        window: Qt's menus and Wine's alike)."""
        for _ in range(4):
            self.display.activate(wid, focus=self.wine)
            self.display.key(open_key)
            if item_key is None:
                return
            if waits.poll(lambda: self.display.popups(), 1.5):
                self.display.key(item_key)
                return
        raise AssertionError(f"{open_key} opened no menu")

    # -- the dialogs ----------------------------------------------------------

    def wait_window(self, title: str, timeout: float = 10.0) -> int:
        wid = self.display.find(title, timeout=timeout)
        if wid is None:
            raise AssertionError(f"window {title!r} did not appear")
        if self.wine and title != L.WAIT_TITLE:
            # Windows has made it the active window; openbox gives a window
            # that is not a dialog the X focus only when asked.
            self.display.activate(wid, focus=True)
        return wid

    def report_dialog(self, timeout: float = 10.0) -> int:
        """The crash reporter's dialog, once it has the focus: the program's
        visible window that is none of its forms."""
        if self.wine:
            # Wine gives the program more X windows than its forms (the
            # hidden application window among them): the dialog is found
            # by its title.
            wid = self.display.find(self.WINE_REPORT_TITLE, timeout=timeout)
            if wid is None:
                raise AssertionError("no report dialog:\n" + self.program.log())
            self.display.activate(wid, focus=True)
            return wid
        ours = {L.MAIN_TITLE, L.WAIT_TITLE}

        def dialog():
            for wid in self.display.windows_of(self.program.pid):
                if self.display.title(wid) not in ours:
                    return wid
            return None
        wid = waits.wait_until(dialog, timeout, "a report dialog",
                               seen=lambda: self.program.log()[-2000:])
        if not self.display.wait_active(wid):
            raise AssertionError("report dialog did not get the focus")
        return wid

    def fourth_report(self, first_open: bool = False) -> int:
        """Four failing sends in a row (the port must be one that fails):
        the first three reports closed with Enter, the fourth dialog, the
        first to offer Restart, returned open. `first_open`: the first
        report's dialog is open already."""
        for report in range(1, 5):
            if not (first_open and report == 1):
                self.click("Send")
            dlg = self.report_dialog()
            if report < 4:
                self.display.key("Return")
                if not self.display.wait_closed(dlg):
                    raise AssertionError(f"report dialog {report} did not close on Enter")
        return dlg

    def set_port(self, com: int) -> None:
        """Setup > Communications Setup, choose COM n, OK."""
        self.menu("alt+s", "c")
        dlg = self.wait_window(L.COMSETUP_TITLE)
        self.radio("RadioGroup1", com - 1, wid=dlg, table=L.COMSETUP,
                   counts=L.COMSETUP_RADIO_ITEMS, menu=False)
        self.click("BitBtn1", wid=dlg, table=L.COMSETUP, menu=False)
        if not self.display.wait_gone(L.COMSETUP_TITLE):
            raise AssertionError("Comport Setup did not close on OK")

    def set_alarm(self, number: int, above: bool) -> None:
        """Setup > Alarm Settings, choose the alarm and its action, OK."""
        self.menu("alt+s", "a")
        dlg = self.wait_window(L.ALARMS_TITLE)
        for group, index in (("RadioGroup1", number - 1), ("RadioGroup2", int(above))):
            self.radio(group, index, wid=dlg, table=L.ALARMS, counts=L.ALARMS_RADIO_ITEMS)
        self.click("Button1", wid=dlg, table=L.ALARMS)
        if not self.display.wait_gone(L.ALARMS_TITLE):
            raise AssertionError("Alarm Settings did not close on OK")

    def prepare_colors(self, color: int, set_index: int, enabled: bool, low: str, high: str):
        """Sets the color choices of the main window (check box clear at start)."""
        self.radio("RadioGroup1", color)
        self.radio("RadioGroup2", set_index)
        if enabled:
            self.click("CheckBox1")
        self.enter("Edit3", low)
        self.enter("Edit4", high)

    def wait_sequence_end(self, timeout: float = 15.0) -> float:
        """Waits until the wait window has shown and gone; returns when it went."""
        self.wait_window(L.WAIT_TITLE, timeout=5)
        if not self.display.wait_gone(L.WAIT_TITLE, timeout=timeout):
            raise AssertionError("the wait window stayed")
        return time.monotonic()
