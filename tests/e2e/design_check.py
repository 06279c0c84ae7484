# A window as drawn held to the windows' design: every control at its client pixels, text aside.
import json

from checks import check

# How much wider and taller than its design box a heading sized to its text may come out: its size
# is the toolkit's default font's.
FITTED_SLACK = (1.5, 6)


def load(path):
    """The windows of the design as design-dump prints it, by name; boxes in pixels at 96 dpi."""
    with open(path, encoding="utf-8") as f:
        return {window["name"]: window for window in json.load(f)["windows"]}


def _pixels(box):
    return box["left"], box["top"], box["width"], box["height"]


# What a part the design leaves at "default" shows: the desktop's colour of the role the toolkits
# give it by themselves. The window and a label with no background of its own show the control
# face (the label painted opaque in it, or see-through over the window's).
DEFAULT_ROLES = {"background": "controlFace", "fill": "controlFace", "outline": "windowText"}


def _painted(colour, part):
    """The colour as the design gives it, or for "default" the role that part is painted in."""
    return {"role": DEFAULT_ROLES[part]} if colour["role"] == "default" else colour


def _own(colour):
    """The colour's RGB where the design gives its own, else None: the desktop's, by its role."""
    return tuple(colour["rgb"]) if colour["role"] == "own" else None


def _ring(left, top, width, height):
    """The pixels of a box's one-pixel edge."""
    for x in range(left, left + width):
        yield x, top
        yield x, top + height - 1
    for y in range(top + 1, top + height - 1):
        yield left, y
        yield left + width - 1, y


class _Uniform:
    """A colour the desktop gives by a role: whatever it is, the same wherever the role is drawn."""

    def __init__(self):
        self.seen = {}

    def check(self, role, got, where):
        first = self.seen.setdefault(role, (got, where))
        check(got == first[0], f"{where} is {got}, while the desktop's {role} at {first[1]} is {first[0]}")

    def value(self, colour):
        """The colour's RGB: its own, or the role's as first seen (None before)."""
        return _own(colour) or self.seen.get(colour["role"], (None,))[0]


def check_window(view, designs, name, pictures, moving=()):
    """Checks a picture of a window's client area at 1× against its design: the background where
    no control lies, each control's box to the pixel (its edge, its fill, its picture) where no
    control above covers it. Texts are not read. `pictures` maps a picture's name to its Sprite;
    the pictures named in `moving` may have left their start place and are looked for in their
    start column."""
    design, design_name = designs[name], name
    width, height = design["width"], design["height"]
    check(tuple(view.size) == (width, height), f"{name}'s client area is {tuple(view.size)}, not {(width, height)}")
    owner = [[None] * width for _ in range(height)]
    unchecked = object()

    def lay(box, what):
        left, top, w, h = box
        for y in range(max(0, top), min(height, top + h)):
            row = owner[y]
            for x in range(max(0, left), min(width, left + w)):
                row[x] = what

    # Bottom first, so that each control takes the pixels it covers from the ones below it.
    for control in reversed(design["controls"]):
        kind, box = control["kind"], _pixels(control["box"])
        if kind == "timer" or (kind == "picture" and not control["visible"]):
            continue
        if kind == "picture" and control["name"] in moving:
            lay((box[0], 0, box[2], height), unchecked)
        elif control["fitsText"]:
            lay((box[0], box[1], int(box[2] * FITTED_SLACK[0]), box[3] + FITTED_SLACK[1]), unchecked)
        else:
            lay(box, control)

    roles = _Uniform()

    def expect(colour, x, y, where):
        got, own = view.pixel(x, y), _own(colour)
        if own:
            check(got == own, f"{where} at ({x}, {y}) is {got}, not {own}")
        else:
            roles.check(colour["role"], got, f"{where} at ({x}, {y})")

    background = _painted(design["background"], "background")
    for y in range(height):
        for x in range(width):
            what = owner[y][x]
            if what is None:
                expect(background, x, y, f"{name}'s background")

    for control in design["controls"]:
        kind, box = control["kind"], _pixels(control["box"])
        name = f"{design_name}.{control['name']}"
        left, top, w, h = box

        def mine(x, y):
            return 0 <= x < width and 0 <= y < height and owner[y][x] is control

        if kind == "picture" and control["visible"]:
            sprite = pictures[control["picture"]]
            if control["name"] in moving:
                found = [y for y in range(height - sprite.height + 1) if view.matches(sprite, left, y)]
                check(len(found) == 1, f"{name} is drawn in its column x={left} at y={found}, not once")
                continue
            for y in range(top, top + h):
                for x in range(left, left + w):
                    if mine(x, y):
                        want = sprite.pixel(x - left, y - top)
                        check(view.pixel(x, y) == want, f"{name} at ({x}, {y}) is {view.pixel(x, y)}, not {want}")
        elif kind == "shape":
            edge = set(_ring(*box))
            for y in range(top, top + h):
                for x in range(left, left + w):
                    if mine(x, y):
                        part = "outline" if (x, y) in edge else "fill"
                        expect(_painted(control["fore" if part == "outline" else "back"], part), x, y,
                               f"{name}'s {part}")
        elif kind == "label" and control["fitsText"]:
            for x, y in ((left, top), (left + 1, top), (left, top + 1)):
                expect(_painted(control["back"], "background"), x, y, f"{name}'s corner")
            check(view.pixel(left, top) != view.pixel(left - 1, top),
                  f"{name} does not start at ({left}, {top}): its corner is the colour of what lies left of it")
        elif kind == "label":
            back = _painted(control["back"], "background")
            inner = (left + 1, top + 1, w - 2, h - 2) if control["border"] else box
            # The rows along the top and bottom of the box stay clear of its text.
            for y in (inner[1], inner[1] + inner[3] - 1):
                for x in range(inner[0], inner[0] + inner[2]):
                    if mine(x, y):
                        expect(back, x, y, f"{name}'s background")
            if control["border"]:
                for x, y in _ring(*box):
                    if mine(x, y):
                        check(view.pixel(x, y) != roles.value(back),
                              f"{name}'s edge at ({x}, {y}) is its background colour")
        elif kind == "button":
            # The button draws itself; where its face and frame are is the toolkit's, but its edges
            # stand at its box: the middle of each is drawn, and just outside lies what is below.
            for x, y in ((left, top + h // 2), (left + w - 1, top + h // 2), (left + w // 2, top),
                         (left + w // 2, top + h - 1)):
                if mine(x, y):
                    check(view.pixel(x, y) != view.pixel(left - 1, top + h // 2),
                          f"{name}'s edge at ({x}, {y}) is not drawn")
