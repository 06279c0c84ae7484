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
import traceback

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
    """One picture of the screen (or of a part of it), read at coordinates relative to a client area."""

    def __init__(self, rgb, width, height, area=None):
        self.width, self.height, self.data = width, height, rgb
        self.origin = area[:2] if area else (0, 0)
        self.size = area[2:] if area else (self.width, self.height)

    @classmethod
    def from_ppm(cls, ppm, area=None):
        match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
        check(match, "screenshot is not a binary PPM")
        return cls(ppm[match.end():], int(match[1]), int(match[2]), area)

    def pixel(self, x, y):
        x, y = x + self.origin[0], y + self.origin[1]
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])

    def line(self, x, y, width):
        """The RGB bytes of `width` pixels from x, y rightwards."""
        i = 3 * ((y + self.origin[1]) * self.width + x + self.origin[0])
        return self.data[i:i + 3 * width]

    def matches(self, sprite, x, y, rows=None):
        """Whether the sprite is drawn at x, y as far as it lies inside the client area (and, with
        rows, in its first rows only)."""
        rows = min(sprite.height, self.size[1] - y, sprite.height if rows is None else rows)
        return all(self.line(x, y + row, sprite.width) == sprite.lines[row] for row in range(rows))

    def find(self, sprite, xs, ys):
        """Every place among xs × ys where the sprite is drawn whole."""
        return [(x, y) for y in ys for x in xs if self.matches(sprite, x, y)]

    def first(self, colour):
        """The first pixel of that colour in reading order, or None."""
        i = 0
        wanted = bytes(colour)
        while (i := self.data.find(wanted, i)) >= 0:
            if i % 3 == 0:
                y, x = divmod(i // 3, self.width)
                return x - self.origin[0], y - self.origin[1]
            i += 1
        return None

    def save(self, path):
        with open(path, "wb") as f:
            f.write(b"P6 %d %d 255\n" % (self.width, self.height) + self.data)


class _XImage(ctypes.Structure):
    _fields_ = [(name, ctypes.c_int) for name in ("width", "height", "xoffset", "format")] + [
        ("data", ctypes.c_void_p)] + [(name, ctypes.c_int) for name in (
            "byte_order", "bitmap_unit", "bitmap_bit_order", "bitmap_pad", "depth", "bytes_per_line",
            "bits_per_pixel")] + [(name, ctypes.c_ulong) for name in ("red_mask", "green_mask", "blue_mask")]


_xlib = None
_xlib_lock = threading.Lock()  # Xlib uninitialised for threads; and the cookie it sends is process-wide
_x_errors = []


@ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
def _x_error(_display, _event):
    # Xlib's own handler ends the process; a failed grab is a failure like any other.
    _x_errors.append(True)
    return 0


def _load_xlib():
    global _xlib
    if _xlib is None:
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype, x.XOpenDisplay.argtypes = ctypes.c_void_p, [ctypes.c_char_p]
        x.XDefaultRootWindow.restype, x.XDefaultRootWindow.argtypes = ctypes.c_ulong, [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(_XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        x.XSetAuthorization.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XSetErrorHandler(_x_error)
        _xlib = x
    return _xlib


class Grabber:
    """Reads a rectangle of the screen straight from the X server in about a millisecond, where
    `import` takes fifty: fast enough to see every frame of a 64-a-second race."""

    def __init__(self, display, cookie):
        with _xlib_lock:
            x = _load_xlib()
            x.XSetAuthorization(b"MIT-MAGIC-COOKIE-1", 18, cookie, len(cookie))
            self.display = x.XOpenDisplay(display.encode())
            x.XSetAuthorization(None, 0, None, 0)
        check(self.display, f"cannot open display {display}")
        self.x, self.root = x, x.XDefaultRootWindow(self.display)

    def grab(self, area):
        """What the screen shows in that rectangle, as a View of it alone."""
        left, top, width, height = area
        with _xlib_lock:  # one thread in Xlib at a time, so that an error is this grab's own
            _x_errors.clear()
            image = self.x.XGetImage(self.display, self.root, left, top, width, height, 0xFFFFFFFF, 2)  # ZPixmap
            check(image and not _x_errors, f"cannot read the screen at {area}")
            try:
                info = image.contents
                check((info.bits_per_pixel, info.byte_order, info.red_mask, info.blue_mask) == (32, 0, 0xFF0000, 0xFF),
                      "the screen is not 24-bit colour in 32-bit pixels")
                raw = ctypes.string_at(info.data, info.bytes_per_line * height)
            finally:
                self.x.XDestroyImage(image)
        if info.bytes_per_line != 4 * width:
            raw = b"".join(raw[row * info.bytes_per_line:][:4 * width] for row in range(height))
        rgb = bytearray(3 * width * height)
        rgb[0::3], rgb[1::3], rgb[2::3] = raw[2::4], raw[1::4], raw[0::4]  # B, G, R, pad
        return View(bytes(rgb), width, height)

    def close(self):
        with _xlib_lock:
            self.x.XCloseDisplay(self.display)


class Sprite:
    """A car picture from its 24-bit bitmap file, the very picture the game draws."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        offset, = struct.unpack_from("<I", data, 10)
        width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
        check(bits == 24, f"{path} is not a 24-bit bitmap")
        stride = (3 * width + 3) & ~3
        rows = []
        for row in range(abs(height)):
            stored = abs(height) - 1 - row if height > 0 else row  # bottom row first
            line = data[offset + stored * stride:][:3 * width]
            rows.append([(line[i + 2], line[i + 1], line[i]) for i in range(0, 3 * width, 3)])
        self._take(rows)

    def _take(self, rows):
        self.rows, self.width, self.height = rows, len(rows[0]), len(rows)
        self.lines = [bytes(value for pixel in row for value in pixel) for row in rows]

    def pixel(self, x, y):
        return self.rows[y][x]

    def colours(self):
        return {pixel for row in self.rows for pixel in row}

    def scaled(self, factor):
        """The picture as a whole-number scale factor draws it: each pixel a factor × factor block."""
        scaled = object.__new__(Sprite)
        scaled._take([[pixel for pixel in row for _ in range(factor)] for row in self.rows for _ in range(factor)])
        return scaled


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

    def game(self, program, music, env=None):
        return Game(self, program, music, env)

    def grab(self, area):
        """A fast picture of that rectangle of the screen (see Grabber)."""
        if not hasattr(self, "grabber"):
            self.grabber = Grabber(self.env["DISPLAY"], self.cookie)
            self.stack.callback(self.grabber.close)
        return self.grabber.grab(area)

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
                return View.from_ppm(ppm, area)

    def focus(self, window):
        self.run("xdotool", "windowactivate", "--sync", str(window.id))
        wait_until("focus on the window",
                   lambda: self.run("xdotool", "getactivewindow").strip() == str(window.id), 5)

    def type(self, window, text):
        self.focus(window)
        self.run("xdotool", "type", "--delay", "30", text)

    def storm(self, window, text):
        """Starts typing the text into the window as fast as the X server takes it; returns the typist."""
        self.focus(window)
        path = os.path.join(self.dir, "storm.txt")
        with open(path, "w") as f:
            f.write(text)
        return self.spawn(["xdotool", "type", "--delay", "0", "--file", path], log="storm")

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


_say_lock = threading.Lock()


def say(text):
    """One line of the test's log, whole even when desktops side by side speak at once."""
    with _say_lock:
        print(text, flush=True)


def on_desktops(jobs, width, audio=True):
    """Runs the jobs, each a callable given a desktop, on `width` desktops side by side, each desktop
    taking the next job when its last is done; fails once all have run if any failed. A job that
    failed may leave its program behind, so its desktop goes with it and a fresh one goes on."""
    pending = list(enumerate(jobs))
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
