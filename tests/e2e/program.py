# The program under test: one run of the game in a folder of its own, its windows, its output and how it ends.
import contextlib
import os
import subprocess
import tempfile
import time

from checks import Failure, check, wait_until
from desktop import SLOW, session_members


class Game:
    """One run of the program, in a folder of its own that holds f1.mid as the scenario wants it."""

    def __init__(self, desktop, program, music, env=None):
        self.desktop = desktop
        self.folder = tempfile.mkdtemp(prefix="game-", dir=desktop.dir)
        music(os.path.join(self.folder, "f1.mid"))
        self.out = open(os.path.join(self.folder, "stdout"), "w+")
        self.err = open(os.path.join(self.folder, "stderr"), "w+")
        self.started = time.monotonic()
        self.process = desktop.spawn([os.path.abspath(program)], cwd=self.folder, stdout=self.out,
                                     stderr=self.err, env={**desktop.env, **(env or {})})
        self.pid = self.process.pid

    def windows(self):
        return [w for w in self.desktop.windows() if w.pid == self.pid]

    def on_screen(self):
        """The program's windows on the screen now, each with its client area: [(window, area)]."""
        return [(w, area) for w in self.windows() if (area := self.desktop.screen.client(w.id))]

    def cpu_time(self):
        """Seconds of processor time the program has used so far, all its threads together."""
        with open(f"/proc/{self.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")  # utime + stime

    def sanitized(self):
        """Whether the running program carries the address sanitizer (and with it the leak check)."""
        with open(f"/proc/{self.pid}/maps") as f:
            return "libasan" in f.read()

    def running(self):
        return self.process.popen.poll() is None

    def wait_window(self, what, probe=lambda window, area: True, timeout=SLOW, interval=0.005):
        """The first of the game's windows on the screen that probe accepts, given it and its
        client area; fails saying what it waited for."""
        seen = []

        def one():
            check(self.running(), f"the program ended (status {self.process.popen.returncode}) "
                  f"while waiting for {what}{self.printed_note()}")
            seen[:] = self.on_screen()
            return next((window for window, area in seen if probe(window, area)), None)
        try:
            return wait_until(what, one, timeout, interval)
        except Failure as failure:
            raise Failure(f"{failure}; the program's windows: {seen}") from None

    def printed(self):
        self.out.seek(0)
        self.err.seek(0)
        return self.out.read() + self.err.read()

    def printed_note(self):
        text = self.printed()
        return f"; it printed:\n{text}" if text else ""

    def check_exit(self, since, within, what):
        """The program ends with status 0 within `within` seconds of `since`, printing nothing and
        showing no new window on the way; returns how long it took."""
        shown = {w.id for w in self.windows()}
        while self.running() and time.monotonic() < since + within:
            new = [w for w in self.windows() if w.id not in shown]
            check(not new, f"a window appeared after {what}: {new}")
            time.sleep(0.002)
        took = time.monotonic() - since
        if self.running():
            late = f"it ended after {time.monotonic() - since:.2f} s" if self.wait(5) else "still running 5 s on"
            raise Failure(f"the program did not end within {within} s of {what}: {late}")
        status = self.process.popen.returncode
        check(status == 0, f"exit status {status} after {what}{self.printed_note()}")
        check(not self.printed(), f"the program printed:\n{self.printed()}")
        left = self.left_behind()
        check(not left, f"processes left behind by the program: {left}")
        return took

    def left_behind(self):
        """The processes of the program's session still there once it has ended."""
        return session_members(self.pid)

    def wait(self, timeout):
        with contextlib.suppress(subprocess.TimeoutExpired):
            self.process.popen.wait(timeout)
        return not self.running()
