#!/usr/bin/env python3
# The Windows program's end-to-end scenarios: the real vork-race.exe under Wine on a private X
# server and window manager, watched from outside as the Linux scenarios watch the Linux program;
# and its .zip package, unpacked and run.
import argparse
import collections
import contextlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing of the run is left in the source tree
from checks import Behind, Failure, about, check, wait_until  # noqa: E402
from desktop import SCREEN, SLOW, Desktop  # noqa: E402
from screen import Sprite  # noqa: E402
from tries import run_scenario  # noqa: E402
from wine import WINE, WineGame, server, unpack  # noqa: E402

TITLE = "VORKレース"
RACE_CLIENT, RESULTS_CLIENT = (242, 217), (128, 213)
CYAN, GREY, BLACK, YELLOW = (128, 255, 255), (192, 192, 192), (0, 0, 0), (255, 255, 0)
# Client-area rectangles in pixels: the race window's read-outs, the results window's score,
# rating and 終了.
SCORE_BOX, DAMAGE_BOX = (184, 64, 49, 25), (184, 128, 49, 25)
RESULT_SCORE, RATING, QUIT_BUTTON = (24, 48, 81, 33), (24, 96, 81, 25), (24, 152, 81, 25)
PLAYER_TOP, BLUE_COLUMN = 184, 136
# The blue car falls 50 twips a tick from Top 0 and is back at the top in its 69th tick.
FIRST_FALL = 69
# The program ends well within this of a close or a click, however busy the machine.
AT_ONCE = 3
TRIES = 2
SCENARIOS = {}
args = None


def px(twips):
    """Twips to pixels at 96 dots per inch, to the nearest pixel as the Win32 front end draws."""
    return int(twips / 15 + 0.5)


def scenario(run):
    SCENARIOS[run.__name__.replace("_", "-")] = run
    return run


def sized(client):
    return lambda window, area: window.title == TITLE and tuple(area[2:]) == client


def centred_corner(outer):
    """Where the program puts the outer corner: in twips, the screen less the window, rounded to
    a whole number (half to even), halved toward zero; then to the nearest pixel."""
    return tuple(px(round(15 * s - 15 * o) // 2) for s, o in zip(SCREEN, outer))


def check_centred(desk, window):
    """The frame's outer corner where the program puts it, within a pixel; the window manager may
    move the window once more when it knows the frame, so this waits for it to settle."""
    def corner():
        x, y, width, height = desk.frame(window)
        want = centred_corner((width, height))
        corner.last = f"the race window's frame {(x, y, width, height)} has its corner at ({x}, {y}), not at {want}"
        return abs(x - want[0]) <= 1 and abs(y - want[1]) <= 1
    try:
        wait_until("race window centred", corner, SLOW, 0.02)
    except Failure:
        raise Failure(corner.last) from None


def check_colours(view):
    """Cyan margins, the grey road with its black outline, the yellow-on-black read-outs."""
    for x, y, colour in [(0, 0, CYAN), (7, 100, CYAN), (8, 100, BLACK), (9, 100, GREY), (60, 30, GREY),
                         (167, 150, GREY), (168, 100, BLACK), (169, 100, CYAN), (241, 216, CYAN), (200, 200, CYAN),
                         (8, 0, BLACK), (100, 0, BLACK), (100, 1, GREY), (60, 216, GREY)]:
        got = view.pixel(x, y)
        check(got == colour, f"race window pixel ({x}, {y}) is {got}, not {colour}")
    for box in (SCORE_BOX, DAMAGE_BOX):
        check_readout(view, box, "race window read-out")


def check_readout(view, box, what):
    left, top, width, height = box
    inside = [view.pixel(x, y) for x in range(left + 2, left + width - 2) for y in range(top + 2, top + height - 2)]
    check(inside.count(BLACK) > len(inside) // 2 and YELLOW in inside,
          f"{what} at {box} is not yellow text on black")


def check_start_cars(view):
    """The red car at its start place and the blue car in its start column, at a place of its
    first fall, each pixel for pixel from its bitmap."""
    check(view.matches(RED, px(1200), PLAYER_TOP), "the red car is not drawn pixel for pixel at its start place")
    found = [y for y in range(PLAYER_TOP) if view.matches(BLUE, BLUE_COLUMN, y)]
    if len(found) == 1 and found[0] in {px(50 * tick) for tick in range(FIRST_FALL)}:
        return found[0]
    if not found and view.first(BLUE_BODY):
        raise Behind("the blue car had left its start column before the first picture")
    raise Failure(f"the blue car is drawn in its start column at y={found}, not once at a place of its first fall")


class Run:
    """The game's run on a desktop: its Wine server, the game, and its race window checked as it
    comes: title, client size, centred, painted."""

    def __init__(self, desk, wine_env, folder=None):
        self.desk = desk
        self.game = WineGame(desk, args.exe, wine_env, music=None if folder else args.music, folder=folder)
        race = self.game.wait_window("race window", lambda w, area: sized(RACE_CLIENT)(w, area)
                                     or sized(RESULTS_CLIENT)(w, area))
        area = desk.screen.client(race.id)
        if area and tuple(area[2:]) == RESULTS_CLIENT:
            raise Behind("the race was over before its window was seen")
        self.race = race

        def painted():  # mapped is not yet painted: the background in two corners
            view = desk.screen.grab_window(race.id, RACE_CLIENT)
            return view and view.pixel(0, 0) == view.pixel(RACE_CLIENT[0] - 1, RACE_CLIENT[1] - 1) == CYAN and view
        self.first_view = wait_until("race window painted", painted, SLOW, 0.002)

    def view(self):
        view = self.desk.screen.grab_window(self.race.id, RACE_CLIENT)
        check(view, f"the race window {self.race} has gone")
        return view

    def red_x(self):
        found = self.view().find(RED, range(RACE_CLIENT[0] - RED.width + 1), [PLAYER_TOP])
        return found[0][0] if len(found) == 1 else None

    def steer(self, text, twips):
        before = self.red_x()
        self.desk.type(self.race, text)
        seen = []
        try:
            wait_until(f"red car at Left {twips}", lambda: seen.append(self.red_x()) or seen[-1] == px(twips),
                       SLOW, 0.01)
        except Failure:
            raise Failure(f"after typing {text!r} the red car stands at x={seen[-1]} (it stood at {before}), "
                          f"not at {px(twips)} (Left {twips})") from None

    def results(self):
        """Leaves the race to itself to its end; returns the results window, checked."""
        def results_shown(window, area):
            return window.id != self.race.id and sized(RESULTS_CLIENT)(window, area)
        results = self.game.wait_window("results window", results_shown, SLOW + 60)
        check(self.desk.screen.client(self.race.id) is None, "the race window is still up beside the results")

        def rated():
            view = self.desk.screen.grab_window(results.id, RESULTS_CLIENT)
            try:
                check_readout(view, RESULT_SCORE, "the score")
                check_readout(view, RATING, "the rating")
                return True
            except Failure as failure:
                rated.last = failure
                return False
        try:
            wait_until("score and rating shown", rated, SLOW, 0.02)
        except Failure:
            raise rated.last from None
        return results

    def click_quit(self, results):
        x, y, _, _ = self.desk.client(results)
        left, top, width, height = QUIT_BUTTON
        return self.desk.click(x + left + width // 2, y + top + height // 2)


@contextlib.contextmanager
def running(desk, folder=None):
    with server(args.prefix, desk.env["DISPLAY"]) as wine_env:
        yield Run(desk, wine_env, folder)


@scenario
def start_steer_race_quit(desk):
    """The race window centred, sized and drawn; "4" and "6" steer; the race hands over to the
    results window with its score and rating; 終了 ends the program."""
    with running(desk) as run:
        check_centred(desk, run.race)
        check_colours(run.first_view)
        check_start_cars(run.first_view)
        run.steer("4", 1100)
        run.steer("66", 1300)
        results = run.results()
        check(run.game.running(), "the program ended with the race")
        run.game.check_exit(run.click_quit(results), AT_ONCE, "the click on 終了")


@scenario
def race_close_results(desk):
    """The results window's close box ends the program."""
    with running(desk) as run:
        results = run.results()
        run.game.check_exit(desk.close(results), AT_ONCE, "closing the results window")


@scenario
def close_mid_race(desk):
    """The race window's close box, once the race is under way, ends the program without results."""
    with running(desk) as run:
        start = check_start_cars(run.first_view)
        wait_until("the blue car falling", lambda: not run.view().matches(BLUE, BLUE_COLUMN, start), SLOW, 0.01)
        run.game.check_exit(desk.close(run.race), AT_ONCE, "closing the race window")


PACKAGE = "vork-race-1.00-windows-x64.zip"
INSTALLER = "vork-race-1.00-windows-x64.exe"
PACKAGED = {"vork-race.exe", "f1.mid", "readme.txt"}
# The DLLs a program may import that every Windows has: the system's own and the C runtime's.
WINDOWS_DLLS = re.compile(r"(kernel32|user32|gdi32|winmm|advapi32|shell32|ole32|comctl32|version|msvcrt|ucrtbase"
                          r"|api-ms-win-[a-z0-9-]+)\.dll", re.I)


@scenario
def package(desk):
    """cpack's .zip holds the program, its music and the readme; unpacked, the program runs from
    its folder and its close box ends it. Where cpack makes an installer too, it installs the
    same files silently, the program runs from where they went, and the uninstaller takes them."""
    with tempfile.TemporaryDirectory(prefix="vork-package-") as work:
        made = subprocess.run([args.cpack, "--config", args.cpack_config, "-B", work],
                              capture_output=True, text=True, timeout=SLOW)
        check(made.returncode == 0, f"cpack failed:\n{made.stdout}{made.stderr}")
        archive = os.path.join(work, PACKAGE)
        check(os.path.isfile(archive), f"cpack made no {PACKAGE}: {os.listdir(work)}")
        folder = unpack(archive, os.path.join(work, "unpacked"))
        check_packaged(folder, PACKAGED)
        check_imports(os.path.join(folder, "vork-race.exe"))
        with server(args.prefix, desk.env["DISPLAY"]) as wine_env:
            with about("the unpacked .zip"):
                run = Run(desk, wine_env, folder)
                run.game.check_exit(desk.close(run.race), AT_ONCE, "closing the race window")
            if "NSIS" in generators(args.cpack_config):
                installer = os.path.join(work, INSTALLER)
                check(os.path.isfile(installer), f"cpack made no {INSTALLER}: {os.listdir(work)}")
                with about("the installer"):
                    check_installer(desk, wine_env, installer)
                print("the installer installed, ran and uninstalled the program", flush=True)


def generators(cpack_config):
    """The package kinds the build tree's cpack makes (NSIS only where makensis was found)."""
    with open(cpack_config) as f:
        found = re.search(r'^set\(CPACK_GENERATOR "([^"]*)"\)', f.read(), re.M)
    check(found, f"{cpack_config} names no CPACK_GENERATOR")
    return found[1].split(";")


def check_packaged(folder, files):
    check(set(os.listdir(folder)) == files, f"{folder} holds {sorted(os.listdir(folder))}, not {sorted(files)}")
    with open(os.path.join(folder, "f1.mid"), "rb") as got, open(args.music, "rb") as want:
        check(got.read() == want.read(), "the packaged f1.mid is not the game's")


def check_installer(desk, wine_env, installer):
    target = f"vork-e2e-{os.getpid()}"
    folder = os.path.join(args.prefix, "drive_c", target)
    shutil.rmtree(folder, ignore_errors=True)
    env = {**desk.env, **wine_env}
    quiet = {"stdin": subprocess.DEVNULL, "capture_output": True, "text": True, "timeout": SLOW}
    try:
        installed = subprocess.run([WINE, installer, "/S", f"/D=C:\\{target}"], env=env, **quiet)
        check(installed.returncode == 0, f"the silent install ended with status {installed.returncode}")
        check_packaged(folder, PACKAGED | {"Uninstall.exe"})
        run = Run(desk, wine_env, folder)
        run.game.check_exit(desk.close(run.race), AT_ONCE, "closing the installed program's race window")
        # _?= keeps the uninstaller in place, so that it has finished when it returns.
        removed = subprocess.run([WINE, os.path.join(folder, "Uninstall.exe"), "/S", f"_?=C:\\{target}"],
                                 env=env, **quiet)
        check(removed.returncode == 0, f"the silent uninstall ended with status {removed.returncode}")
        left = set(os.listdir(folder)) & PACKAGED
        check(not left, f"the uninstaller left {sorted(left)}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def check_imports(exe):
    dump = subprocess.run([args.objdump, "-p", exe], capture_output=True, text=True, timeout=SLOW, check=True).stdout
    dlls = re.findall(r"DLL Name: (\S+)", dump)
    check(dlls, f"objdump found no imports in {exe}")
    foreign = [dll for dll in dlls if not WINDOWS_DLLS.fullmatch(dll)]
    check(not foreign, f"{os.path.basename(exe)} imports DLLs that Windows does not have: {foreign}")


def main():
    global args, RED, BLUE, BLUE_BODY
    parser = argparse.ArgumentParser(description="The Windows program's end-to-end scenarios under Wine.")
    parser.add_argument("--list", action="store_true", help="list the scenarios, one a line")
    parser.add_argument("--exe", help="the built vork-race.exe")
    parser.add_argument("--prefix", help="the Wine prefix to run it in (its own: each scenario runs its server)")
    parser.add_argument("--music", help="the game's f1.mid")
    parser.add_argument("--pictures", help="the folder of the car pictures")
    parser.add_argument("--cpack-config", help="the build tree's CPackConfig.cmake, for the package scenario")
    parser.add_argument("--cpack", default="cpack")
    parser.add_argument("--objdump", default="x86_64-w64-mingw32-objdump")
    parser.add_argument("--artifacts", help="where a failing scenario leaves its last screenshot")
    parser.add_argument("scenarios", nargs="*", metavar="scenario", help="which to run: " + ", ".join(SCENARIOS))
    args = parser.parse_args()
    if args.list:
        print("\n".join(SCENARIOS))
        return 0
    if not (args.exe and args.prefix and args.music and args.pictures):
        parser.error("--exe, --prefix, --music and --pictures are needed to run scenarios")
    for name in args.scenarios:
        if name not in SCENARIOS or (name == "package" and not args.cpack_config):
            parser.error(f"no scenario {name}, or no --cpack-config for it")
    RED, BLUE = (Sprite(os.path.join(args.pictures, name)) for name in ("image1.bmp", "image2.bmp"))
    BLUE_BODY = collections.Counter(pixel for row in BLUE.rows for pixel in row).most_common(1)[0][0]
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):  # a timeout unwinds: every server stops
        signal.signal(sig, lambda number, _: sys.exit(128 + number))
    failed = [name for name in args.scenarios or SCENARIOS
              if not run_scenario(name, SCENARIOS[name], lambda: Desktop(audio=False), TRIES, args.artifacts)]
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
