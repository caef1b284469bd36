"""Bounded waits for a state, the only way the harness waits.

Every wait names the state it waits for and gives up after a timeout with
what it saw last: a real-process test never waits a fixed time in the hope
that a window, a byte or an exit has come meanwhile.

    wait_until(predicate, timeout, what, seen=None)

calls `predicate` every POLL_INTERVAL seconds until it returns something
true (which is returned) or `timeout` seconds passed; then it raises
WaitTimeout("<what> not reached in <timeout> s; saw: <seen()>"). `seen`
describes the state found (the active window, the exit status, ...).
`poll(predicate, timeout)` is the same but returns None at the timeout, for
callers that report the failure themselves (`find`, `wait_gone`).
"""

from __future__ import annotations

import time

POLL_INTERVAL = 0.05  # seconds between two looks inside a bounded wait


class WaitTimeout(AssertionError):
    """A state the harness waited for did not come."""


def poll(predicate, timeout: float, interval: float = POLL_INTERVAL):
    """predicate()'s first true result within `timeout` seconds, else None.
    Looks at least once, even with timeout 0."""
    deadline = time.monotonic() + timeout
    while True:
        got = predicate()
        if got:
            return got
        left = deadline - time.monotonic()
        if left <= 0:
            return None
        time.sleep(min(interval, left))  # poll interval of a bounded wait


def wait_until(predicate, timeout: float, what: str, seen=None, interval: float = POLL_INTERVAL):
    """predicate()'s first true result; raises WaitTimeout with what was seen."""
    got = poll(predicate, timeout, interval)
    if got:
        return got
    detail = ""
    if seen is not None:
        try:
            detail = f"; saw: {seen()}"
        except Exception as e:  # the description must not hide the timeout
            detail = f"; saw nothing readable ({e})"
    raise WaitTimeout(f"{what} not reached in {timeout:g} s{detail}")


def pause(interval: float = POLL_INTERVAL, deadline: float | None = None) -> None:
    """The poll interval of a bounded wait that cannot use wait_until (a
    read loop): at most `interval`, never past `deadline`."""
    if deadline is not None:
        interval = min(interval, max(0.0, deadline - time.monotonic()))
    time.sleep(interval)
