# Failures, waits and the test's log: what every other module of the suite reports and waits with.
import contextlib
import threading
import time


class Failure(AssertionError):
    """The program did something wrong."""


class Behind(Exception):
    """The watcher fell behind the screen and saw too little to judge: no fault of the program.
    The scenario runs again from a fresh start."""


def check(condition, message):
    """Fails with the message, or with what a callable message returns (for costly ones)."""
    if not condition:
        raise Failure(message() if callable(message) else message)


def wait_until(what, probe, timeout, interval=0.005):
    """Polls probe until it returns something true and returns that, or fails after timeout
    seconds saying what it waited for."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"no {what} within {timeout} s")
        time.sleep(interval)


_say_lock = threading.Lock()


def say(text):
    """One line of the test's log, whole even when desktops side by side speak at once."""
    with _say_lock:
        print(text, flush=True)


@contextlib.contextmanager
def about(what):
    """Names the case in any failure inside the block."""
    try:
        yield
    except Failure as failure:
        raise Failure(f"{what}: {failure}") from None
