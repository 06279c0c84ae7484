# The desktop and its servers: a private Xvfb, window manager (openbox or xfwm4) and PulseAudio, and the input sent to them.
import contextlib
import ctypes
import os
import secrets
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import traceback

from checks import Behind, Failure, check, say, wait_until
from screen import Screen

SCREEN = (1024, 768)
PATH = "/usr/bin:/bin"  # Debian's tools only, never a shim of the developer's shell
# Each manager, how it starts headless, and the name it gives itself in _NET_WM_NAME.
WINDOW_MANAGERS = {
    "openbox": (["openbox", "--sm-disable"], "Openbox"),
    # Its settings come over a session bus of its own; no compositor, none is needed to draw.
    "xfwm4": (["dbus-run-session", "--", "xfwm4", "--compositor=off"], "Xfwm4"),
}
# Patience for what a busy machine makes slow: a server's start, a window's coming, a tool's answer.
SLOW = 60

_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_harness():
    # PR_SET_PDEATHSIG: should the harness itself be killed, nothing it started lives on.
    _libc.prctl(1, signal.SIGKILL)


def session_members(sid):
    """The processes still in the session that one of our children leads (its descendants)."""
    members = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[3]) == sid and fields[0] != "Z":
                members.append(int(entry))
    return members


PREFIX = "vork-e2e-"


def _sweep_killed_runs():
    """Removes the folders of harnesses that were killed outright (a test timeout's SIGKILL): their
    servers died with them, their folders did not."""
    top = tempfile.gettempdir()
    for name in os.listdir(top):
        try:
            with open(os.path.join(top, name, "owner")) as f:
                owner = int(f.read())
            if name.startswith(PREFIX) and not os.path.exists(f"/proc/{owner}"):
                shutil.rmtree(os.path.join(top, name), ignore_errors=True)
        except (OSError, ValueError):
            continue


class Process:
    """A child in a session of its own, stopped with everything it started."""

    def __init__(self, argv, env, cwd=None, stdout=None, stderr=None, pass_fds=()):
        self.popen = subprocess.Popen(
            argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr,
            pass_fds=pass_fds, start_new_session=True, preexec_fn=_die_with_harness)
        self.pid = self.popen.pid

    def alive(self):
        return self.popen.poll() is None or bool(session_members(self.pid))

    def stop(self):
        for sig in (signal.SIGTERM, signal.SIGKILL):
            if self.alive():
                with contextlib.suppress(ProcessLookupError):
                    os.killpg(self.pid, sig)
                deadline = time.monotonic() + 3
                while self.alive() and time.monotonic() < deadline:
                    time.sleep(0.01)
        self.popen.wait()


class Desktop:
    """Xvfb, a window manager and (unless audio=False) a PulseAudio with one null sink, all private
    and all stopped on leaving, whatever happened."""

    def __init__(self, audio=True, wm="openbox"):
        self.audio = audio  # without it, no audio server and no ALSA device either
        self.wm = wm
        self.stack = contextlib.ExitStack()

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            print(self.logs(), file=sys.stderr)
            self.stack.close()
            raise
        return self

    def logs(self):
        """The last lines each server wrote, for a failure's report."""
        text = ""
        for name in sorted(os.listdir(self.dir)) if hasattr(self, "dir") else []:
            if name.endswith(".log"):
                with open(os.path.join(self.dir, name), errors="replace") as f:
                    text += f"--- {name}\n" + "".join(f.readlines()[-15:])
        return text

    def __exit__(self, *exc):
        self.stack.close()

    def spawn(self, argv, log=None, env=None, **kw):
        if log:
            kw.setdefault("stdout", open(os.path.join(self.dir, log + ".log"), "w"))
            kw.setdefault("stderr", subprocess.STDOUT)
        process = Process(argv, env or self.env, **kw)
        self.stack.callback(process.stop)
        return process

    def run(self, *argv, env=None):
        return subprocess.run(argv, env=env or self.env, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=SLOW).stdout

    def _start(self):
        _sweep_killed_runs()
        self.dir = tempfile.mkdtemp(prefix=PREFIX)
        self.stack.callback(shutil.rmtree, self.dir, ignore_errors=True)
        with open(os.path.join(self.dir, "owner"), "w") as f:
            f.write(str(os.getpid()))
        runtime = os.path.join(self.dir, "run")
        os.mkdir(runtime, 0o700)
        home = os.path.join(self.dir, "home")
        os.mkdir(home)
        self.env = {"PATH": PATH, "HOME": home, "LANG": "C.UTF-8", "XDG_RUNTIME_DIR": runtime,
                    "PULSE_RUNTIME_PATH": os.path.join(runtime, "pulse"),
                    "PULSE_SERVER": "unix:" + os.path.join(runtime, "no-audio-server"),
                    # No session bus; left unset, libdbus would try to launch one itself.
                    "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(runtime, "no-session-bus")}
        if self.audio:
            from sound import Sound
            self._start_audio(runtime)
            self.sound = Sound(self)
        else:
            self.env["ALSA_CONFIG_PATH"] = os.path.join(self.dir, "alsa.conf")
            open(self.env["ALSA_CONFIG_PATH"], "w").close()  # defines no device at all
        self._start_x()
        argv, name = WINDOW_MANAGERS[self.wm]
        self.spawn(argv, log=self.wm, env={**self.env, "NO_AT_BRIDGE": "1"})
        wait_until(f"window manager {self.wm}", lambda: f"Name: {name}" in self.run("wmctrl", "-m"), SLOW, 0.05)
        # A manager names itself before it takes windows in, and the map of a window made in
        # between may never be granted (openbox, started by a user on a slow machine, took
        # seconds): one of ours, asked for again until it is taken in, tells that it has begun.
        probe = self.screen.make_probe()

        def taken_in():
            if self.screen.managed(probe):
                return True
            self.screen.map(probe)
            return False
        wait_until(f"window manager {self.wm} taking windows in", taken_in, SLOW, 0.25)
        self.screen.destroy(probe)
        if self.audio:
            self.sound.wait_ready()

    def _start_x(self):
        # One cookie for any display number: the number is known only once the server runs.
        auth = os.path.join(self.dir, "Xauthority")
        self.cookie = secrets.token_bytes(16)
        field = lambda b: struct.pack(">H", len(b)) + b
        with open(auth, "wb") as f:
            f.write(struct.pack(">H", 0xFFFF) + field(b"") + field(b"") + field(b"MIT-MAGIC-COOKIE-1")
                    + field(self.cookie))
        read, write = os.pipe()
        try:
            self.spawn(["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % SCREEN,
                        "-nolisten", "tcp", "-auth", auth, "-noreset"], log="xvfb", pass_fds=[write])
            os.close(write)
            write = None
            # The number and its newline come in two writes; closing our end between them kills Xvfb.
            number = b""
            while not number.endswith(b"\n"):
                ready, _, _ = select.select([read], [], [], SLOW)
                check(ready, "Xvfb did not start")
                block = os.read(read, 32)
                check(block, "Xvfb did not start")
                number += block
            number = number.decode().strip()
        finally:
            os.close(read)
            if write is not None:
                os.close(write)
        self.env.update(DISPLAY=":" + number, XAUTHORITY=auth)

    def _start_audio(self, runtime):
        socket = os.path.join(runtime, "pulse", "native")
        self.env["PULSE_SERVER"] = "unix:" + socket
        # Root may run a per-user server only by saying so; nothing but the sink and its socket.
        self.spawn(["pulseaudio", "-n", "--daemonize=no", "--system=no", "--exit-idle-time=-1",
                    "--use-pid-file=no", "--realtime=no", "--high-priority=no", "--log-target=stderr",
                    "-L", "module-null-sink sink_name=e2e rate=44100",
                    "-L", f"module-native-protocol-unix socket={socket} auth-anonymous=1"], log="pulseaudio")
        wait_until("audio server", lambda: "e2e" in self.run("pactl", "info"), SLOW, 0.05)

    def game(self, program, music, env=None):
        from program import Game
        return Game(self, program, music, env)

    @property
    def screen(self):
        """The reader of this desktop's screen, one connection for the whole desktop."""
        if not hasattr(self, "_screen"):
            self._screen = Screen(self.env["DISPLAY"], self.cookie)
            self.stack.callback(self._screen.close)
        return self._screen

    def grab(self, area):
        """A fast picture of that rectangle of the screen."""
        return self.screen.grab(area)

    def windows(self):
        return self.screen.clients()

    def client(self, window):
        """A window's client area on the screen: x, y, width, height."""
        area = self.screen.client(window.id)
        check(area, f"{window} is not on the screen")
        return area

    def frame(self, window):
        """The outer rectangle, frame and title bar included, from the window manager's extents."""
        x, y, w, h = self.client(window)
        extents = self.screen.property(window.id, "_NET_FRAME_EXTENTS")
        check(extents and len(extents[2]) == 4, f"no frame extents for {window}")
        left, right, top, bottom = extents[2]
        return (x - left, y - top, w + left + right, h + top + bottom)

    def shoot(self, window=None):
        """A picture of the whole screen, read relative to the window's client area if one is given."""
        while True:
            area = self.client(window) if window else None
            view = self.screen.grab((0, 0) + SCREEN)
            if not window or self.client(window) == area:  # not moved while being taken
                return type(view)(view.data, view.width, view.height, area)

    def focus(self, window):
        self.run("xdotool", "windowactivate", "--sync", str(window.id))
        wait_until("focus on the window",
                   lambda: self.run("xdotool", "getactivewindow").strip() == str(window.id), SLOW, 0.02)

    def type(self, window, text):
        self.focus(window)
        self.run("xdotool", "type", "--delay", "30", text)

    def storm(self, window, text, delay=0):
        """Starts typing the text into the window, a character every `delay` milliseconds or as fast
        as the X server takes them; returns the typist."""
        self.focus(window)
        path = os.path.join(self.dir, "storm.txt")
        with open(path, "w") as f:
            f.write(text)
        return self.spawn(["xdotool", "type", "--delay", str(delay), "--file", path], log="storm")

    def keys(self, window, *names):
        self.focus(window)
        self.run("xdotool", "key", "--delay", "30", *names)

    def click(self, x, y):
        """Clicks at a place on the screen; returns when the button went down."""
        self.run("xdotool", "mousemove", "--sync", str(x), str(y))
        clicked = time.monotonic()
        self.run("xdotool", "click", "1")
        return clicked

    def close(self, window):
        """Asks the window manager to close the window; returns when it was asked."""
        closed = time.monotonic()
        self.run("wmctrl", "-i", "-c", str(window.id))
        return closed


def on_desktops(jobs, width, audio=True):
    """Runs the jobs, each a callable given a desktop, on `width` desktops side by side, each desktop
    taking the next job when its last is done; fails once all have run if any failed. A job that
    failed may leave its program behind, so its desktop goes with it and a fresh one goes on. A
    job whose watcher fell behind runs again, at most twice more."""
    pending = list(enumerate(jobs))
    tries = {}
    lock = threading.Lock()
    failures = []
    stop = threading.Event()

    def next_job():
        with lock:
            return None if stop.is_set() or not pending else pending.pop(0)

    def work():
        while pending and not stop.is_set():
            try:
                with Desktop(audio=audio) as desk:
                    while job := next_job():
                        try:
                            job[1](desk)
                        except Behind as behind:
                            with lock:
                                tries[job[0]] = tries.get(job[0], 0) + 1
                                if tries[job[0]] < 3:
                                    say(f"AGAIN job {job[0]}: the watcher fell behind ({behind}) in try "
                                        f"{tries[job[0]]} of 3")
                                    pending.append(job)
                                else:
                                    failures.append(f"job {job[0]}: the watcher fell behind 3 times: {behind}")
                            break
                        except Exception as error:
                            detail = str(error) if isinstance(error, Failure) else traceback.format_exc()
                            failures.append(f"job {job[0]}: {detail}")
                            break
            except Exception:
                failures.append("a desktop: " + traceback.format_exc())
                return

    threads = [threading.Thread(target=work) for _ in range(min(width, len(jobs)))]
    for thread in threads:
        thread.start()
    try:
        for thread in threads:
            thread.join()
    finally:
        stop.set()  # after a signal, let the jobs under way finish and take their desktops down
        for thread in threads:
            thread.join()
    check(not failures, lambda: f"{len(failures)} of {len(jobs)} failed:\n" + "\n".join(failures))
