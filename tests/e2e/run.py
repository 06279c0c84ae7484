#!/usr/bin/env python3
# The end-to-end scenarios: the built game played and watched from outside, each on a desktop of its own.
import argparse
import os
import random
import shutil
import signal
import sys
import time
import traceback

sys.dont_write_bytecode = True  # nothing of the run is left in the source tree
from harness import TITLE, SCREEN, Desktop, Failure, Sprite, check, wait_until

RACE_CLIENT, RESULTS_CLIENT = (242, 217), (128, 213)
CYAN, GREY, BLACK, YELLOW = (128, 255, 255), (192, 192, 192), (0, 0, 0), (255, 255, 0)
PLAYER_TOP, QUIT_BUTTON = 184, (24, 152, 81, 25)
SCORE_BOX, DAMAGE_BOX = (184, 64, 49, 25), (184, 128, 49, 25)
SCENARIOS = {}
args = None


def scenario(audio=True):
    def register(run):
        SCENARIOS[run.__name__.replace("_", "-")] = (run, audio)
        return run
    return register


def px(twips):
    return round(twips / 15)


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


def start(desk, music=good_music):
    """Starts the game and returns it with its race window, checked for title and size."""
    game = desk.game(args.program, music)
    race = game.wait_window("race window")
    check(race.title == TITLE, f"race window titled {race.title!r}")
    size = desk.client(race)[2:]
    check(size == RACE_CLIENT, f"race window's client area is {size}")
    # Mapped is not yet painted: wait for the background in two corners.
    wait_until("race window painted", lambda: (lambda view: view.pixel(0, 0) == view.pixel(241, 216) == CYAN)(
        desk.shoot(race)), 5, 0.02)
    return game, race


def red_car_x(desk, race):
    found = desk.shoot(race).find(RED, range(RACE_CLIENT[0] - RED.width + 1), [PLAYER_TOP])
    check(len(found) == 1, f"the red car is not drawn once in its row, found at {found}")
    return found[0][0]


def steer(desk, race, twips, text="", keys=()):
    """Types into the race window (or presses keys); the red car must then stand at that Left."""
    desk.type(race, text) if text else desk.keys(race, *keys)
    time.sleep(0.2)  # let the characters arrive, so that a car that should stay is not seen too early
    seen = []
    try:
        wait_until("car in place", lambda: seen.append(red_car_x(desk, race)) or seen[-1] == px(twips), 1, 0.05)
    except Failure:
        raise Failure(f"after {text or keys!r} the red car stands at x={seen[-1]}, "
                      f"not {px(twips)} (Left {twips})") from None


def race_to_results(desk, game, race, sound=True):
    """Leaves the race to itself until it ends; returns the results window, checked, and with
    sound=True the music heard up to the end and not after it."""
    results = game.wait_window("results window in place of the race window", lambda w: w.id != race.id, 40)
    ended = time.monotonic()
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


def check_layout(view):
    """Cyan margins, the grey road with its black outline, and two yellow-on-black read-outs."""
    for x, y, colour in [(0, 0, CYAN), (7, 100, CYAN), (8, 100, BLACK), (9, 100, GREY), (60, 30, GREY),
                         (167, 150, GREY), (168, 100, BLACK), (169, 100, CYAN), (241, 216, CYAN), (200, 200, CYAN)]:
        check(view.pixel(x, y) == colour, f"pixel ({x}, {y}) is {view.pixel(x, y)}, not {colour}")
    for left, top, width, height in (SCORE_BOX, DAMAGE_BOX):
        inside = [view.pixel(x, y) for x in range(left + 2, left + width - 2)
                  for y in range(top + 2, top + height - 2)]
        check(inside.count(BLACK) > len(inside) // 2 and YELLOW in inside,
              f"read-out at ({left}, {top}) is not yellow on black")


def blue_car_y(desk, race, since):
    """Where the blue car stands in its start column x=136, and when that was seen."""
    view = desk.shoot(race)
    seen = time.monotonic()
    found = view.find(BLUE, [136], range(PLAYER_TOP))
    check(len(found) == 1, lambda: f"{seen - since:.2f} s after the window appeared the blue car is not falling "
          f"in its start column x=136 but at {view.find(BLUE, range(219), range(PLAYER_TOP))}")
    return found[0][1], seen


def check_centred(desk, window):
    x, y, width, height = desk.frame(window)
    off = (x + width / 2 - SCREEN[0] / 2, y + height / 2 - SCREEN[1] / 2)
    check(all(abs(o) <= 1 for o in off), f"the window's frame {(x, y, width, height)} is off centre by {off}")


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
    desk.sound.check_audible(mapped, mapped + 1, "the first second")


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


@scenario()
def no_music_file(desk):
    silent_race(desk, no_music)


@scenario()
def random_music_file(desk):
    silent_race(desk, random_music)


@scenario()
def fifo_music_file(desk):
    silent_race(desk, fifo_music)


@scenario(audio=False)
def no_audio_server(desk):
    silent_race(desk, good_music)


@scenario()
def two_copies(desk):
    games = [desk.game(args.program, good_music) for _ in range(2)]
    races = [game.wait_window("race window of each copy") for game in games]
    check(all(race.title == TITLE for race in races), f"race windows {races}")
    results = [race_to_results(desk, game, race, sound=False) for game, race in zip(games, races)]
    for game, window in zip(games, results):
        game.check_exit(desk.close(window), 0.5, "closing the results window")


def main():
    global args, RED, BLUE
    parser = argparse.ArgumentParser(description="The game's end-to-end scenarios, each on a desktop of its own.")
    parser.add_argument("--program", required=True, help="the built vork-race")
    parser.add_argument("--music", required=True, help="the game's f1.mid")
    parser.add_argument("--pictures", required=True, help="the folder of the car pictures")
    parser.add_argument("--artifacts", help="where a failing scenario leaves its last screenshot")
    parser.add_argument("scenarios", nargs="*", metavar="scenario",
                        help="which to run (default all): " + ", ".join(SCENARIOS))
    args = parser.parse_args()
    for name in args.scenarios:
        if name not in SCENARIOS:
            parser.error(f"no scenario {name}")
    RED, BLUE = (Sprite(os.path.join(args.pictures, name)) for name in ("image1.bmp", "image2.bmp"))
    # A timeout's SIGTERM unwinds like a failure, so that every server is stopped.
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(sig, lambda number, _: sys.exit(128 + number))
    failed = []
    for name in args.scenarios or SCENARIOS:
        run, audio = SCENARIOS[name]
        began = time.monotonic()
        with Desktop(audio=audio) as desk:
            try:
                run(desk)
                print(f"PASS {name} ({time.monotonic() - began:.1f} s)", flush=True)
            except Failure as failure:
                failed.append(name)
                print(f"FAIL {name}: {failure}", flush=True)
                traceback.print_exc(limit=-3)
                if args.artifacts:
                    os.makedirs(args.artifacts, exist_ok=True)
                    desk.shoot().save(os.path.join(args.artifacts, name + ".ppm"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
