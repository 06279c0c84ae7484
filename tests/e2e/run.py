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
import time
import traceback

sys.dont_write_bytecode = True  # nothing of the run is left in the source tree
from harness import TITLE, SCREEN, Desktop, Failure, Sprite, check, on_desktops, say, wait_until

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


def scenario(audio=True, desktop=True, by_default=True):
    """Registers a scenario; one with desktop=False makes its own desktops, side by side, and one
    not run by_default runs only when named."""
    def register(run):
        SCENARIOS[run.__name__.replace("_", "-")] = (run, audio, desktop, by_default)
        return run
    return register


def px(twips):
    return round(twips / 15)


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


def start(desk, music=good_music, scale=1):
    """Starts the game (at a scale factor other than 1 if asked) and returns it with its race window,
    checked for title and size; game.shown and game.cpu_shown tell when the window came and the
    processor time used by then."""
    game = desk.game(args.program, music, {"QT_SCALE_FACTOR": str(scale)} if scale != 1 else None)
    race = game.wait_window("race window")
    game.shown, game.cpu_shown = time.monotonic(), game.cpu_time()
    check(race.title == TITLE, f"race window titled {race.title!r}")
    size = desk.client(race)[2:]
    if scale == int(scale):
        check(size == tuple(scale * n for n in RACE_CLIENT), f"race window's client area at {scale}× is {size}")

    # The window moves once more when the window manager's frame is known; pictures taken by its
    # place must wait for that.
    try:
        wait_until("race window centred", lambda: max(map(abs, off_centre(desk, race))) <= scale, 3, 0.02)
    except Failure as failure:
        raise Failure(f"{failure}: its frame stands at {desk.frame(race)} at {scale}×") from None

    def painted():  # mapped is not yet painted: wait for the background in two corners
        view = desk.grab(desk.client(race))
        return view.pixel(0, 0) == view.pixel(size[0] - 1, size[1] - 1) == CYAN
    wait_until("race window painted", painted, 5, 0.02)
    return game, race


def red_car_x(desk, race):
    found = desk.shoot(race).find(RED, range(RACE_CLIENT[0] - RED.width + 1), [PLAYER_TOP])
    check(len(found) == 1, f"the red car is not drawn once in its row, found at {found}")
    return found[0][0]


def steer(desk, race, twips, text="", keys=()):
    """Types into the race window (or presses keys); the red car must then stand at that Left, and
    where that is where it stood, stay there."""
    before = red_car_x(desk, race)
    desk.type(race, text) if text else desk.keys(race, *keys)
    if px(twips) == before:
        # Nothing tells when the game has taken the input: it must not move for a good while.
        watched = time.monotonic() + 0.5
        while time.monotonic() < watched:
            x = red_car_x(desk, race)
            check(x == before, f"after {text or keys!r} the red car moved to x={x} from {before} (Left {twips})")
            time.sleep(0.02)
        return
    seen = []
    try:
        wait_until("car in place", lambda: seen.append(red_car_x(desk, race)) or seen[-1] == px(twips), 1, 0.05)
    except Failure:
        raise Failure(f"after {text or keys!r} the red car stands at x={seen[-1]}, "
                      f"not {px(twips)} (Left {twips})") from None


def race_to_results(desk, game, race, sound=True):
    """Leaves the race to itself until it ends; returns the results window, checked, and with
    sound=True the music heard up to the end and not after it. game.ended and game.cpu_ended tell
    when the results window came and the processor time used by then."""
    results = game.wait_window("results window in place of the race window", lambda w: w.id != race.id, 40)
    ended = game.ended = time.monotonic()
    game.cpu_ended = game.cpu_time()
    check(ended - game.started > 4, f"the race was over after only {ended - game.started:.1f} s")
    check(results.title == TITLE, f"results window titled {results.title!r}")
    size = desk.client(results)[2:]
    check(size == RESULTS_CLIENT, f"results window's client area is {size}")
    if sound:  # the piece outlasts any race
        desk.sound.check_audible(ended - 1.2, ended - 0.2, "the last second of the race")
        desk.sound.check_silent(ended + 0.2, ended + 1.2, "after the race")
    time.sleep(0.3)
    check(game.running(), "the program ended with the race")
    return results


def quit_button(desk, results):
    """Clicks the middle of 終了; returns the time of the click."""
    x, y, _, _ = desk.client(results)
    left, top, width, height = QUIT_BUTTON
    return desk.click(x + left + width // 2, y + top + height // 2)


def silent_race(desk, music):
    """A race without its music: it is drawn, it runs to its end, and it ends cleanly."""
    game, race = start(desk, music)
    check(red_car_x(desk, race) == px(1200), "the red car is not at its start place")
    results = race_to_results(desk, game, race, sound=False)
    if desk.audio:
        desk.sound.check_silent(game.started, time.monotonic(), "the whole race")
    game.check_exit(quit_button(desk, results), 0.5, "the click on 終了")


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


def blue_car_y(desk, race, since):
    """Where the blue car stands in its start column x=136, and when that was seen."""
    view = desk.shoot(race)
    seen = time.monotonic()
    found = view.find(BLUE, [136], range(PLAYER_TOP))
    check(len(found) == 1, lambda: f"{seen - since:.2f} s after the window appeared the blue car is not falling "
          f"in its start column x=136 but at {view.find(BLUE, range(219), range(PLAYER_TOP))}")
    return found[0][1], seen


def off_centre(desk, window):
    x, y, width, height = desk.frame(window)
    return x + width / 2 - SCREEN[0] / 2, y + height / 2 - SCREEN[1] / 2


def check_centred(desk, window):
    off = off_centre(desk, window)
    check(all(abs(o) <= 1 for o in off), f"the window's frame {desk.frame(window)} is off centre by {off}")


@contextlib.contextmanager
def about(what):
    """Names the case in any failure inside the block."""
    try:
        yield
    except Failure as failure:
        raise Failure(f"{what}: {failure}") from None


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
    check(len(found) == 1 and found[0] in places,
          f"at {scale}× the blue car is drawn in its start column at y={found}, not once at a place of its first fall")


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
    at Top 1 in its 69th, so where it stands tells the tick exactly. A tick is timed at the middle of
    the two pictures between which it came, when they were taken at most 10 ms apart, and the pace
    is the slope fitted through those times: the times' error is a few milliseconds over a second."""

    def __init__(self):
        self.seen, self.last, self.ticks = 0, 0.0, []

    def over(self):
        return self.seen >= FIRST_FALL

    def frame(self, when, view):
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
        if tick is not None and tick > self.seen:
            if when - self.last <= 0.01 and tick <= FIRST_FALL:
                self.ticks.append((tick, (when + self.last) / 2))
            self.seen = tick
        self.last = when

    def pace(self, since=0.0, until=float("inf")):
        """Ticks a second between two moments, from the second tick on (the first waits on the window)."""
        ticks = [(tick, when) for tick, when in self.ticks if tick >= 2 and since <= when <= until]
        check(len(ticks) >= 25 and ticks[-1][0] - ticks[0][0] >= 30,
              f"the blue car's first fall timed at only {len(ticks)} ticks: {ticks}")
        return 1 / statistics.linear_regression(*zip(*ticks)).slope


class RedCar:
    """Checks that every picture shows the red car at one of its 21 places, and remembers which
    and when it was seen to move."""

    def __init__(self):
        self.place, self.frames, self.moves = None, 0, []

    def frame(self, when, view):
        at = [x for x in PLACES if view.matches(RED, x, PLAYER_TOP)]
        check(len(at) == 1, lambda: f"the red car is not drawn at one of its places but at "
              f"{view.find(RED, range(RACE_CLIENT[0] - RED.width + 1), range(PLAYER_TOP - 10, PLAYER_TOP + 10))}")
        if self.place is not None and at[0] != self.place:
            self.moves.append(when)
        self.place = at[0]
        self.frames += 1


def watch(desk, race, until, *observers):
    """Hands pictures of the race window, as fast as they come, with their moments to the observers."""
    area = desk.client(race)
    while not until():
        before = time.monotonic()
        view = desk.grab(area)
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
    clock = FallClock()
    watch(desk, race, lambda: clock.over() or time.monotonic() > game.shown + 3, clock.frame)
    game.check_exit(desk.close(race), 0.5, "closing the race window")
    return clock.pace()


def stormed_race(desk, text):
    """A race with the text typed into it from the start as fast as it goes; checks the red car in
    every picture, that it lands where the text steers it, and that the race goes on; returns the
    pace while the typist typed, told by the blue car's first fall."""
    game, race = start(desk)
    typist = desk.storm(race, text)
    clock, red, began, ended = FallClock(), RedCar(), time.monotonic(), []
    final = steered(text)

    def stormed():
        now = time.monotonic()
        if not ended and not typist.alive():
            ended.append(now)
        return clock.over() and ended and (red.place == final or now > ended[0] + 3) or now > game.shown + 20
    watch(desk, race, stormed, clock.frame, red.frame)
    check(ended, "the typist was still typing 20 s after the race window came")
    check(clock.over(), f"the blue car's first fall was not seen to its end (seen up to tick {clock.seen})")
    check(red.place == final, f"after the storm the red car stands at x={red.place}, not at {final} "
          f"where the typed characters steer it")
    spots = set()
    calm = time.monotonic() + 1
    watch(desk, race, lambda: time.monotonic() > calm, red.frame, lambda _, view: spots.add(blue_spot(view)))
    check(len(spots - {None}) >= 2, f"after the storm the blue car no longer falls: seen at {spots}")
    check([w.id for w in game.windows()] == [race.id],
          f"after the storm the program shows {game.windows()}, not its race window")
    say(f"the storm lasted {ended[0] - began:.2f} s from {began - game.shown:.2f} s after the window came; "
        f"the red car checked in {red.frames} pictures")
    game.check_exit(desk.close(race), 0.5, "closing the race window after the storm")
    pace = clock.pace(began, ended[0])
    timed = [when for tick, when in clock.ticks if tick >= 2 and began <= when <= ended[0]]
    check(any(timed[0] <= moved <= timed[-1] for moved in red.moves),
          "the red car never moved while the pace was timed: the storm had not reached the game")
    return pace


def close_at(desk, run, moment):
    with about(f"run {run}, to be closed {moment:.3f} s after its window came"):
        game = desk.game(args.program, good_music)
        race = game.wait_window("race window", interval=0)
        shown = time.monotonic()
        time.sleep(max(0.0, shown + moment - time.monotonic()))
        closed = desk.close(race)
        took = game.check_exit(closed, 0.5, "the close")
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
        game.check_exit(quit_button(desk, results), 0.5, "the click on 終了")
    say(f"f1.mid {name}: a race of {lasted:.1f} s, {used:.2f} s of processor time")
    return used / lasted



@scenario()
def start_screen(desk):
    game, race = start(desk)
    mapped = time.monotonic()
    view = desk.shoot(race)
    check(view.matches(RED, 80, PLAYER_TOP), "the red car is not at (80, 184)")
    check_layout(view)
    # The blue car falls 50 twips a tick, which tells how fast the ticks come.
    y0, t0 = blue_car_y(desk, race, mapped)
    time.sleep(0.25)
    y1, t1 = blue_car_y(desk, race, mapped)
    rate = (y1 - y0) * 15 / 50 / (t1 - t0)
    check(40 < rate < 90, f"the blue car falls {rate:.0f} ticks' worth a second, not about 64")
    check_centred(desk, race)
    desk.sound.check_audible(game.shown, game.shown + 1, "the first second")


@scenario()
def steer_left(desk):
    _, race = start(desk)
    check(red_car_x(desk, race) == px(1200), "the red car is not at its start place")
    steer(desk, race, 1100, "4")
    steer(desk, race, 100, "4" * 10)
    steer(desk, race, 100, "4")
    steer(desk, race, 100, keys=("Left", "Right", "Up", "Down"))  # no character: not even the recovery
    steer(desk, race, 200, "a")


@scenario()
def steer_right(desk):
    _, race = start(desk)
    steer(desk, race, 2100, "6" * 9)
    steer(desk, race, 2100, "6")


@scenario()
def race_and_quit(desk):
    game, race = start(desk)
    results = race_to_results(desk, game, race)
    game.check_exit(quit_button(desk, results), 0.5, "the click on 終了")


@scenario()
def race_and_close_results(desk):
    game, race = start(desk)
    results = race_to_results(desk, game, race)
    game.check_exit(desk.close(results), 0.5, "closing the results window")


@scenario()
def close_mid_race(desk):
    game, race = start(desk)
    time.sleep(2)
    closed = desk.close(race)
    desk.sound.check_audible(closed - 1, closed, "the second before the close")
    game.check_exit(closed, 0.5, "closing the race window")
    desk.sound.check_silent(closed + 0.1, closed + 1.1, "after the close")


@scenario()
def close_before_first_tick(desk):
    game = desk.game(args.program, good_music)
    race = game.wait_window("race window", interval=0)
    closed = desk.close(race)
    game.check_exit(closed, 0.5, "closing the race window at once")


@scenario(audio=False)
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
        check(select.select([server], [], [], 5)[0], "the game never called on the audio server")
        time.sleep(0.5)
        game.check_exit(desk.close(race), 0.5, "closing the race window")


@scenario()
def two_copies(desk):
    games = [desk.game(args.program, good_music) for _ in range(2)]
    races = [game.wait_window("race window of each copy") for game in games]
    check(all(race.title == TITLE for race in races), f"race windows {races}")
    results = [race_to_results(desk, game, race, sound=False) for game, race in zip(games, races)]
    for game, window in zip(games, results):
        game.check_exit(desk.close(window), 0.5, "closing the results window")


@scenario(by_default=False)
def leak_check(desk):
    # Meant for the sanitizer build: a leak, like any other report, is printed at the exit and
    # changes its status, which the exit check catches.
    game, race = start(desk)
    check(game.sanitized(), "the program carries no address sanitizer, so nothing would see a leak")
    results = race_to_results(desk, game, race)
    game.check_exit(quit_button(desk, results), 0.5, "the click on 終了")


@scenario()
def scaled_screenshots(desk):
    for scale in (1, 1.5, 2):
        game, race = start(desk, scale=scale)
        view = desk.grab(desk.client(race))
        if scale == int(scale):
            check_layout(view, scale)
            check_cars(view, scale)
        else:  # a one-pixel line has no whole number of screen pixels here: only the car's colours
            check_unblended(view, RED, px(1200), PLAYER_TOP, scale)
        game.check_exit(desk.close(race), 0.5, f"closing the race window at {scale}×")


@scenario(desktop=False)
def close_at_random_moments(_):
    seed = draw_seed()
    rng = random.Random(seed)
    moments = [rng.uniform(0, 3) for _ in range(CLOSES)]
    say(f"seed {seed}; moments after the window came: " + " ".join(f"{m:.3f}" for m in moments))
    on_desktops([lambda desk, run=run, moment=moment: close_at(desk, run, moment)
                 for run, moment in enumerate(moments, 1)], CLOSE_DESKTOPS)


@scenario()
def key_storm(desk):
    quiet = fall_pace(desk)
    seed = draw_seed()
    text = "".join(chr(c) for c in random.Random(seed).choices(range(32, 127), k=2000))
    say(f"seed {seed}; without typing the blue car's first fall gives {quiet:.3f} ticks a second")
    storm = stormed_race(desk, text)
    say(f"with 2000 characters typed meanwhile, {storm:.3f} ticks a second ({storm / quiet - 1:+.2%})")
    for pace, what in ((quiet, "without typing"), (storm, "during the key storm")):
        check(abs(pace / TICKS_A_SECOND - 1) <= 0.01, f"{pace:.2f} ticks a second {what}, not {TICKS_A_SECOND} ± 1 %")


@scenario(desktop=False)
def bad_music_files(_):
    # The real file costs its synthesis; a bad one that costs more has something left running.
    costs = {}
    cases = [("the real f1.mid", good_music, None)] + [(name, *case) for name, case in BAD_MUSIC.items()]
    on_desktops([lambda desk, case=case: costs.update({case[0]: measured_race(desk, *case)}) for case in cases],
                MUSIC_DESKTOPS)
    good = costs.pop("the real f1.mid")
    for name, cost in costs.items():
        say(f"f1.mid {name}: {cost:.4f} s of processor a second of race, {cost / good:.2f} × the real file's "
            f"{good:.4f}")
    dear = {name: f"{cost / good:.2f} ×" for name, cost in costs.items() if cost > 1.1 * good}
    check(not dear, f"races that cost more processor time than with the real f1.mid: {dear}")


def main():
    global args, RED, BLUE, BLUE_BODY, BLUE_NOSE
    parser = argparse.ArgumentParser(description="The game's end-to-end scenarios, each on a desktop of its own.")
    parser.add_argument("--program", required=True, help="the built vork-race")
    parser.add_argument("--music", required=True, help="the game's f1.mid")
    parser.add_argument("--pictures", required=True, help="the folder of the car pictures")
    parser.add_argument("--artifacts", help="where a failing scenario leaves its last screenshot")
    parser.add_argument("--seed", type=int, help="for the scenarios that draw at random (default: a fresh one, logged)")
    parser.add_argument("scenarios", nargs="*", metavar="scenario",
                        help="which to run (default all but leak-check): " + ", ".join(SCENARIOS))
    args = parser.parse_args()
    for name in args.scenarios:
        if name not in SCENARIOS:
            parser.error(f"no scenario {name}")
    RED, BLUE = (Sprite(os.path.join(args.pictures, name)) for name in ("image1.bmp", "image2.bmp"))
    BLUE_BODY = body_colour(BLUE)
    BLUE_NOSE = next((x, y) for y, row in enumerate(BLUE.rows) for x, pixel in enumerate(row) if pixel == BLUE_BODY)
    # A timeout's SIGTERM unwinds like a failure, so that every server is stopped.
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(sig, lambda number, _: sys.exit(128 + number))
    failed = []
    for name in args.scenarios or [name for name, (*_, by_default) in SCENARIOS.items() if by_default]:
        run, audio, desktop, _ = SCENARIOS[name]
        began = time.monotonic()
        with Desktop(audio=audio) if desktop else contextlib.nullcontext() as desk:
            try:
                run(desk)
                print(f"PASS {name} ({time.monotonic() - began:.1f} s)", flush=True)
            except Failure as failure:
                failed.append(name)
                print(f"FAIL {name}: {failure}", flush=True)
                traceback.print_exc(limit=-3)
                if args.artifacts and desk:
                    os.makedirs(args.artifacts, exist_ok=True)
                    desk.shoot().save(os.path.join(args.artifacts, name + ".ppm"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
