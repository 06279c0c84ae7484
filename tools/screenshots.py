#!/usr/bin/env python3
# The README's pictures of the game, taken from the built program on a private desktop (the
# end-to-end tests' Xvfb and openbox): the race window under way, and the results window.
import argparse
import os
import shutil
import struct
import sys
import time
import zlib

sys.dont_write_bytecode = True  # nothing of the run is left in the source tree
root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "tests", "e2e"))
from checks import check, wait_until  # noqa: E402
from desktop import SCREEN, SLOW, Desktop  # noqa: E402

TITLE = "VORKレース"
RACE_CLIENT, RESULTS_CLIENT = (242, 217), (128, 213)
# Far enough into the race for the cars to have left their start places, well before its end.
RACE_MOMENT = 3


def png(view, path):
    """Writes a picture of the screen as an 8-bit RGB PNG."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    stride = 3 * view.width
    rows = b"".join(b"\0" + view.data[y * stride:(y + 1) * stride] for y in range(view.height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", view.width, view.height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def framed(desk, window):
    """The window with its title bar and frame, once two pictures a little apart agree (drawn)."""
    def steady():
        first = desk.grab(desk.frame(window))
        time.sleep(0.1)
        second = desk.grab(desk.frame(window))
        return first.data == second.data and second
    return wait_until(f"{window} drawn and still", steady, SLOW, 0.05)


def main():
    parser = argparse.ArgumentParser(description="Takes the README's pictures of the game from the built program.")
    parser.add_argument("--program", default=os.path.join(root, "build", "release", "ui", "qt", "vork-race"),
                        help="the built vork-race (default: the release tree's)")
    parser.add_argument("--out", default=os.path.join(root, "docs", "screenshots"),
                        help="where race.png and results.png go (default: docs/screenshots)")
    args = parser.parse_args()
    if not os.access(args.program, os.X_OK):
        parser.error(f"no program at {args.program}: build it first (cmake --preset release && "
                     f"cmake --build --preset release)")
    os.makedirs(args.out, exist_ok=True)
    music = os.path.join(root, "assets", "f1.mid")
    with Desktop(audio=False) as desk:
        game = desk.game(args.program, lambda path: shutil.copy(music, path))

        def sized(client):
            return lambda window, area: window.title == TITLE and tuple(area[2:]) == client
        race = game.wait_window("race window", sized(RACE_CLIENT))
        # The window manager moves it once more when it knows the frame: wait until it is centred.
        def centred():
            x, y, width, height = desk.frame(race)
            return abs(x + width / 2 - SCREEN[0] / 2) <= 1 and abs(y + height / 2 - SCREEN[1] / 2) <= 1
        wait_until("race window centred", centred, SLOW, 0.02)
        time.sleep(max(0.0, game.started + RACE_MOMENT - time.monotonic()))
        check(desk.screen.client(race.id), "the race was over before its picture")
        png(desk.grab(desk.frame(race)), os.path.join(args.out, "race.png"))
        results = game.wait_window("results window", sized(RESULTS_CLIENT), SLOW + 60)
        png(framed(desk, results), os.path.join(args.out, "results.png"))
        game.check_exit(desk.close(results), 3, "closing the results window")
    for name in ("race.png", "results.png"):
        print(os.path.join(args.out, name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
