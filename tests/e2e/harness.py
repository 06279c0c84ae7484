# Helpers for the end-to-end tests: a private X server, window manager and audio server, and the game on them.
import contextlib
import ctypes
import os
import re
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

TITLE = "VORKレース"
SCREEN = (1024, 768)
RATE = 44100  # the null sink's own rate, so nothing resamples what is measured
# RMS amplitudes, full scale 1.0: digital silence is 0, the music about 0.03 over any half second.
SILENT = 5e-4
AUDIBLE = 5e-3
PATH = "/usr/bin:/bin"  # Debian's tools only, never a shim of the developer's shell


class Failure(AssertionError):
    pass


def check(condition, message):
    """Fails with the message, or with what a callable message returns (for costly ones)."""
    if not condition:
        raise Failure(message() if callable(message) else message)


def wait_until(what, probe, timeout, interval=0.005):
    """Polls probe until it returns something true and returns that, or fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"no {what} within {timeout} s")
        time.sleep(interval)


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


class Window:
    def __init__(self, wid, pid, title):
        self.id, self.pid, self.title = wid, pid, title

    def __repr__(self):
        return f"<window 0x{self.id:x} of {self.pid} {self.title!r}>"


class View:
    """One screenshot of the whole screen, read at coordinates relative to a client area."""

    def __init__(self, ppm, area=None):
        match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
        check(match, "screenshot is not a binary PPM")
        self.width, self.height = int(match[1]), int(match[2])
        self.data = ppm[match.end():]
        self.origin = area[:2] if area else (0, 0)
        self.size = area[2:] if area else (self.width, self.height)

    def pixel(self, x, y):
        x, y = x + self.origin[0], y + self.origin[1]
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])

    def matches(self, sprite, x, y, tolerance=0):
        """Whether the sprite is drawn at x, y as far as it lies inside the client area."""
        for row in range(min(sprite.height, self.size[1] - y)):
            for col in range(sprite.width):
                got, want = self.pixel(x + col, y + row), sprite.pixel(col, row)
                if any(abs(a - b) > tolerance for a, b in zip(got, want)):
                    return False
        return True

    def find(self, sprite, xs, ys):
        """Every place among xs × ys where the sprite is drawn whole."""
        return [(x, y) for y in ys for x in xs if self.matches(sprite, x, y)]

    def save(self, path):
        with open(path, "wb") as f:
            f.write(b"P6 %d %d 255\n" % (self.width, self.height) + self.data)


class Sprite:
    """A car picture from its 24-bit bitmap file, the very picture the game draws."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        offset, = struct.unpack_from("<I", data, 10)
        self.width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
        check(bits == 24, f"{path} is not a 24-bit bitmap")
        self.height = abs(height)
        stride = (3 * self.width + 3) & ~3
        self.rows = []
        for row in range(self.height):
            stored = self.height - 1 - row if height > 0 else row  # bottom row first
            line = data[offset + stored * stride:][:3 * self.width]
            self.rows.append([(line[i + 2], line[i + 1], line[i]) for i in range(0, 3 * self.width, 3)])

    def pixel(self, x, y):
        return self.rows[y][x]


class Sound:
    """The null sink's monitor, recorded from the start and measured with sox over any stretch of time."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.chunks, self.received, self.start = [], 0, None
        self.lock = threading.Lock()
        self.proc = desktop.spawn(
            ["parecord", "--raw", "--device=e2e.monitor", "--format=s16le", f"--rate={RATE}",
             "--channels=2", "--latency-msec=10"], stdout=subprocess.PIPE, log="parecord")
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def wait_ready(self):
        # A fresh null sink takes a couple of seconds to deliver its first block.
        wait_until("recording from the null sink", lambda: self.received > RATE // 10, 10)

    def _read(self):
        while block := self.proc.popen.stdout.read1(65536):
            now = time.monotonic()
            with self.lock:
                self.chunks.append(block)
                self.received += len(block)
                # A block arrives a little after its last sample was made; the earliest
                # estimate of the recording's start is the best.
                start = now - self.received / (4 * RATE)
                self.start = start if self.start is None else min(self.start, start)

    def rms(self, t0, t1):
        """RMS amplitude of what the sink played between two monotonic times."""
        wait_until(f"sound recorded up to {t1:.2f}",
                   lambda: self.start + self.received / (4 * RATE) >= t1 + 0.05, t1 - time.monotonic() + 5)
        with self.lock:
            data = b"".join(self.chunks)
            self.chunks = [data]
            check(t0 >= self.start, "measuring sound from before the recording began")
            first, last = (4 * round((t - self.start) * RATE) for t in (t0, t1))
        path = os.path.join(self.desktop.dir, "stretch.raw")
        with open(path, "wb") as f:
            f.write(data[first:last])
        stat = subprocess.run(["sox", "-t", "raw", "-r", str(RATE), "-e", "signed-integer", "-b", "16",
                               "-c", "2", path, "-n", "stat"], env=self.desktop.env,
                              capture_output=True, text=True, check=True).stderr
        return float(re.search(r"RMS\s+amplitude:\s+(\S+)", stat)[1])

    def check_audible(self, t0, t1, what):
        level = self.rms(t0, t1)
        check(level > AUDIBLE, f"{what}: no music, RMS {level:.5f} (wanted above {AUDIBLE})")

    def check_silent(self, t0, t1, what):
        level = self.rms(t0, t1)
        check(level < SILENT, f"{what}: sound where there should be none, RMS {level:.5f}")


class Game:
    """One run of the program, in a folder of its own that holds f1.mid as the scenario wants it."""

    def __init__(self, desktop, program, music):
        self.desktop = desktop
        self.folder = tempfile.mkdtemp(prefix="game-", dir=desktop.dir)
        music(os.path.join(self.folder, "f1.mid"))
        self.out = open(os.path.join(self.folder, "stdout"), "w+")
        self.err = open(os.path.join(self.folder, "stderr"), "w+")
        self.started = time.monotonic()
        self.process = desktop.spawn([program], cwd=self.folder, stdout=self.out, stderr=self.err)
        self.pid = self.process.pid

    def windows(self):
        return [w for w in self.desktop.windows() if w.pid == self.pid]

    def running(self):
        return self.process.popen.poll() is None

    def wait_window(self, what, probe=lambda window: True, timeout=10, interval=0.005):
        """The game's one window, once it has exactly one and probe accepts it."""
        seen = []

        def one():
            check(self.running(), f"the program ended (status {self.process.popen.returncode}) "
                  f"while waiting for {what}{self.printed_note()}")
            seen[:] = self.windows()
            return seen[0] if len(seen) == 1 and probe(seen[0]) else None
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
        left = session_members(self.pid)
        check(not left, f"processes left behind by the program: {left}")
        return took

    def wait(self, timeout):
        with contextlib.suppress(subprocess.TimeoutExpired):
            self.process.popen.wait(timeout)
        return not self.running()


class Desktop:
    """Xvfb, openbox and (unless audio=False) a PulseAudio with one null sink, all private and all
    stopped on leaving, whatever happened."""

    def __init__(self, audio=True):
        self.audio = audio  # without it, no audio server and no ALSA device either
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

    def run(self, *argv):
        return subprocess.run(argv, env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=20).stdout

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
            self._start_audio(runtime)
            self.sound = Sound(self)
        else:
            self.env["ALSA_CONFIG_PATH"] = os.path.join(self.dir, "alsa.conf")
            open(self.env["ALSA_CONFIG_PATH"], "w").close()  # defines no device at all
        self._start_x()
        self.spawn(["openbox", "--sm-disable"], log="openbox")
        wait_until("window manager", lambda: "Openbox" in self.run("wmctrl", "-m"), 10, 0.02)
        if self.audio:
            self.sound.wait_ready()

    def _start_x(self):
        # One cookie for any display number: the number is known only once the server runs.
        auth = os.path.join(self.dir, "Xauthority")
        field = lambda b: struct.pack(">H", len(b)) + b
        with open(auth, "wb") as f:
            f.write(struct.pack(">H", 0xFFFF) + field(b"") + field(b"") + field(b"MIT-MAGIC-COOKIE-1")
                    + field(secrets.token_bytes(16)))
        read, write = os.pipe()
        try:
            self.spawn(["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % SCREEN,
                        "-nolisten", "tcp", "-auth", auth, "-noreset"], log="xvfb", pass_fds=[write])
            os.close(write)
            write = None
            # The number and its newline come in two writes; closing our end between them kills Xvfb.
            number = b""
            while not number.endswith(b"\n"):
                ready, _, _ = select.select([read], [], [], 20)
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
                    "-L", f"module-null-sink sink_name=e2e rate={RATE}",
                    "-L", f"module-native-protocol-unix socket={socket} auth-anonymous=1"], log="pulseaudio")
        wait_until("audio server", lambda: "e2e" in self.run("pactl", "info"), 10, 0.05)

    def game(self, program, music):
        return Game(self, program, music)

    def windows(self):
        found = []
        for line in self.run("wmctrl", "-lp").splitlines():
            wid, _desk, pid, *rest = line.split(None, 4)
            found.append(Window(int(wid, 16), int(pid), rest[1] if len(rest) > 1 else ""))
        return found

    def client(self, window):
        """A window's client area on the screen: x, y, width, height."""
        info = self.run("xwininfo", "-id", str(window.id))
        check("Map State: IsViewable" in info, f"{window} is not on the screen")
        value = lambda name: int(re.search(name + r":\s+(-?\d+)", info)[1])
        return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"))

    def frame(self, window):
        """The outer rectangle, frame and title bar included, from the window manager's extents."""
        x, y, w, h = self.client(window)
        extents = self.run("xprop", "-id", str(window.id), "_NET_FRAME_EXTENTS")
        extents = [int(n) for n in re.findall(r"\d+", extents.split("=")[-1])]
        check(len(extents) == 4, f"no frame extents for {window}")
        left, right, top, bottom = extents
        return (x - left, y - top, w + left + right, h + top + bottom)

    def shoot(self, window=None):
        """A screenshot, read relative to the window's client area if one is given."""
        while True:
            area = self.client(window) if window else None
            ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.env,
                                 capture_output=True, check=True, timeout=20).stdout
            if not window or self.client(window) == area:  # not moved while being taken
                return View(ppm, area)

    def focus(self, window):
        self.run("xdotool", "windowactivate", "--sync", str(window.id))
        wait_until("focus on the window",
                   lambda: self.run("xdotool", "getactivewindow").strip() == str(window.id), 5)

    def type(self, window, text):
        self.focus(window)
        self.run("xdotool", "type", "--delay", "30", text)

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
