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
import time

sys.dont_write_bytecode = True  # nothing of the run is left in the source tree
from checks import Behind, Failure, about, check, wait_until  # noqa: E402
from desktop import SCREEN, SLOW, Desktop  # noqa: E402
from screen import Sprite  # noqa: E402
from tries import run_scenario  # noqa: E402
from wine import WINE, WineGame, server, unpack  # noqa: E402
import design_check  # noqa: E402
from twips import px  # noqa: E402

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
# The longest the race may stand between two of its ticks, 64 a second, inside a modal loop or out
# of it: sixteen ticks' time, which a busy machine keeps well within.
MODAL_GAP = 16 / 64
# The program ends well within this of a close or a click, however busy the machine.
AT_ONCE = 3
TRIES = 2
SCENARIOS = {}
# The options a scenario needs beyond the program, its prefix, its music and its pictures.
NEEDS = {"package": ("cpack_config",), "installer-pages": ("cpack_config",), "front-end": ("win32_tests", "plain_prefix"),
         "modal-loops": ("probed_exe",), "run-time-error": ("probed_exe",), "results-in-front": ("take_focus",)}
args = None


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

    def __init__(self, desk, wine_env, folder=None, exe=None):
        self.desk = desk
        self.game = WineGame(desk, exe or args.exe, wine_env, music=None if folder else args.music, folder=folder)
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
        design_check.check_window(run.first_view, DESIGN, "Form1", PICTURES, moving=("Image2",))
        run.steer("4", 1100)
        run.steer("66", 1300)
        results = run.results()
        design_check.check_window(desk.shoot(results), DESIGN, "Form2", PICTURES)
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


@scenario
def front_end(desk):
    """The front end's own tests on this desktop (every text drawn with glyphs at 96, 144 and 192
    dots per inch; the read-outs after a collision; the race window as it stands after the cars
    move, against a new paint of it), in the test prefix, where IPAPGothic stands in for the
    design's face, and in a plain prefix, where nothing does."""
    for prefix, what in ((args.prefix, "the test prefix"), (args.plain_prefix, "a plain prefix")):
        with about(f"win32-tests in {what}"), server(prefix, desk.env["DISPLAY"]) as wine_env:
            report = os.path.join(desk.dir, "win32-tests.xml")
            done = subprocess.run([WINE, args.win32_tests, f"--gtest_output=xml:Z:{report.replace('/', chr(92))}"],
                                  env={**desk.env, **wine_env}, stdin=subprocess.DEVNULL, capture_output=True,
                                  text=True, timeout=SLOW)
            check(done.returncode == 0, f"they failed (status {done.returncode}):\n{done.stdout[-4000:]}")
            with open(report, encoding="utf-8") as f:
                faces = dict(re.findall(r'<property name="([a-zA-Z0-9_]+_face)" value="([^"]*)"', f.read()))
            print(f"faces in {what}: {faces}", flush=True)


def windows_path(path):
    """A Linux path as the Windows program names it (Wine's drive Z: is the root)."""
    return "Z:" + path.replace("/", "\\")


class Probe:
    """What the probed program wrote at its end: each tick's start and length in milliseconds, the
    message loop's wake-ups since the tick before, the counters after it; when the modal loops'
    timer started and stopped; the exit status."""

    def __init__(self, path):
        self.ticks, self.modal, self.status = [], [], None
        check(os.path.isfile(path), "the probed program wrote no probe file")
        with open(path) as f:
            for line in f:
                kind, *fields = line.split()
                if kind == "tick":
                    self.ticks.append((float(fields[0]) / 1000, float(fields[1]), int(fields[2])))
                elif kind == "modal":
                    self.modal.append((float(fields[0]) / 1000, fields[1] == "1"))
                elif kind == "end":
                    self.status = int(fields[1])

    def modal_spans(self):
        """Each time the modal loops' timer ran: (from, to) in seconds."""
        spans, began = [], None
        for at, running in self.modal:
            if running and began is None:
                began = at
            elif not running and began is not None:
                spans.append((began, at))
                began = None
        return spans


@scenario
def modal_loops(desk):
    """On a Wine desktop of its own (where Wine draws the frames and runs the desktop's modal
    loops, as Windows does): menu mode from a tap of Alt and from F10, the window menu, and a
    drag of the window by its caption, each held 2 s. The race goes on at its pace inside all of
    them, on the same schedule (no two ticks more than a quarter of a second apart; coarse bounds on
    the count: a frozen race ticks not at all), and drops back to the waitable timer after; outside
    them the
    message loop wakes about once a tick, however fast the machine (a timer armed in the past
    wakes it thousands of times a tick). The red car stands off the road, so that the race never
    ends by itself; the window menu's Close ends it."""
    probe = os.path.join(desk.dir, "probe.txt")
    name = f"vork-e2e-{os.getpid()}"
    with server(args.prefix, desk.env["DISPLAY"]) as wine_env:
        env = {**desk.env, **wine_env, "VORK_PROBE_FILE": windows_path(probe), "VORK_PROBE_PLACES": "Image1.Left=-3000"}
        folder = tempfile.mkdtemp(prefix="game-", dir=desk.dir)
        shutil.copy(args.music, os.path.join(folder, "f1.mid"))
        desk.spawn([WINE, "explorer", f"/desktop={name},640x480", os.path.abspath(args.probed_exe)], log="explorer",
                   env=env, cwd=folder)
        screen = wait_until("Wine's desktop window", lambda: next(
            (w for w in desk.windows() if w.title == f"{name} - Wine desktop"), None), SLOW, 0.05)
        wait_until("the race window drawn on Wine's desktop", lambda: (view := desk.shoot(screen))
                   and CYAN in {view.pixel(x, y) for x in range(0, 640, 8) for y in range(0, 480, 8)}, SLOW, 0.05)
        wait_until("the race under way", lambda: os.path.isfile(probe) and len(Probe(probe).ticks) >= 128, SLOW, 0.05)
        desk.focus(screen)
        for opening, closing in ((["alt"], ["Escape"]), (["F10"], ["Escape"]),
                                 (["alt", "Down"], ["Escape", "Escape"])):
            desk.run("xdotool", "key", "--delay", "100", *opening)
            time.sleep(2)
            desk.run("xdotool", "key", "--delay", "300", *closing)
            time.sleep(0.5)
        # And the move loop: the race window's caption held down, the window dragged a little.
        view = desk.shoot(screen)
        cyan = [(x, y) for y in range(0, 480, 2) for x in range(0, 640, 2) if view.pixel(x, y) == CYAN]
        check(cyan, "the race window is not on Wine's desktop")
        caption = (min(x for x, _ in cyan) + 60, min(y for _, y in cyan) - 8)
        x, y, _, _ = desk.client(screen)
        desk.run("xdotool", "mousemove", "--sync", str(x + caption[0]), str(y + caption[1]), "mousedown", "1")
        time.sleep(0.3)
        desk.run("xdotool", "mousemove", "--sync", str(x + caption[0] + 20), str(y + caption[1] + 10))
        time.sleep(1.7)
        desk.run("xdotool", "mouseup", "1")
        time.sleep(0.5)
        closed = time.monotonic()
        desk.run("xdotool", "key", "--delay", "300", "alt", "Down", "c")  # the window menu's Close
        wait_until("the program's end, after the window menu's Close", lambda: Probe(probe).status is not None,
                   AT_ONCE + 2, 0.05)
        print(f"ended {time.monotonic() - closed:.2f} s after the window menu's Close was chosen", flush=True)
    result = Probe(probe)
    check(result.status == 0, f"exit status {result.status} after the window menu's Close")
    starts = [at for at, _, _ in result.ticks]
    gap, after = max((b - a, a) for a, b in zip(starts, starts[1:]))
    print(f"{len(starts)} ticks, the longest gap between two {gap * 1000:.1f} ms", flush=True)
    check(gap < MODAL_GAP, f"the race stood still for {gap:.2f} s, {after - starts[0]:.2f} s after its first tick")
    spans = [(begin, end) for begin, end in result.modal_spans() if end - begin > 1.5]
    check(len(spans) >= 4, f"the modal loops' timer ran {result.modal_spans()}: not four times for 2 s, "
                           "as menu mode from Alt and from F10, the window menu and the move were held")
    for begin, end in spans:
        inside = [at for at, _, _ in result.ticks if begin + 0.1 <= at <= end - 0.1]
        seconds = end - begin - 0.2
        gaps = [b - a for a, b in zip(inside, inside[1:])]
        print(f"in a modal loop held {end - begin:.2f} s: {len(inside)} ticks in {seconds:.2f} s, "
              f"{len(inside) / seconds:.1f} a second, the longest gap {max(gaps) * 1000:.1f} ms", flush=True)
        check(len(inside) >= 16 * seconds and len(inside) <= 64 * seconds + 6,
              f"{len(inside)} ticks in {seconds:.2f} s of a modal loop: not the race's pace of 64 a second")
    outside = [wakes for at, _, wakes in result.ticks[8:]
               if not any(begin - 0.1 <= at <= end + 0.5 for begin, end in result.modal_spans())]
    check(len(outside) > 64, f"only {len(outside)} ticks outside the modal loops")
    per_tick = sum(outside) / len(outside)
    print(f"outside them: {len(outside)} ticks, the message loop woke {per_tick:.2f} times a tick", flush=True)
    check(per_tick <= 3, f"the message loop woke {per_tick:.1f} times a tick outside the modal loops")


@scenario
def run_time_error(desk):
    """A run-time error (the damage's overflow in the first tick: the probed build starts the race
    with the largest damage its field holds and the blue car over the red one) shows its message
    box; once it is dismissed the program ends with status 1."""
    probe = os.path.join(desk.dir, "probe.txt")
    with server(args.prefix, desk.env["DISPLAY"]) as wine_env:
        run = Run(desk, {**wine_env, "VORK_PROBE_FILE": windows_path(probe), "VORK_PROBE_DAMAGE": "2147483647",
                                 "VORK_PROBE_PLACES": "Image2.Left=1200,Image2.Top=2400"},
                  exe=args.probed_exe)
        box = run.game.wait_window("the error's message box", lambda w, area: w.title == TITLE and w.id != run.race.id
                                   and tuple(area[2:]) not in (RACE_CLIENT, RESULTS_CLIENT), SLOW + 60)
        desk.keys(box, "Return")
        dismissed = time.monotonic()
        if not run.game.wait(AT_ONCE):
            raise Failure(f"the program did not end within {AT_ONCE} s of the error box's dismissal")
        status = run.game.process.popen.returncode
        check(status == 1, f"exit status {status} after a run-time error, not 1")
        print(f"ended with status 1 {time.monotonic() - dismissed:.2f} s after the box was dismissed", flush=True)
    check(Probe(probe).status == 1, "the message loop did not end with status 1")


@scenario
def results_in_front(desk):
    """With another program's window on the desktop that takes the activation the moment the race window goes
    (take-focus.exe, as a desktop may pass it on), the hand-over leaves the results window the active one with 終了
    focused: a Space typed to whatever has the focus presses 終了."""
    with server(args.prefix, desk.env["DISPLAY"]) as wine_env:
        desk.spawn([WINE, os.path.abspath(args.take_focus)], env={**desk.env, **wine_env},
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until("another program's window", lambda: any(w.title == "take-focus" for w in desk.windows()), SLOW, 0.05)
        run = Run(desk, wine_env)
        results = run.results()
        wait_until("the results window active", lambda: desk.run("xdotool", "getactivewindow").strip()
                   == str(results.id), AT_ONCE, 0.02)
        pressed = time.monotonic()
        desk.run("xdotool", "key", "space")
        run.game.check_exit(pressed, AT_ONCE, "a Space typed to the window with the focus")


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
        check_header_and_resources(os.path.join(folder, "vork-race.exe"))
        check_readme(os.path.join(folder, "readme.txt"))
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


@scenario
def installer_pages(desk):
    """The installer clicked through on a Japanese system (a ja_JP locale of our own): every page
    captioned "VORKレース セットアップ", the Start menu's entry "VORKレース", the game started
    from the last page in its folder; on an English one the caption is "VORKレース Setup". Each
    page is kept as a picture where --artifacts is given."""
    if "NSIS" not in generators(args.cpack_config):
        print("no makensis: no installer to click through", flush=True)
        return
    locales = os.path.join(desk.dir, "locales")
    os.makedirs(locales)
    made = subprocess.run(["localedef", "-i", "ja_JP", "-f", "UTF-8", os.path.join(locales, "ja_JP.UTF-8")],
                          capture_output=True, text=True, timeout=SLOW)
    check(made.returncode == 0, f"localedef could not make ja_JP.UTF-8 (the locales package):\n{made.stderr}")
    japanese = {"LOCPATH": locales, "LANG": "ja_JP.UTF-8", "LC_ALL": "ja_JP.UTF-8"}
    target = f"vork-e2e-gui-{os.getpid()}"
    folder = os.path.join(args.prefix, "drive_c", target)
    shutil.rmtree(folder, ignore_errors=True)
    with tempfile.TemporaryDirectory(prefix="vork-package-") as work, \
            server(args.prefix, desk.env["DISPLAY"]) as wine_env:
        made = subprocess.run([args.cpack, "--config", args.cpack_config, "-G", "NSIS", "-B", work],
                              capture_output=True, text=True, timeout=SLOW)
        check(made.returncode == 0, f"cpack failed:\n{made.stdout}{made.stderr}")
        installer = os.path.join(work, INSTALLER)
        try:
            english = desk.spawn([WINE, installer], env={**desk.env, **wine_env})
            wait_until("the English installer's first page", lambda: any(
                w.title == f"{TITLE} Setup" for w in desk.windows()), SLOW, 0.05)
            english.stop()
            wait_until("the English installer gone", lambda: not desk.windows(), SLOW, 0.05)

            setup = desk.spawn([WINE, installer, f"/D=C:\\{target}"], env={**desk.env, **wine_env, **japanese})
            caption = f"{TITLE} セットアップ"
            # Welcome, licence, folder, then the finish page once the files are in: each seen as
            # a new picture of the installer's window that holds still, under the same caption.
            before = None
            for page in ("welcome", "licence", "folder", "finish"):
                shown = wait_until(f"the installer's {page} page",
                                   lambda: next((w for w in desk.windows() if w.title.strip() == caption), None),
                                   SLOW, 0.05)

                def settled():
                    first = desk.screen.grab(desk.client(shown))
                    time.sleep(0.2)
                    second = desk.screen.grab(desk.client(shown))
                    return first.data == second.data and first.data != before and second
                view = wait_until(f"the installer's {page} page drawn", settled, SLOW, 0.05)
                before = view.data
                if page == "finish":
                    check(os.path.isfile(os.path.join(folder, "Uninstall.exe")), "the finish page before the files")
                if args.artifacts:
                    os.makedirs(args.artifacts, exist_ok=True)
                    view.save(os.path.join(args.artifacts, f"installer-{page}.ppm"))
                desk.keys(shown, "Return")
            # The last page's Return started the game, from its folder.
            race = wait_until("the installed game's race window", lambda: next(
                (w for w in desk.windows() if w.title == TITLE and (a := desk.screen.client(w.id))
                 and tuple(a[2:]) == RACE_CLIENT), None), SLOW, 0.05)
            check(os.path.isfile(os.path.join(args.prefix, "drive_c", START_MENU_ENTRY)),
                  f"no Start menu entry {START_MENU_ENTRY}")
            desk.close(race)
            wait_until("the game's end", lambda: not any(w.title == TITLE for w in desk.windows()), SLOW, 0.05)
            setup.stop()
            removed = subprocess.run([WINE, os.path.join(folder, "Uninstall.exe"), "/S", f"_?=C:\\{target}"],
                                     env={**desk.env, **wine_env}, stdin=subprocess.DEVNULL, capture_output=True,
                                     timeout=SLOW)
            check(removed.returncode == 0, f"the silent uninstall ended with status {removed.returncode}")
            wait_until("the install folder taken away", lambda: not os.path.exists(folder), SLOW, 0.1)
        finally:
            shutil.rmtree(folder, ignore_errors=True)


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


GAME_KEY = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\net.vork.VorkRace"
START_MENU_ENTRY = os.path.join("ProgramData", "Microsoft", "Windows", "Start Menu", "Programs", TITLE + ".lnk")


def check_installer(desk, wine_env, installer):
    target = f"vork-e2e-{os.getpid()}"
    folder = os.path.join(args.prefix, "drive_c", target)
    shutil.rmtree(folder, ignore_errors=True)
    env = {**desk.env, **wine_env}
    quiet = {"stdin": subprocess.DEVNULL, "capture_output": True, "text": True, "timeout": SLOW}
    try:
        before = prefix_listing(env)
        installed = subprocess.run([WINE, installer, "/S", f"/D=C:\\{target}"], env=env, **quiet)
        check(installed.returncode == 0, f"the silent install ended with status {installed.returncode}")
        check_packaged(folder, PACKAGED | {"Uninstall.exe"})
        check(os.path.isfile(os.path.join(args.prefix, "drive_c", START_MENU_ENTRY)),
              f"no Start menu entry {START_MENU_ENTRY}")
        entry = registry_values(env, GAME_KEY)
        check(entry.get("DisplayName") == TITLE and entry.get("DisplayVersion") == "1.00",
              f"the Apps list's entry names {entry.get('DisplayName')!r} {entry.get('DisplayVersion')!r}, "
              f"not {TITLE!r} 1.00")
        check(entry.get("QuietUninstallString") == f'"C:\\{target}\\Uninstall.exe" /S _?=C:\\{target}',
              f"the quiet uninstall runs {entry.get('QuietUninstallString')!r}")
        run = Run(desk, wine_env, folder)
        run.game.check_exit(desk.close(run.race), AT_ONCE, "closing the installed program's race window")
        # As the Apps list runs it: in place (_?=), so that it has done all but its own file when
        # it returns; a hidden command shell takes that and the folder once it has ended.
        removed = subprocess.run([WINE, os.path.join(folder, "Uninstall.exe"), "/S", f"_?=C:\\{target}"],
                                 env=env, **quiet)
        check(removed.returncode == 0, f"the silent uninstall ended with status {removed.returncode}")
        left = set(os.listdir(folder)) & PACKAGED if os.path.isdir(folder) else set()
        check(not left, f"the uninstaller left {sorted(left)}")
        wait_until("install folder taken away with the uninstaller", lambda: not os.path.exists(folder), SLOW, 0.1)
        after = prefix_listing(env)
        for what in before:
            new = sorted(after[what] - before[what])
            check(not new, f"left behind after the uninstall, {what}: {new}")
        print(f"before the install and after the uninstall alike: {len(before['files'])} files and folders, "
              f"{len(before['registry keys'])} registry keys, {len(before['pending renames'])} renames for the "
              f"next boot", flush=True)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def registry_export(env, key):
    """The key and everything under it as reg.exe exports it (UTF-16), as text; empty if missing."""
    with tempfile.TemporaryDirectory(prefix="vork-reg-") as work:
        path = os.path.join(work, "key.reg")
        subprocess.run([WINE, "reg", "export", key, "Z:" + path.replace("/", "\\"), "/y"], env=env,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=SLOW)
        if not os.path.isfile(path):
            return ""
        with open(path, "rb") as f:
            return f.read().decode("utf-16").replace("\r\n", "\n")


def registry_values(env, key):
    """The string values of one key."""
    text = registry_export(env, key)
    return {name: value.replace("\\\\", "\\").replace('\\"', '"')
            for name, value in re.findall(r'^"([^"]+)"="((?:[^"\\]|\\.)*)"', text, re.M)}


# Wine's own keys, which its display driver and services write as they start.
WINE_OWN = re.compile(r"^\[HKEY_CURRENT_USER\\Software\\Wine\\Temporary System Parameters", re.I)


def prefix_listing(env):
    """What an install may leave: the files and folders of drive C: but for Windows' own (its temp
    folder is looked at too), the keys of both Software trees, and the renames waiting for the next boot."""
    drive = os.path.join(args.prefix, "drive_c")
    windows = os.path.join(drive, "windows")
    files = set()
    for top, dirs, names in os.walk(drive):
        if top == windows:
            dirs[:] = [d for d in dirs if d.lower() == "temp"]
            names = []
        files.update(os.path.relpath(os.path.join(top, name), drive) for name in dirs + names)
    keys = set()
    for root in (r"HKEY_LOCAL_MACHINE\Software", r"HKEY_CURRENT_USER\Software"):
        keys.update(line for line in re.findall(r"^\[.*\]$", registry_export(env, root), re.M)
                    if not WINE_OWN.match(line))
    session = registry_export(env, r"HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Session Manager")
    pending = re.search(r'^"PendingFileRenameOperations"=hex\(7\):([0-9a-f,\\\s]*)', session, re.M)
    renames = set()
    if pending:
        raw = bytes(int(b, 16) for b in re.findall(r"[0-9a-f]{2}", pending[1]))
        renames = set(filter(None, raw.decode("utf-16").split("\0")))
    check(keys, "the registry listing came back empty")
    return {"files": files, "registry keys": keys, "pending renames": renames}


def check_imports(exe):
    dump = subprocess.run([args.objdump, "-p", exe], capture_output=True, text=True, timeout=SLOW, check=True).stdout
    dlls = re.findall(r"DLL Name: (\S+)", dump)
    check(dlls, f"objdump found no imports in {exe}")
    foreign = [dll for dll in dlls if not WINDOWS_DLLS.fullmatch(dll)]
    check(not foreign, f"{os.path.basename(exe)} imports DLLs that Windows does not have: {foreign}")


def check_header_and_resources(exe):
    """The PE header asks for the Windows the imports need (10), and every resource is Japanese."""
    dump = subprocess.run([args.objdump, "-p", exe], capture_output=True, text=True, timeout=SLOW, check=True).stdout
    version = tuple(int(re.search(rf"{part}SubsystemVersion\s+(\d+)", dump)[1]) for part in ("Major", "Minor"))
    check(version == (10, 0), f"{os.path.basename(exe)} says subsystem version {version}, not (10, 0)")
    windres = re.sub(r"objdump$", "windres", args.objdump)
    rc = subprocess.run([windres, "-i", exe, "-J", "coff", "-O", "rc"], capture_output=True, text=True,
                        timeout=SLOW, check=True).stdout
    languages = set(re.findall(r"^LANGUAGE (\d+), (\d+)", rc, re.M))
    check(languages == {("17", "1")}, f"the resources are filed under languages {languages}, not Japanese (17, 1) only")


def check_readme(path):
    """Notepad of every Windows 10 reads it: a UTF-8 byte order mark and CRLF line ends."""
    with open(path, "rb") as f:
        text = f.read()
    check(text.startswith(b"\xef\xbb\xbf"), "readme.txt does not start with the UTF-8 byte order mark")
    check(text.count(b"\n") > 1 and text.count(b"\n") == text.count(b"\r\n"), "readme.txt has lines not ending in CRLF")


def main():
    global args, RED, BLUE, BLUE_BODY, DESIGN, PICTURES
    parser = argparse.ArgumentParser(description="The Windows program's end-to-end scenarios under Wine.")
    parser.add_argument("--list", action="store_true", help="list the scenarios, one a line")
    parser.add_argument("--exe", help="the built vork-race.exe")
    parser.add_argument("--prefix", help="the Wine prefix to run it in (its own: each scenario runs its server)")
    parser.add_argument("--music", help="the game's f1.mid")
    parser.add_argument("--pictures", help="the folder of the car pictures")
    parser.add_argument("--design", help="the windows' design as JSON (design-dump)")
    parser.add_argument("--cpack-config", help="the build tree's CPackConfig.cmake, for the package scenario")
    parser.add_argument("--cpack", default="cpack")
    parser.add_argument("--objdump", default="x86_64-w64-mingw32-objdump")
    parser.add_argument("--probed-exe", help="the program built with the scenarios' probe (vork-race-probed.exe)")
    parser.add_argument("--win32-tests", help="the front end's own tests (win32-tests.exe), run on a desktop")
    parser.add_argument("--take-focus", help="another program's window that takes the activation when the race "
                        "window goes (take-focus.exe)")
    parser.add_argument("--plain-prefix", help="a Wine prefix with no face standing in for the design's")
    parser.add_argument("--artifacts", help="where a failing scenario leaves its last screenshot")
    parser.add_argument("scenarios", nargs="*", metavar="scenario", help="which to run: " + ", ".join(SCENARIOS))
    args = parser.parse_args()
    if args.list:
        print("\n".join(SCENARIOS))
        return 0
    if not (args.exe and args.prefix and args.music and args.pictures and args.design):
        parser.error("--exe, --prefix, --music, --pictures and --design are needed to run scenarios")
    for name in args.scenarios:
        if name not in SCENARIOS or any(not getattr(args, need) for need in NEEDS.get(name, ())):
            parser.error(f"no scenario {name}, or not all of {NEEDS.get(name)} for it")
    RED, BLUE = (Sprite(os.path.join(args.pictures, name)) for name in ("image1.bmp", "image2.bmp"))
    DESIGN = design_check.load(args.design)
    PICTURES = {name: Sprite(os.path.join(args.pictures, name + ".bmp")) for name in ("image1", "image2", "image3",
                                                                                       "image4")}
    BLUE_BODY = collections.Counter(pixel for row in BLUE.rows for pixel in row).most_common(1)[0][0]
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):  # a timeout unwinds: every server stops
        signal.signal(sig, lambda number, _: sys.exit(128 + number))
    failed = [name for name in args.scenarios or SCENARIOS
              if not run_scenario(name, SCENARIOS[name], lambda: Desktop(audio=False), TRIES, args.artifacts)]
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
