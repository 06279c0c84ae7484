#!/usr/bin/env python3
# The end-to-end scenarios: the built game played and watched from outside, each on a desktop of its own.
import argparse
import collections
import contextlib
import os
import random
import select
import shutil
import signal
import socket
import statistics
import struct
import sys
import threading
import time

sys.dont_write_bytecode = True  # nothing of the run is left in the source tree
from checks import Behind, Failure, about, check, say, wait_until  # noqa: E402
from desktop import SCREEN, SLOW, WINDOW_MANAGERS, Desktop, on_desktops  # noqa: E402
from screen import Sprite, title_properties  # noqa: E402
from tries import SKIPPED, Skip, run_scenario  # noqa: E402
import design_check  # noqa: E402
from twips import px  # noqa: E402

TITLE = "VORKレース"

RACE_CLIENT, RESULTS_CLIENT = (242, 217), (128, 213)
CYAN, GREY, BLACK, YELLOW = (128, 255, 255), (192, 192, 192), (0, 0, 0), (255, 255, 0)
PLAYER_TOP, QUIT_BUTTON = 184, (24, 152, 81, 25)
SCORE_BOX, DAMAGE_BOX = (184, 64, 49, 25), (184, 128, 49, 25)
SCENARIOS = {}
args = None
TICKS_A_SECOND = 64
# Desktops side by side: enough to keep the long scenarios short, few enough for two processors.
CLOSES, CLOSE_DESKTOPS = 50, 2
MUSIC_DESKTOPS = 4
STORM_DELAY = 2  # milliseconds between the key storm's characters
# A close or the quit button ends the program "at once": well within this, however busy the
# machine (it takes some 30 ms here), and far short of any wait a shutdown could hang on.
AT_ONCE = 3
# How often a scenario runs again from a fresh start when its watcher fell behind the screen.
TRIES = 3


def scenario(audio=True, desktop=True, by_default=True, labels=("e2e",), timeout=300, desktops=1, alone=False,
             name=None, wm="openbox", seconds=5):
    """Registers a scenario; one with desktop=False makes its own desktops, `desktops` side by side,
    and one not run by_default runs only when named. A scenario whose watcher must keep up with the
    screen to judge runs alone; the others, which mostly wait on what the screen shows, run side by
    side, each on its own desktops. The labels, timeout, desktops (its test's processors) and alone
    (its test runs serially) are its test's in ctest (run.py --list tells them to CMake), and so is
    seconds, about how long it takes on two busy cores: ctest starts the longest first, even in a
    new tree, which has no times of its own yet to order by."""
    def register(run):
        SCENARIOS[name or run.__name__.replace("_", "-")] = (
            lambda desk: run(desk, wm) if name else run(desk), audio, desktop, by_default, wm,
            (labels, timeout, desktops, alone, seconds))
        return run
    return register


PLACES = [px(left) for left in range(100, 2101, 100)]  # the red car's, from Left 100 to 2100
# The blue car's first fall: in its start column, 50 twips a tick, back at the top in its 69th tick.
BLUE_COLUMN, FIRST_SPEED, FIRST_FALL = px(2040), 50, 69


# f1.mid in the game's folder, as each scenario wants it.
def good_music(path):
    shutil.copy(args.music, path)


def no_music(path):
    pass


def random_music(path):
    with open(path, "wb") as f:
        f.write(random.Random(6).randbytes(20000))


def fifo_music(path):
    os.mkfifo(path)  # nobody ever writes to it: a reader that waits for one waits forever


def empty_music(path):
    open(path, "wb").close()


def truncated_music(path):
    with open(args.music, "rb") as f:
        whole = f.read()
    with open(path, "wb") as f:
        f.write(whole[:len(whole) // 2])


def header_over_garbage(path):
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 1, 4, 480) + random.Random(7).randbytes(20000))


def format2_music(path):
    # Two independent one-note patterns: a form that FluidSynth 2.3.1's own reader mishandles.
    track = bytes([0, 0x90, 60, 100, 96, 0x80, 60, 0, 0, 0xFF, 0x2F, 0])
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 2, 2, 96) + 2 * (b"MTrk" + struct.pack(">I", len(track)) + track))


def huge_music(path):
    good_music(path)
    with open(path, "r+b") as f:
        f.truncate(64 << 20)  # the real piece, then a hole to 64 MB


def folder_music(path):
    os.mkdir(path)


def endless_music(path):
    os.symlink("/dev/zero", path)


# name: how f1.mid is made, and whether nothing in it could sound.
BAD_MUSIC = {"missing": (no_music, True), "empty": (empty_music, True), "random bytes": (random_music, True),
             "truncated mid-track": (truncated_music, False), "header over garbage": (header_over_garbage, False),
             "format 2": (format2_music, False), "64 MB": (huge_music, False), "a folder": (folder_music, True),
             "a FIFO": (fifo_music, True), "a link to /dev/zero": (endless_music, True)}


def sized(client, scale=1):
    """A probe for Game.wait_window: a window whose client area has that size at that scale (within
    a pixel where the scale is fractional)."""
    want = [scale * n for n in client]
    return lambda window, area: all(abs(got - n) < 1 for got, n in zip(area[2:], want))


def race_gone(game, race):
    """Whether the race window has gone because the race ended as it should: the results window
    comes in its place, and the race was longer than any that ends by the rules (4 s or more). A
    watcher that had not finished with the race window by then was too slow, which is no fault of
    the game."""
    if game.desktop.screen.client(race.id):
        return False
    try:
        game.wait_window("results window after the race window",
                         lambda window, area: window.id != race.id and sized(RESULTS_CLIENT)(window, area), SLOW)
    except Failure:
        return False
    return time.monotonic() - game.started > 4


def start(desk, music=good_music, scale=1, env=None, on_window=None):
    """Starts the game (at a scale factor other than 1 if asked) and returns it with its race window,
    checked for title and size; game.shown and game.cpu_shown tell when the window came and the
    processor time used by then. At 1× game.fall watches the blue car's first fall from the moment
    the window is seen; on_window(game, race), if given, runs at that moment too."""
    game = desk.game(args.program, music, {**({"QT_SCALE_FACTOR": str(scale)} if scale != 1 else {}),
                                           **(env or {})})
    race_window, results_window = sized(RACE_CLIENT, scale), sized(RESULTS_CLIENT, scale)
    race = game.wait_window("race window", lambda w, area: race_window(w, area) or results_window(w, area))
    game.shown, game.cpu_shown = time.monotonic(), game.cpu_time()
    area = desk.screen.client(race.id)
    if area and not race_window(race, area):
        check(game.shown - game.started > 4, f"the results window {race} came {game.shown - game.started:.1f} s "
              f"after the start, without a race window")
        raise Behind("the race was over before its window was seen")
    game.fall = FallWatch(desk, race, area[2:]) if scale == 1 else None
    if on_window:
        on_window(game, race)
    try:
        check(race.title == TITLE, f"race window titled {race.title!r}")
        size = desk.client(race)[2:]
        if scale == int(scale):
            check(size == tuple(scale * n for n in RACE_CLIENT), f"race window's client area at {scale}× is {size}")

        # The window moves once more when the window manager's frame is known; pictures taken by its
        # place must wait for that.
        try:
            wait_until("race window centred", lambda: max(map(abs, off_centre(desk, race))) <= scale, SLOW, 0.02)
        except Failure as failure:
            raise Failure(f"{failure}: its frame stands at {desk.frame(race)} at {scale}×") from None

        def painted():  # mapped is not yet painted: wait for the background in two corners
            view = desk.screen.grab_window(race.id, size)
            return view and view.pixel(0, 0) == view.pixel(size[0] - 1, size[1] - 1) == CYAN
        wait_until("race window painted", painted, SLOW, 0.02)
    except Failure:
        if race_gone(game, race):
            raise Behind("the race was over before its window had been checked") from None
        raise
    return game, race


def race_view(desk, game, race):
    """A picture of the race window's client area, wherever it stands; Behind if the race has
    ended by the rules meanwhile."""
    view = desk.screen.grab_window(race.id, RACE_CLIENT)
    if view is None:
        if race_gone(game, race):
            raise Behind("the race ended while it was being watched")
        raise Failure(f"the race window {race} has gone, and no results window came in its place")
    return view


def red_car_x(desk, game, race):
    found = race_view(desk, game, race).find(RED, range(RACE_CLIENT[0] - RED.width + 1), [PLAYER_TOP])
    check(len(found) == 1, f"the red car is not drawn once in its row, found at {found}")
    return found[0][0]


def steer(desk, game, race, twips, text="", keys=()):
    """Types into the race window (or presses keys); the red car must then stand at that Left, and
    where that is where it stood, stay there."""
    before = red_car_x(desk, game, race)
    desk.type(race, text) if text else desk.keys(race, *keys)
    if px(twips) == before:
        # Nothing tells when the game has taken the input: it must not move for a good while.
        watched = time.monotonic() + 0.5
        while time.monotonic() < watched:
            x = red_car_x(desk, game, race)
            check(x == before, f"after {text or keys!r} the red car moved to x={x} from {before} (Left {twips})")
            time.sleep(0.02)
        return
    seen = []
    try:
        wait_until("car in place", lambda: seen.append(red_car_x(desk, game, race)) or seen[-1] == px(twips),
                   SLOW, 0.02)
    except Failure:
        raise Failure(f"after {text or keys!r} the red car stands at x={seen[-1]}, "
                      f"not {px(twips)} (Left {twips}) {SLOW} s on") from None


def race_to_results(desk, game, race, sound=True):
    """Leaves the race to itself until it ends; returns the results window, checked, and with
    sound=True the music heard up to the end and not after it. game.ended and game.cpu_ended tell
    when the results window came and the processor time used by then; the race ended between
    game.last_raced, when its window was last seen, and game.ended."""
    game.last_raced = time.monotonic()

    def results_shown(window, _area):
        if window.id == race.id:
            game.last_raced = time.monotonic()
            return False
        return True
    results = game.wait_window("results window in place of the race window", results_shown, SLOW + 60)
    ended = game.ended = time.monotonic()
    game.cpu_ended = game.cpu_time()
    check(ended - game.started > 4, f"the race was over after only {ended - game.started:.1f} s")
    check(results.title == TITLE, f"results window titled {results.title!r}")
    size = desk.client(results)[2:]
    check(size == RESULTS_CLIENT, f"results window's client area is {size}")
    if sound:  # the piece outlasts any race
        desk.sound.check_audible(game.last_raced - 1.2, game.last_raced - 0.2, "the last second of the race")
        desk.sound.check_silent(ended + 0.2, ended + 1.2, "after the race")
    time.sleep(0.3)
    check(game.running(), "the program ended with the race")
    return results


def quit_button(desk, results):
    """Clicks the middle of 終了; returns the time of the click."""
    x, y, _, _ = desk.client(results)
    left, top, width, height = QUIT_BUTTON
    return desk.click(x + left + width // 2, y + top + height // 2)


def close_race(desk, game, race, what):
    """Closes the race window, which ends the program at once; returns when the close was asked.
    On a machine slow enough for the race to have ended by the rules before the close came, the
    watcher was too late to judge (Behind)."""
    closed = desk.close(race)
    try:
        game.check_exit(closed, AT_ONCE, what)
    except Failure:
        if race_gone(game, race):
            raise Behind("the race was over before the close") from None
        raise
    return closed


def silent_race(desk, music):
    """A race without its music: it is drawn, it runs to its end, and it ends cleanly."""
    game, race = start(desk, music)
    check(red_car_x(desk, game, race) == px(1200), "the red car is not at its start place")
    results = race_to_results(desk, game, race, sound=False)
    if desk.audio:
        desk.sound.check_silent(game.started, time.monotonic(), "the whole race")
    game.check_exit(quit_button(desk, results), AT_ONCE, "the click on 終了")


def check_layout(view, scale=1):
    """Cyan margins, the grey road with its black outline, and two yellow-on-black read-outs; at a
    whole scale factor each of those pixels a block of scale × scale."""
    for x, y, colour in [(0, 0, CYAN), (7, 100, CYAN), (8, 100, BLACK), (9, 100, GREY), (60, 30, GREY),
                         (167, 150, GREY), (168, 100, BLACK), (169, 100, CYAN), (241, 216, CYAN), (200, 200, CYAN),
                         (8, 0, BLACK), (100, 0, BLACK), (168, 0, BLACK), (100, 1, GREY), (60, 216, GREY)]:
        for dx in range(scale):
            for dy in range(scale):
                got = view.pixel(scale * x + dx, scale * y + dy)
                check(got == colour, f"at {scale}× pixel ({scale * x + dx}, {scale * y + dy}) is {got}, not {colour}")
    for left, top, width, height in (SCORE_BOX, DAMAGE_BOX):
        inside = [view.pixel(x, y) for x in range(scale * (left + 2), scale * (left + width - 2))
                  for y in range(scale * (top + 2), scale * (top + height - 2))]
        check(inside.count(BLACK) > len(inside) // 2 and YELLOW in inside,
              f"read-out at ({left}, {top}) is not yellow on black at {scale}×")


def off_centre(desk, window):
    x, y, width, height = desk.frame(window)
    return x + width / 2 - SCREEN[0] / 2, y + height / 2 - SCREEN[1] / 2


def check_centred(desk, window):
    off = off_centre(desk, window)
    check(all(abs(o) <= 1 for o in off), f"the window's frame {desk.frame(window)} is off centre by {off}")


def draw_seed():
    return args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 32)


def check_cars(view, scale):
    """The red car at its start place and the blue car in its start column at a place of its first
    fall, each drawn pixel for pixel from its bitmap, every pixel a scale × scale block."""
    check(view.matches(RED.scaled(scale), scale * px(1200), scale * PLAYER_TOP),
          f"at {scale}× the red car is not drawn pixel for pixel at its start place")
    blue = BLUE.scaled(scale)
    found = [y for y in range(scale * PLAYER_TOP) if view.matches(blue, scale * BLUE_COLUMN, y)]
    places = {scale * px(FIRST_SPEED * tick) for tick in range(FIRST_FALL)}
    if len(found) == 1 and found[0] in places:
        return
    # Anywhere else, drawn whole and pixel for pixel: the first fall was over before the picture.
    spot = view.first(BLUE_BODY)
    if spot and spot[1] < scale * PLAYER_TOP:
        corner = spot[0] - scale * BLUE_NOSE[0], spot[1] - scale * BLUE_NOSE[1]
        if corner[0] >= 0 and corner[1] >= 0 and view.matches(blue, *corner) and corner[0] != scale * BLUE_COLUMN:
            raise Behind(f"at {scale}× the blue car's first fall was over before the picture (it stands at {corner})")
    raise Failure(f"at {scale}× the blue car is drawn in its start column at y={found}, not once at a place of its "
                  f"first fall, nor pixel for pixel anywhere else")


def check_unblended(view, sprite, x, y, scale):
    """At a fractional scale factor each screen pixel of the car must take one of its bitmap's own
    colours: any other is a blend of neighbours, the sign of smoothing."""
    left, top = round(scale * x), round(scale * y)
    width, height = round(scale * sprite.width), min(round(scale * sprite.height), view.size[1] - top)
    seen = collections.Counter(view.pixel(left + i, top + j) for i in range(width) for j in range(height))
    foreign = {colour: n for colour, n in seen.items() if colour not in sprite.colours()}
    check(seen.most_common(1)[0][0] == body_colour(sprite), f"no car at ({left}, {top}) at {scale}×")
    check(not foreign, lambda: f"at {scale}× {sum(foreign.values())} of the car's {width * height} pixels take "
          f"colours its bitmap has not: {sorted(foreign.items(), key=lambda item: -item[1])[:6]}")


def body_colour(sprite):
    return collections.Counter(pixel for row in sprite.rows for pixel in row).most_common(1)[0][0]


def blue_spot(view):
    """Where the blue car stands, told by its nose and checked down to the red car's row, or None.
    Good until the green car comes: nothing else is drawn in the blue car's body colour."""
    spot = view.first(BLUE_BODY)
    if spot:
        x, y = spot[0] - BLUE_NOSE[0], spot[1] - BLUE_NOSE[1]
        if 0 <= x <= view.size[0] - BLUE.width and 0 <= y <= PLAYER_TOP - BLUE_NOSE[1] - 1 \
                and view.matches(BLUE, x, y, PLAYER_TOP - y):
            return x, y
    return None


class FallClock:
    """Counts ticks by the blue car's first fall: from Top 0 it falls 50 twips a tick and comes back
    at Top 1 in its 69th, so where it stands tells the tick exactly, and that stays on the screen
    until the next tick, however late it is read.

    Two measures. The fine one times a tick at the middle of the two pictures between which it
    came, when they were taken at most 10 ms apart, and fits the pace as the slope through those
    times: a few milliseconds' error over a second. It needs a watcher that kept up. The coarse one
    needs no such thing: every two pictures, however far apart, bound the ticks between them, so
    all pictures together bound the pace (allowing two ticks for the frames' own lag). When neither
    can judge, the watcher saw too little, and says so (Behind) rather than blame the game."""

    LAG = 4  # ticks a picture may lag behind the game's count on a busy machine (the coarse bounds)
    COARSE = 0.25  # what the coarse bounds alone judge: a pace off by more than this is wrong for sure

    def __init__(self):
        self.seen, self.last, self.ticks, self.sightings, self.pictures = 0, 0.0, [], [], 0

    def over(self):
        return self.seen >= FIRST_FALL

    def frame(self, before, after, view):
        when = (before + after) / 2
        self.pictures += 1
        spot = None if self.over() else blue_spot(view)
        tick = None
        if spot:
            x, y = spot
            fallen = round(y * 15 / FIRST_SPEED)
            if x == BLUE_COLUMN and fallen >= self.seen:
                check(px(FIRST_SPEED * fallen) == y, f"the falling blue car stands at y={y}, between two ticks' places")
                tick = fallen
            elif y == 0 or self.seen > 0:  # come back at the top, or seen only further down (then not timed)
                tick = FIRST_FALL if y == 0 else FIRST_FALL + 1
        if tick is not None:
            self.sightings.append((tick, before, after))
            if tick > self.seen:
                if when - self.last <= 0.01 and tick <= FIRST_FALL:
                    self.ticks.append((tick, (when + self.last) / 2))
                self.seen = tick
        self.last = when

    def bounds(self, since, until):
        """The lowest and highest pace that the pictures taken between two moments allow."""
        seen = [(tick, before, after) for tick, before, after in self.sightings
                if tick >= 2 and since <= before and after <= until]
        low, high = 0.0, float("inf")
        for i, (first, _, first_after) in enumerate(seen):
            if first >= FIRST_FALL:
                continue
            for then, then_before, then_after in seen[i + 1:]:
                # Ticks first+1 .. then came after the first picture and by the second; only an
                # exact tick tells that the next had not yet come.
                low = max(low, (then - first - 1 - self.LAG) / (then_after - seen[i][1]))
                if then < FIRST_FALL and then_before - first_after > 0.05:
                    high = min(high, (then - first + 1 + self.LAG) / (then_before - first_after))
        return low, high

    def pace(self, since=0.0, until=float("inf")):
        """Ticks a second between two moments, from the second tick on (the first waits on the window),
        by the fine measure; fails when the coarse bounds alone put it far from TICKS_A_SECOND."""
        ticks = [(tick, when) for tick, when in self.ticks if tick >= 2 and since <= when <= until]
        low, high = self.bounds(since, until)
        check(low <= TICKS_A_SECOND * (1 + self.COARSE) and high >= TICKS_A_SECOND * (1 - self.COARSE),
              f"the blue car's first fall shows between {low:.1f} and {high:.1f} ticks a second, "
              f"not {TICKS_A_SECOND} (from {self.pictures} pictures)")
        if len(ticks) < 25 or ticks[-1][0] - ticks[0][0] < 30:
            raise Behind(f"the blue car's first fall timed at only {len(ticks)} ticks from {self.pictures} pictures; "
                         f"they bound the pace only to {low:.1f} .. {high:.1f} ticks a second")
        return 1 / statistics.linear_regression(*zip(*ticks)).slope


class FallWatch:
    """Watches the blue car's first fall in the race window from the moment the window is seen, on
    a thread of its own, so that whatever else the scenario checks meanwhile it misses nothing."""

    def __init__(self, desk, race, size):
        self.clock, self.error = FallClock(), None
        self.done, self.stopped = threading.Event(), threading.Event()
        self.thread = threading.Thread(target=self._watch, args=(desk, race, size), daemon=True)
        self.thread.start()
        desk.stack.callback(self.stop)  # before the desktop's screen reader closes

    def stop(self):
        self.stopped.set()
        self.thread.join()

    def _watch(self, desk, race, size):
        try:
            # Long enough for a fall at half the pace, and for a window that takes its time to be drawn.
            deadline = time.monotonic() + 10
            while not self.clock.over() and time.monotonic() < deadline and not self.stopped.is_set():
                before = time.monotonic()
                view = desk.screen.grab_window(race.id, size)
                if view:
                    self.clock.frame(before, time.monotonic(), view)
                time.sleep(0.001)  # leave the processor to the game now and then
        except Exception as error:
            self.error = error
        finally:
            self.done.set()

    def pace(self, since=0.0, until=float("inf")):
        check(self.done.wait(SLOW), "the watch of the blue car's first fall never ended")
        if self.error:
            raise self.error
        return self.clock.pace(since, until)


class RedCar:
    """Checks that the pictures show the red car at one of its 21 places, and remembers which and
    when it was seen to move. A picture can be read between the copies to the screen that make
    one frame (the car's old place cleared, its new one not yet drawn): such pictures, when one
    shows the car again within TORN, are tears, counted and not a fault; and where the green or yellow
    car lies over the red one, as they may, the picture tells nothing of it."""

    TORN = 0.25  # how long pictures may miss the car between the copies of its frames: far past a frame's time

    def __init__(self):
        self.place, self.frames, self.moves, self.tears, self.missed = None, 0, [], 0, None

    def frame(self, when, view):
        at = [x for x in PLACES if view.matches(RED, x, PLAYER_TOP)]
        if len(at) != 1:
            # A covering car's whole picture is opaque, background included: look from a car's
            # height above the red car's row down, on the road alone (the read-outs are yellow).
            band = b"".join(view.line(0, y, px(2535)) for y in range(PLAYER_TOP - RED.height, RACE_CLIENT[1]))
            if any(shows(band, colour) for colour in COVERING):
                return
            check(not at and (self.missed is None or when - self.missed < self.TORN),
                  lambda: f"the red car is not drawn at one of its places but at "
                  f"{view.find(RED, range(RACE_CLIENT[0] - RED.width + 1), range(PLAYER_TOP - 10, PLAYER_TOP + 10))}"
                  + (f" in every picture for {when - self.missed:.2f} s" if self.missed else ""))
            self.missed = self.missed or when
            return
        if self.missed is not None:
            self.tears, self.missed = self.tears + 1, None
        if self.place is not None and at[0] != self.place:
            self.moves.append(when)
        self.place = at[0]
        self.frames += 1


def shows(data, colour):
    """Whether RGB bytes hold a pixel of that colour."""
    at, wanted = data.find(bytes(colour)), bytes(colour)
    while at >= 0 and at % 3:
        at = data.find(wanted, at + 1)
    return at >= 0


def watch(desk, game, race, until, *observers):
    """Hands pictures of the race window, as fast as they come, with their moments to the observers."""
    while not until():
        before = time.monotonic()
        view = race_view(desk, game, race)
        when = (before + time.monotonic()) / 2
        for observe in observers:
            observe(when, view)
        time.sleep(0.001)  # leave the processor to the game now and then


def steered(text, left=1200):
    """Where the typed text leaves the red car, by the steering rules."""
    for character in text:
        left += 100 if left < 190 else -100 if left > 2000 else 0
        if 190 <= left <= 2050:
            left += {"4": -100, "6": 100}.get(character, 0)
    return px(left)


def fall_pace(desk):
    """The pace of a race that nobody types into, by its blue car's first fall."""
    game, race = start(desk)
    pace = game.fall.pace()
    game.check_exit(desk.close(race), AT_ONCE, "closing the race window")
    return pace


def stormed_race(desk, text):
    """A race with the text typed into it from the moment its window is seen, a character every
    STORM_DELAY milliseconds; checks the red car in every picture, that it lands where the text
    steers it, and that the race goes on; returns the pace while the typist typed, told by the
    blue car's first fall."""
    typing = {}

    def type_at_once(_game, race):
        typing["typist"] = desk.storm(race, text, STORM_DELAY)
        typing["began"] = time.monotonic()
    game, race = start(desk, on_window=type_at_once)
    typist, began = typing["typist"], typing["began"]
    clock, red, ended = game.fall.clock, RedCar(), []
    final = steered(text)

    def stormed():
        now = time.monotonic()
        if not ended and not typist.alive():
            ended.append(now)
        return game.fall.done.is_set() and ended and (red.place == final or now > ended[0] + 3) \
            or now > game.shown + SLOW
    watch(desk, game, race, stormed, red.frame)
    check(ended, f"the typist was still typing {SLOW} s after the race window came")
    check(clock.over(), f"the blue car's first fall was not seen to its end (seen up to tick {clock.seen})")
    check(red.place == final, f"after the storm the red car stands at x={red.place}, not at {final} "
          f"where the typed characters steer it")
    spots = set()
    calm = time.monotonic() + 1
    watch(desk, game, race, lambda: time.monotonic() > calm, red.frame, lambda _, view: spots.add(blue_spot(view)))
    check(len(spots - {None}) >= 2, f"after the storm the blue car no longer falls: seen at {spots}")
    check([w.id for w in game.windows()] == [race.id],
          f"after the storm the program shows {game.windows()}, not its race window")
    check(red.missed is None, "the last picture of the storm shows no red car")
    say(f"the storm lasted {ended[0] - began:.2f} s from {began - game.shown:.2f} s after the window came; "
        f"the red car checked in {red.frames} pictures ({red.tears} read between two copies of a frame)")
    # On a busy machine the game may still be working through the typed characters the X server
    # holds for it; the close waits behind them. One more step, once seen, tells they are all done.
    last = next(key for key in "46" if steered(text + key) != final)
    desk.run("xdotool", "type", last)
    watch(desk, game, race, lambda: red.place == steered(text + last) or time.monotonic() > calm + SLOW, red.frame)
    check(red.place == steered(text + last), f"the red car did not take the step of {last!r} typed after the storm")
    game.check_exit(desk.close(race), AT_ONCE, "closing the race window after the storm")
    pace = game.fall.pace(began, ended[0])
    timed = [when for tick, when in clock.ticks if tick >= 2 and began <= when <= ended[0]]
    if not any(timed[0] <= moved <= timed[-1] for moved in red.moves):
        # The red car is watched on the main thread; between its pictures it may have moved unseen.
        check(red.moves, "the red car never moved during the storm: the storm had not reached the game")
        raise Behind("the red car was not seen moving while the pace was timed")
    return pace


def close_at(desk, run, moment):
    with about(f"run {run}, to be closed {moment:.3f} s after its window came"):
        game = desk.game(args.program, good_music)
        race = game.wait_window("race window", interval=0.001)
        shown = time.monotonic()
        time.sleep(max(0.0, shown + moment - time.monotonic()))
        closed = desk.close(race)
        took = game.check_exit(closed, AT_ONCE, "the close")
    say(f"run {run}: closed {closed - shown:.3f} s after its window came, ended {1000 * took:.0f} ms later")


def measured_race(desk, name, music, silent):
    """A race left to itself with f1.mid made by music, to its end and the click on 終了; returns the
    processor time it used a second, from its window's coming to the results window's: the same
    stretch of the program's life whatever else each case checks."""
    with about(f"f1.mid {name}"):
        game, race = start(desk, music)
        results = race_to_results(desk, game, race, sound=silent is None)
        if silent:
            desk.sound.check_silent(game.started, time.monotonic(), "the whole race")
        used, lasted = game.cpu_ended - game.cpu_shown, game.ended - game.shown
        game.check_exit(quit_button(desk, results), AT_ONCE, "the click on 終了")
    say(f"f1.mid {name}: a race of {lasted:.1f} s, {used:.2f} s of processor time")
    return used / lasted



@scenario(alone=True)
def start_screen(desk):
    game, race = start(desk)
    view = desk.shoot(race)
    check(view.matches(RED, 80, PLAYER_TOP), "the red car is not at (80, 184)")
    check_layout(view)
    design_check.check_window(view, DESIGN, "Form1", PICTURES, moving=("Image2",))
    # The blue car falls 50 twips a tick, which tells how fast the ticks come.
    pace = game.fall.pace()
    check(abs(pace / TICKS_A_SECOND - 1) <= 0.01, f"the blue car falls {pace:.2f} ticks' worth a second, "
          f"not {TICKS_A_SECOND} ± 1 %")
    check_centred(desk, race)
    desk.sound.check_audible(game.shown, game.shown + 1, "the first second")


@scenario()
def steer_left(desk):
    game, race = start(desk)
    check(red_car_x(desk, game, race) == px(1200), "the red car is not at its start place")
    steer(desk, game, race, 1100, "4")
    steer(desk, game, race, 100, "4" * 10)
    steer(desk, game, race, 100, "4")
    steer(desk, game, race, 100, keys=("Left", "Right", "Up", "Down"))  # no character: not even the recovery
    steer(desk, game, race, 200, "a")


@scenario()
def steer_right(desk):
    game, race = start(desk)
    steer(desk, game, race, 2100, "6" * 9)
    steer(desk, game, race, 2100, "6")


@scenario(seconds=15)
def race_and_quit(desk):
    game, race = start(desk)
    results = race_to_results(desk, game, race)
    design_check.check_window(desk.shoot(results), DESIGN, "Form2", PICTURES)
    game.check_exit(quit_button(desk, results), AT_ONCE, "the click on 終了")


@scenario(seconds=15)
def race_and_close_results(desk):
    game, race = start(desk)
    results = race_to_results(desk, game, race)
    game.check_exit(desk.close(results), AT_ONCE, "closing the results window")


@scenario()
def close_mid_race(desk):
    game, race = start(desk)
    time.sleep(max(0.0, game.shown + 2 - time.monotonic()))
    closed = close_race(desk, game, race, "closing the race window")
    desk.sound.check_audible(closed - 1, closed, "the second before the close")
    desk.sound.check_silent(closed + 0.1, closed + 1.1, "after the close")


@scenario()
def close_before_first_tick(desk):
    game = desk.game(args.program, good_music)
    race = game.wait_window("race window", interval=0.001)
    close_race(desk, game, race, "closing the race window at once")


@scenario(audio=False, seconds=10)
def no_audio_server(desk):
    silent_race(desk, good_music)


@scenario(audio=False)
def mute_audio_server(desk):
    # A server that takes the game's connection and never answers it must not hold its end.
    with socket.socket(socket.AF_UNIX) as server:
        server.bind(os.path.join(desk.dir, "mute-server"))
        server.listen()
        game = desk.game(args.program, good_music, {"PULSE_SERVER": "unix:" + server.getsockname()})
        race = game.wait_window("race window")
        check(select.select([server], [], [], SLOW)[0], f"the game never called on the audio server in {SLOW} s")
        time.sleep(0.5)
        close_race(desk, game, race, "closing the race window")


@scenario(seconds=15)
def two_copies(desk):
    games = [desk.game(args.program, good_music) for _ in range(2)]
    races = [game.wait_window("race window of each copy", sized(RACE_CLIENT)) for game in games]
    check(all(race.title == TITLE for race in races), f"race windows {races}")
    results = [race_to_results(desk, game, race, sound=False) for game, race in zip(games, races)]
    for game, window in zip(games, results):
        game.check_exit(desk.close(window), AT_ONCE, "closing the results window")


@scenario(by_default=False, labels=("leakcheck",), timeout=600)
def leak_check(desk):
    # Meant for the sanitizer build: a leak, like any other report, is printed at the exit and
    # changes its status, which the exit check catches. Elsewhere it says it checked nothing.
    game, race = start(desk)
    if not game.sanitized():
        raise Skip("the program carries no address sanitizer, so nothing would see a leak")
    results = race_to_results(desk, game, race)
    game.check_exit(quit_button(desk, results), AT_ONCE, "the click on 終了")


@scenario(alone=True)
def scaled_screenshots(desk):
    for scale in (1, 1.5, 2):
        game, race = start(desk, scale=scale)
        view = desk.screen.grab_window(race.id, desk.client(race)[2:])
        check(view, f"the race window at {scale}× could not be read")
        if scale == int(scale):
            check_layout(view, scale)
            check_cars(view, scale)
        else:  # a one-pixel line has no whole number of screen pixels here: only the car's colours
            check_unblended(view, RED, px(1200), PLAYER_TOP, scale)
        game.check_exit(desk.close(race), AT_ONCE, f"closing the race window at {scale}×")


@scenario(desktop=False, labels=("e2e", "reliability"), timeout=1200, desktops=CLOSE_DESKTOPS, seconds=45)
def close_at_random_moments(_):
    seed = draw_seed()
    rng = random.Random(seed)
    moments = [rng.uniform(0, 3) for _ in range(CLOSES)]
    say(f"seed {seed}; moments after the window came: " + " ".join(f"{m:.3f}" for m in moments))
    on_desktops([lambda desk, run=run, moment=moment: close_at(desk, run, moment)
                 for run, moment in enumerate(moments, 1)], CLOSE_DESKTOPS)


@scenario(alone=True)
def key_storm(desk):
    quiet = fall_pace(desk)
    seed = draw_seed()
    # Typed as fast as it goes, a thousand characters may be through in a third of a second, too
    # short to time the pace during the storm; at 2 ms a character they take a second and a half
    # or more, longer than the blue car's first fall (some 1.1 s), whose pace is timed while the
    # storm goes on, and well inside a race that nobody steers (9 to 12 s).
    text = "".join(chr(c) for c in random.Random(seed).choices(range(32, 127), k=1000))
    say(f"seed {seed}; without typing the blue car's first fall gives {quiet:.3f} ticks a second")
    storm = stormed_race(desk, text)
    say(f"with {len(text)} characters typed meanwhile, {storm:.3f} ticks a second ({storm / quiet - 1:+.2%})")
    for pace, what in ((quiet, "without typing"), (storm, "during the key storm")):
        check(abs(pace / TICKS_A_SECOND - 1) <= 0.01, f"{pace:.2f} ticks a second {what}, not {TICKS_A_SECOND} ± 1 %")


def bad_music_files(cases):
    """A scenario for some of the bad files: each raced beside a race with the real f1.mid, all at
    once, each on a desktop of its own, so that the real file's cost is measured under the same
    load as theirs."""
    def run(_, _wm):
        # The real file costs its synthesis; a bad one that costs more has something left running.
        costs = {}
        cases_here = [("the real f1.mid", good_music, None)] + [(name, *BAD_MUSIC[name]) for name in cases]
        on_desktops([lambda desk, case=case: costs.update({case[0]: measured_race(desk, *case)})
                     for case in cases_here], len(cases_here))
        good = costs.pop("the real f1.mid")
        for name, cost in costs.items():
            say(f"f1.mid {name}: {cost:.4f} s of processor a second of race, {cost / good:.2f} × the real file's "
                f"{good:.4f}")
        dear = {name: f"{cost / good:.2f} ×" for name, cost in costs.items() if cost > 1.1 * good}
        check(not dear, f"races that cost more processor time than with the real f1.mid: {dear}")
    return run


# The bad files shared out between a few scenarios, each a single round of races on its desktops:
# ctest runs them side by side, where one scenario of them all took three rounds one after another.
_bad = list(BAD_MUSIC)
_groups = -(-len(_bad) // (MUSIC_DESKTOPS - 1))
for _group in range(_groups):
    _cases = _bad[_group::_groups]
    scenario(desktop=False, labels=("e2e", "reliability"), timeout=600, desktops=len(_cases) + 1,
             name=f"bad-music-files-{_group + 1}", seconds=25)(bad_music_files(_cases))

UNWANTED = {"_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
LOCALES = {"a UTF-8 locale": {"LANG": "C.UTF-8"}, "LANG=C": {"LANG": "C", "LC_ALL": "C"}}


def wm_done(desk, window):
    """Returns once the window manager has handled every request sent to it before: it takes them in
    order, so a state it shows for a later one tells that the earlier ones are done."""
    # A state with no bearing on the window's size, place or layer, which managers take in any state.
    for action, what in ((1, "set"), (0, "taken off")):
        desk.screen.ask_state(window.id, action, "_NET_WM_STATE_SKIP_PAGER")
        try:
            wait_until(f"_NET_WM_STATE_SKIP_PAGER {what} by the window manager",
                       lambda: ("_NET_WM_STATE_SKIP_PAGER" in desk.screen.states(window.id)) == (action == 1), SLOW,
                       0.01)
        except Failure as failure:
            raise Failure(f"{failure}; the window stands at {desk.screen.client(window.id)} in the states "
                          f"{desk.screen.states(window.id)}") from None


def check_titles(desk, window):
    found = title_properties(desk, window.id)
    check("_NET_WM_NAME" in found and "WM_NAME" in found, f"{window} lacks a title property: has {found}")
    wrong = {name: value for name, value in found.items() if value[1] != TITLE}
    check(not wrong, f"title properties of {window} that do not read {TITLE!r}: {wrong}")


def check_fixed(desk, game, window, client, game_over=lambda: False):
    """The window stays at its client size and place whatever the window manager is asked."""
    area = desk.client(window)
    check(area[2:] == client, f"{window}'s client area is {area[2:]}, not {client}")
    wid = str(window.id)
    requests = {
        # A client's own configure request, as a program would resize it. (The manager's
        # _NET_MOVERESIZE_WINDOW, wmctrl -e, makes openbox move any window by its title bar's
        # height, granted or not, whatever the program does.)
        "a resize request": lambda: desk.run("xdotool", "windowsize", wid, "600", "500"),
        "a maximise request": lambda: desk.run("wmctrl", "-i", "-r", wid, "-b", "add,maximized_vert,maximized_horz"),
        "wmctrl's fullscreen request": lambda: desk.run("wmctrl", "-r", TITLE, "-b", "add,fullscreen"),
        "a _NET_WM_STATE message toggling fullscreen":
            lambda: desk.screen.ask_state(window.id, 2, "_NET_WM_STATE_FULLSCREEN"),
        "a _NET_WM_STATE message adding both maximised states":
            lambda: desk.screen.ask_state(window.id, 1, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"),
    }
    for what, ask in requests.items():
        with about(f"after {what}"):
            ask()
            wm_done(desk, window)

            last = []

            def as_it_was():
                now = desk.screen.client(window.id)
                if now is None and game_over():
                    raise Behind(f"the race ended while {what} was being checked; the window stood at "
                                 f"{last[-1:]} then, not at {area}")
                last.append((now, desk.screen.states(window.id) & UNWANTED))
                return now == area and not last[-1][1]
            try:
                wait_until("window back at its size and place, neither fullscreen nor maximised", as_it_was, SLOW, 0.01)
            except Failure as failure:
                raise Failure(f"{failure}: it stands at {desk.screen.client(window.id)} "
                              f"{desk.screen.states(window.id) & UNWANTED or ''}, not at {area}") from None
            # And it stays so: a program that gives way late would show it now.
            steady = time.monotonic() + 0.5
            while time.monotonic() < steady:
                check(as_it_was(), lambda: f"the window went to {desk.screen.client(window.id)} "
                      f"{desk.screen.states(window.id) & UNWANTED or ''} from {area}")
                time.sleep(0.01)


def window_manners(desk, wm):
    """Under each window manager and locale: the race window centred, fixed, fullscreen refused
    and titled right in every title property; the results window fixed and titled right."""
    for locale, env in LOCALES.items():
        with about(f"under {wm} and {locale}"):
            game, race = start(desk, env=env)
            check_fixed(desk, game, race, RACE_CLIENT, lambda: race_gone(game, race))
            check_centred(desk, race)
            check_titles(desk, race)
            results = race_to_results(desk, game, race, sound=False)
            check_fixed(desk, game, results, RESULTS_CLIENT)
            check_titles(desk, results)
            game.check_exit(desk.close(results), AT_ONCE, "closing the results window")


for _wm in WINDOW_MANAGERS:
    scenario(name=f"windows-under-{_wm}", wm=_wm, seconds=35)(window_manners)


def listing():
    """One line a scenario for CMake: name, labels, timeout, desktops, whether it runs alone and
    about how many seconds it takes."""
    for name, (*_, by_default, wm, (labels, timeout, desktops, alone, seconds)) in SCENARIOS.items():
        print(name, ",".join(labels), timeout, desktops, "alone" if alone else "shared", seconds)


def run_named(name):
    run, audio, desktop, _, wm, _ = SCENARIOS[name]
    fresh = (lambda: Desktop(audio=audio, wm=wm)) if desktop else contextlib.nullcontext
    return run_scenario(name, run, fresh, TRIES, args.artifacts)


def main():
    global args, RED, BLUE, BLUE_BODY, BLUE_NOSE, COVERING, DESIGN, PICTURES
    parser = argparse.ArgumentParser(description="The game's end-to-end scenarios, each on a desktop of its own.")
    parser.add_argument("--list", action="store_true", help="list the scenarios with their ctest properties")
    parser.add_argument("--program", help="the built vork-race")
    parser.add_argument("--music", help="the game's f1.mid")
    parser.add_argument("--pictures", help="the folder of the car pictures")
    parser.add_argument("--design", help="the windows' design as JSON (design-dump)")
    parser.add_argument("--artifacts", help="where a failing scenario leaves its last screenshot")
    parser.add_argument("--seed", type=int, help="for the scenarios that draw at random (default: a fresh one, logged)")
    parser.add_argument("scenarios", nargs="*", metavar="scenario",
                        help="which to run (default all but leak-check): " + ", ".join(SCENARIOS))
    args = parser.parse_args()
    if args.list:
        listing()
        return 0
    if not (args.program and args.music and args.pictures and args.design):
        parser.error("--program, --music, --pictures and --design are needed to run scenarios")
    for name in args.scenarios:
        if name not in SCENARIOS:
            parser.error(f"no scenario {name}")
    RED, BLUE = (Sprite(os.path.join(args.pictures, name)) for name in ("image1.bmp", "image2.bmp"))
    DESIGN = design_check.load(args.design)
    PICTURES = {name: Sprite(os.path.join(args.pictures, name + ".bmp")) for name in ("image1", "image2", "image3",
                                                                                       "image4")}
    BLUE_BODY = body_colour(BLUE)
    # The body colours of the cars that lie over the red one, where they meet it.
    COVERING = [body_colour(Sprite(os.path.join(args.pictures, name))) for name in ("image3.bmp", "image4.bmp")]
    BLUE_NOSE = next((x, y) for y, row in enumerate(BLUE.rows) for x, pixel in enumerate(row) if pixel == BLUE_BODY)
    # A timeout's SIGTERM unwinds like a failure, so that every server is stopped.
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(sig, lambda number, _: sys.exit(128 + number))
    names = args.scenarios or [name for name, (_, _, _, by_default, *_) in SCENARIOS.items() if by_default]
    outcomes = [run_named(name) for name in names]
    return 1 if not all(outcomes) else SKIPPED if SKIPPED in outcomes else 0


if __name__ == "__main__":
    sys.exit(main())
