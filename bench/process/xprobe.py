"""Direct Xlib access for the process benchmarks, through ctypes.

Two things need more precision than a process per xdotool call gives:
- the moments a window is mapped and first painted: every new top-level
  window is asked for its structure events and gets a DAMAGE object; its
  MapNotify is its mapping, the first DamageNotify its first paint;
- a synthetic click whose time of sending is known to the microsecond
  (XTEST events, flushed to the server).

Only libX11, libXdamage and libXtst are used (runtime libraries, no headers).
"""

from __future__ import annotations

import ctypes
import ctypes.util
import select
import time

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_xd = ctypes.CDLL(ctypes.util.find_library("Xdamage") or "libXdamage.so.1")
_xt = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")

_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
_x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
_x11.XPending.argtypes = [ctypes.c_void_p]
_x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_x11.XFlush.argtypes = [ctypes.c_void_p]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
_x11.XFree.argtypes = [ctypes.c_void_p]
_x11.XSetErrorHandler.restype = ctypes.c_void_p
_x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
_xd.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                      ctypes.POINTER(ctypes.c_int)]
_xd.XDamageCreate.restype = ctypes.c_ulong
_xd.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
_xt.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_int, ctypes.c_ulong]
_xt.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                     ctypes.c_ulong]

_CreateNotify = 16
_MapNotify = 19
_StructureNotifyMask = 1 << 17
_SubstructureNotifyMask = 1 << 19
_XDamageReportNonEmpty = 3

# Windows vanish between our seeing them and asking about them; such errors
# are expected and must not end the process (Xlib's default handler exits).
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
_x11.XSetErrorHandler(_ERROR_HANDLER)


class XConn:
    def __init__(self, display_name: str):
        self.dpy = _x11.XOpenDisplay(display_name.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open display {display_name}")
        self.root = _x11.XDefaultRootWindow(self.dpy)
        ev, err = ctypes.c_int(), ctypes.c_int()
        if not _xd.XDamageQueryExtension(self.dpy, ctypes.byref(ev), ctypes.byref(err)):
            raise RuntimeError("the X server has no DAMAGE extension")
        self._damage_notify = ev.value
        self._event = ctypes.create_string_buffer(192)  # sizeof(XEvent)

    def close(self) -> None:
        if self.dpy:
            _x11.XCloseDisplay(self.dpy)
            self.dpy = None

    # -- first paint ----------------------------------------------------------

    def watch_new_windows(self) -> None:
        """From now on, new top-level windows are reported (call before start)."""
        _x11.XSelectInput(self.dpy, self.root, _SubstructureNotifyMask)
        _x11.XSync(self.dpy, 0)

    def _name(self, wid: int) -> str:
        p = ctypes.c_char_p()
        if not _x11.XFetchName(self.dpy, wid, ctypes.byref(p)) or not p.value:
            return ""
        name = p.value.decode(errors="replace")
        _x11.XFree(p)
        return name

    def _map_state(self, wid: int) -> int:
        """IsUnmapped (0), IsUnviewable (1) or IsViewable (2); 0 for a
        window gone meanwhile."""
        _x11.XSync(self.dpy, 0)
        attributes = ctypes.create_string_buffer(136)  # sizeof(XWindowAttributes)
        if not _x11.XGetWindowAttributes(self.dpy, wid, attributes):
            return 0
        return ctypes.c_int.from_buffer(attributes, 92).value

    def _events(self, timeout: float, what: str):
        """Yields (kind, window, time.monotonic() at reading) of the events
        that matter; new windows are made to report their mapping and damage."""
        fd = _x11.XConnectionNumber(self.dpy)
        deadline = time.monotonic() + timeout
        while True:
            while _x11.XPending(self.dpy):
                _x11.XNextEvent(self.dpy, self._event)
                now = time.monotonic()
                kind = ctypes.c_int.from_buffer(self._event, 0).value
                if kind == _CreateNotify:
                    wid = ctypes.c_ulong.from_buffer(self._event, 40).value
                    _x11.XSelectInput(self.dpy, wid, _StructureNotifyMask)
                    _xd.XDamageCreate(self.dpy, wid, _XDamageReportNonEmpty)
                    # Mapped before we asked for its MapNotify (a program
                    # that maps at once, a busy reader): seen late, not lost.
                    if self._map_state(wid) != 0:
                        yield "mapped", wid, time.monotonic()
                elif kind == _MapNotify:
                    yield "mapped", ctypes.c_ulong.from_buffer(self._event, 40).value, now
                elif kind == self._damage_notify:
                    yield "painted", ctypes.c_ulong.from_buffer(self._event, 32).value, now
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"no {what} within {timeout} s")
            _x11.XFlush(self.dpy)
            select.select([fd], [], [], min(left, 0.1))

    def wait_first_paint(self, title: str, timeout: float = 20.0) -> float:
        """time.monotonic() of the first damage to the window titled `title`."""
        return self.wait_start(title, timeout)[1]

    def wait_start(self, title: str, timeout: float = 20.0) -> tuple[float, float]:
        """time.monotonic() of the mapping and of the first paint of the
        window titled `title` (call watch_new_windows() before it exists)."""
        mapped = painted = None
        for kind, wid, now in self._events(timeout, f"start of {title!r}"):
            if self._name(wid) != title:
                continue
            if kind == "mapped" and mapped is None:
                mapped = now
            elif kind == "painted" and painted is None:
                painted = now
            if mapped is not None and painted is not None:
                return mapped, painted

    def wait_mapped(self, title: str, timeout: float = 20.0) -> tuple[float, int]:
        """time.monotonic() of the next mapping of a window titled `title`, and
        the window (call watch_new_windows() before it is created)."""
        for kind, wid, now in self._events(timeout, f"mapping of {title!r}"):
            if kind == "mapped" and self._name(wid) == title:
                return now, wid

    # -- synthetic input --------------------------------------------------------

    def move(self, x: int, y: int) -> None:
        _xt.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)
        _x11.XSync(self.dpy, 0)

    def click(self, hold: float = 0.0) -> float:
        """Presses and releases button 1 where the pointer is. Returns the
        time.monotonic() just before the press was sent, or with `hold`
        (seconds between press and release) just before the release: a
        button acts on its release, so that leaves out the press's repaint."""
        t = time.monotonic()
        _xt.XTestFakeButtonEvent(self.dpy, 1, 1, 0)
        if hold:
            _x11.XFlush(self.dpy)
            time.sleep(hold)
            t = time.monotonic()
        _xt.XTestFakeButtonEvent(self.dpy, 1, 0, 0)
        _x11.XFlush(self.dpy)
        return t
