# The screen reader: grabs, pixels and car pictures, the windows on the screen, their geometry and properties.
import ctypes
import re
import struct
import threading

from checks import Failure, check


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


class _XImage(ctypes.Structure):
    _fields_ = [(name, ctypes.c_int) for name in ("width", "height", "xoffset", "format")] + [
        ("data", ctypes.c_void_p)] + [(name, ctypes.c_int) for name in (
            "byte_order", "bitmap_unit", "bitmap_bit_order", "bitmap_pad", "depth", "bytes_per_line",
            "bits_per_pixel")] + [(name, ctypes.c_ulong) for name in ("red_mask", "green_mask", "blue_mask")]


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [(name, ctypes.c_int) for name in ("x", "y", "width", "height", "border_width", "depth")] + [
        ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong)] + [
        (name, ctypes.c_int) for name in ("class_", "bit_gravity", "win_gravity", "backing_store")] + [
        ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
        ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int)] + [
        (name, ctypes.c_long) for name in ("all_event_masks", "your_event_mask", "do_not_propagate_mask")] + [
        ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class _XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]  # XEvent's size


_xlib = None
_xlib_lock = threading.RLock()  # Xlib uninitialised for threads; and the cookie it sends is process-wide
_x_errors = []


@ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
def _x_error(_display, _event):
    # Xlib's own handler ends the process; a window gone between two looks is an answer, not a crash.
    _x_errors.append(True)
    return 0


def _load_xlib():
    global _xlib
    if _xlib is None:
        x = ctypes.CDLL("libX11.so.6")
        p, ul, i, l = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long
        x.XOpenDisplay.restype, x.XOpenDisplay.argtypes = p, [ctypes.c_char_p]
        x.XDefaultRootWindow.restype, x.XDefaultRootWindow.argtypes = ul, [p]
        x.XGetImage.restype = ctypes.POINTER(_XImage)
        x.XGetImage.argtypes = [p, ul, i, i, ctypes.c_uint, ctypes.c_uint, ul, i]
        x.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        x.XSetAuthorization.argtypes = [ctypes.c_char_p, i, ctypes.c_char_p, i]
        x.XCloseDisplay.argtypes = [p]
        x.XInternAtom.restype, x.XInternAtom.argtypes = ul, [p, ctypes.c_char_p, i]
        x.XGetAtomName.restype, x.XGetAtomName.argtypes = p, [p, ul]
        x.XFree.argtypes = [p]
        x.XGetWindowProperty.argtypes = [p, ul, ul, l, l, i, ul, ctypes.POINTER(ul), ctypes.POINTER(i),
                                         ctypes.POINTER(ul), ctypes.POINTER(ul), ctypes.POINTER(p)]
        x.XGetWindowAttributes.argtypes = [p, ul, ctypes.POINTER(_XWindowAttributes)]
        x.XTranslateCoordinates.argtypes = [p, ul, ul, i, i, ctypes.POINTER(i), ctypes.POINTER(i),
                                            ctypes.POINTER(ul)]
        x.XSendEvent.argtypes = [p, ul, i, l, ctypes.POINTER(_XClientMessage)]
        x.XSync.argtypes = [p, i]
        x.XCreateSimpleWindow.restype = ul
        x.XCreateSimpleWindow.argtypes = [p, ul, i, i, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ul, ul]
        x.XMapWindow.argtypes = [p, ul]
        x.XDestroyWindow.argtypes = [p, ul]
        x.XSetErrorHandler(_x_error)
        _xlib = x
    return _xlib


IS_VIEWABLE = 2


class Screen:
    """Reads the screen and its windows straight from the X server, a millisecond a look where a
    tool run for it takes tens: fast enough to see every frame of a 64-a-second race, and to
    keep up on a busy machine."""

    def __init__(self, display, cookie):
        with _xlib_lock:
            x = _load_xlib()
            x.XSetAuthorization(b"MIT-MAGIC-COOKIE-1", 18, cookie, len(cookie))
            self.display = x.XOpenDisplay(display.encode())
            x.XSetAuthorization(None, 0, None, 0)
        check(self.display, f"cannot open display {display}")
        self.x, self.root = x, x.XDefaultRootWindow(self.display)
        self.atoms = {}

    def atom(self, name):
        if name not in self.atoms:
            with _xlib_lock:
                check(self.display, "the screen reader is closed")
                self.atoms[name] = self.x.XInternAtom(self.display, name.encode(), 0)
        return self.atoms[name]

    def atom_name(self, atom):
        with _xlib_lock:
            if not self.display:
                return None
            name = self.x.XGetAtomName(self.display, atom)
            try:
                return ctypes.string_at(name).decode() if name else None
            finally:
                if name:
                    self.x.XFree(name)

    def property(self, wid, name):
        """A property's type name, format and value (bytes for format 8, a list of numbers for
        16 and 32), or None where the window or the property is not there."""
        kind, form, items, after, data = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), \
            ctypes.c_void_p()
        with _xlib_lock:
            if not self.display:
                return None
            _x_errors.clear()
            status = self.x.XGetWindowProperty(self.display, wid, self.atom(name), 0, 1 << 20, 0, 0,
                                               ctypes.byref(kind), ctypes.byref(form), ctypes.byref(items),
                                               ctypes.byref(after), ctypes.byref(data))
            if status != 0 or _x_errors or not data.value:
                return None
            try:
                if form.value == 8:
                    value = ctypes.string_at(data.value, items.value)
                else:  # Xlib hands 16- and 32-bit items as shorts and longs
                    item = ctypes.c_short if form.value == 16 else ctypes.c_long
                    value = list((item * items.value).from_address(data.value))
            finally:
                self.x.XFree(data)
        return self.atom_name(kind.value), form.value, value

    def clients(self):
        """The windows the window manager manages, with their programs and titles."""
        listed = self.property(self.root, "_NET_CLIENT_LIST")
        found = []
        for wid in listed[2] if listed else []:
            wid &= 0xFFFFFFFF
            pid = self.property(wid, "_NET_WM_PID")
            name = self.property(wid, "_NET_WM_NAME")
            if pid:
                found.append(Window(wid, pid[2][0], name[2].decode("utf-8", "replace") if name else ""))
        return found

    def managed(self, wid):
        """Whether the window manager lists the window among those it manages."""
        listed = self.property(self.root, "_NET_CLIENT_LIST")
        return bool(listed) and wid in [w & 0xFFFFFFFF for w in listed[2]]

    def make_probe(self):
        """Makes a small window of the reader's own, unmapped; returns its id."""
        with _xlib_lock:
            check(self.display, "the screen reader is closed")
            return self.x.XCreateSimpleWindow(self.display, self.root, 0, 0, 16, 16, 0, 0, 0)

    def map(self, wid):
        """Asks for the window to be mapped: of the window manager, where one runs."""
        with _xlib_lock:
            check(self.display, "the screen reader is closed")
            self.x.XMapWindow(self.display, wid)
            self.x.XSync(self.display, 0)

    def destroy(self, wid):
        with _xlib_lock:
            if self.display:
                self.x.XDestroyWindow(self.display, wid)
                self.x.XSync(self.display, 0)

    def client(self, wid):
        """A window's client area on the screen (x, y, width, height) while it is mapped, else None."""
        attributes = _XWindowAttributes()
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        with _xlib_lock:
            if not self.display:
                return None
            _x_errors.clear()
            if not self.x.XGetWindowAttributes(self.display, wid, ctypes.byref(attributes)) or _x_errors:
                return None
            if attributes.map_state != IS_VIEWABLE:
                return None
            if not self.x.XTranslateCoordinates(self.display, wid, self.root, 0, 0, ctypes.byref(x),
                                                ctypes.byref(y), ctypes.byref(child)) or _x_errors:
                return None
        return x.value, y.value, attributes.width, attributes.height

    def states(self, wid):
        """The names in the window's _NET_WM_STATE."""
        state = self.property(wid, "_NET_WM_STATE")
        return {self.atom_name(atom) for atom in state[2]} if state else set()

    def ask_state(self, wid, action, *names):
        """A _NET_WM_STATE client message to the window manager: action 0 remove, 1 add, 2 toggle."""
        event = _XClientMessage(type=33, send_event=1, window=wid, message_type=self.atom("_NET_WM_STATE"),
                                format=32)
        atoms = [self.atom(name) for name in names] + [0, 0]
        event.l[0], event.l[1], event.l[2], event.l[3] = action, atoms[0], atoms[1], 1  # 1: from an application
        with _xlib_lock:
            check(self.display, "the screen reader is closed")
            # SubstructureRedirect | SubstructureNotify, as the window manager hints (EWMH) ask of a client message
            self.x.XSendEvent(self.display, self.root, 0, (1 << 20) | (1 << 19), ctypes.byref(event))
            self.x.XSync(self.display, 0)

    def grab(self, area, wid=None):
        """What the screen shows in that rectangle (of the root, or of the window's client area), as
        a View of it alone; None where the window is not there to be read."""
        left, top, width, height = area
        with _xlib_lock:  # one thread in Xlib at a time, so that an error is this grab's own
            check(self.display or wid, "the screen reader is closed")
            if not self.display:
                return None
            _x_errors.clear()
            image = self.x.XGetImage(self.display, wid or self.root, left, top, width, height, 0xFFFFFFFF, 2)
            if not image or _x_errors:
                check(wid, f"cannot read the screen at {area}")
                return None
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

    def grab_window(self, wid, size):
        """The window's client area, wherever it stands, or None once it is gone."""
        return self.grab((0, 0) + tuple(size), wid)

    def close(self):
        with _xlib_lock:  # a watcher's thread may still look: it then finds the reader closed
            self.x.XCloseDisplay(self.display)
            self.display = None


TITLE_PROPERTIES = ("WM_NAME", "_NET_WM_NAME", "WM_ICON_NAME", "_NET_WM_ICON_NAME")


def title_properties(desk, wid):
    """Each title property that is set, as xprop reads it, decoded by its type: name -> (type, text)."""
    found = {}
    for name in TITLE_PROPERTIES:
        out = desk.run("xprop", "-id", str(wid), "-f", name, "8x", name)
        match = re.match(re.escape(name) + r"\((\w+)\)\s*=\s*(.*)", out.strip())
        if not match:
            check("not found" in out, f"xprop's answer for {name}: {out!r}")
            continue
        raw = bytes(int(h, 16) for h in re.findall(r"0x([0-9a-f]+)", match[2]))
        found[name] = (match[1], decode_text(match[1], raw))
    return found


def decode_text(kind, raw):
    if kind == "UTF8_STRING":
        return raw.decode("utf-8")
    if kind == "STRING":
        return raw.decode("latin-1")
    if kind == "COMPOUND_TEXT":
        return decode_compound_text(raw)
    raise Failure(f"a title property of type {kind}")


# The character sets that compound text designates, by their final byte: one-byte sets into GL
# (ESC ( F) or GR (ESC - F), two-byte sets (ESC $ ( F, ESC $ ) F) as their EUC forms decode them.
_ONE_BYTE = {b"B": "ascii", b"A": "latin-1", b"J": "iso2022_jp", b"I": None}
_TWO_BYTE = {b"B": "euc_jp", b"A": "gb2312", b"C": "euc_kr"}


def decode_compound_text(raw):
    """Compound text (an ISO 2022 subset, as X defines it) to a string; fails on what it cannot read."""
    gl, gr = ("ascii", 1), ("latin-1", 1)  # the sets in force at the start
    text, i = "", 0
    while i < len(raw):
        if raw[i] == 0x1B:
            seq = re.match(rb"\x1b(\$?)([()\-])(.)|\x1b%G(.*?)\x1b%@", raw[i:], re.S)
            check(seq, f"compound text with an escape it does not know: {raw[i:i + 6]!r}")
            if seq[4] is not None or raw[i:i + 3] == b"\x1b%G":  # a UTF-8 stretch
                text += seq[4].decode("utf-8")
            elif seq[1]:
                codec = _TWO_BYTE.get(seq[3])
                check(codec, f"compound text designating an unknown two-byte set {seq[3]!r}")
                if seq[2] == b"(":
                    gl = (codec, 2)
                else:
                    gr = (codec, 2)
            else:
                codec = _ONE_BYTE.get(seq[3])
                check(codec in ("ascii", "latin-1"), f"compound text designating the set {seq[3]!r}")
                if seq[2] == b"(":
                    gl = (codec, 1)
                else:
                    gr = (codec, 1)
            i += seq.end()
            continue
        high = raw[i] >= 0x80
        codec, width = gr if high else gl
        j = i
        while j < len(raw) and raw[j] != 0x1B and (raw[j] >= 0x80) == high:
            j += 1
        chunk = raw[i:j]
        if width == 2:
            check(len(chunk) % 2 == 0, "compound text with half a two-byte character")
            text += bytes(b | 0x80 for b in chunk).decode(codec)
        else:
            text += chunk.decode("latin-1") if high else bytes(chunk).decode("ascii")
        i = j
    return text
