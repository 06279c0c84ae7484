#!/usr/bin/env python3
# The benchmark report: the real game beside floors of our own, all measured in one run, as one table.
import argparse
import datetime
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from harness import SCREEN, Desktop, check, wait_until  # noqa: E402

BUILD = os.path.join(ROOT, "build", "release")
MUSIC = os.path.join(ROOT, "assets", "f1.mid")
# The game's own list and order, so that the floor plays the same SoundFont.
with open(os.path.join(ROOT, "music", "soundfonts.txt")) as listing:
    SOUNDFONTS = [line.strip() for line in listing if line.startswith("/")]


def program(name):
    return os.path.join(BUILD, name)


def build():
    for command in (["cmake", "--preset", "release"], ["cmake", "--build", "--preset", "release"]):
        subprocess.run(command, cwd=ROOT, check=True, stdout=subprocess.DEVNULL)


class Run:
    """A child whose CPU time and peak resident memory come from the kernel when it is reaped."""

    def __init__(self, desktop, argv, cwd):
        self.popen = subprocess.Popen(argv, cwd=cwd, env=desktop.env, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def finish(self):
        out = self.popen.stdout.read().decode()
        _, status, usage = os.wait4(self.popen.pid, 0)
        self.popen.returncode = os.waitstatus_to_exitcode(status)  # reaped here, not by Popen
        check(self.popen.returncode == 0, f"{self.popen.args[0]} failed with status {self.popen.returncode}")
        self.cpu = usage.ru_utime + usage.ru_stime
        self.rss = usage.ru_maxrss  # KiB
        self.out = out
        return self


def figures(text):
    return {m[1]: float(m[2]) for m in re.finditer(r"^(\w+) ([\d.]+)", text, re.M)}


CYAN = bytes((128, 255, 255))


def shows_cyan(view):
    at = view.data.find(CYAN)
    while at >= 0 and at % 3:  # a match across two pixels is no cyan pixel
        at = view.data.find(CYAN, at + 1)
    return at >= 0


def first_frame(desktop, argv, cwd):
    """Seconds from start to the window's first frame on screen, that is to the first cyan pixel
    anywhere on the screen. The screen is read straight from the X server, a few milliseconds a
    look, and the same way for the game and its floor."""
    check(not shows_cyan(desktop.grab((0, 0) + SCREEN)), "cyan on the screen before the start")
    start = time.monotonic()
    child = subprocess.Popen(argv, cwd=cwd, env=desktop.env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_until("the first frame", lambda: shows_cyan(desktop.grab((0, 0) + SCREEN)), 10, 0)
        return time.monotonic() - start
    finally:
        child.terminate()
        child.wait()
        # The next start must not see this window still on the screen.
        wait_until("the window gone", lambda: not shows_cyan(desktop.grab((0, 0) + SCREEN)), 10, 0.005)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--starts", type=int, default=15, help="runs for each start-up time")
    parser.add_argument("--no-build", action="store_true")
    args = parser.parse_args()
    if not args.no_build:
        build()
    soundfont = next(path for path in SOUNDFONTS if os.path.exists(path))
    seconds = args.seconds
    rows = []

    with Desktop() as desktop, tempfile.TemporaryDirectory(prefix="bench-") as music, \
            tempfile.TemporaryDirectory(prefix="bench-") as silent:
        shutil.copy(MUSIC, music)
        began = time.monotonic()
        game = Run(desktop, [program("bench/window-bench"), str(seconds)], music).finish()
        # The figures with music count only if the music played.
        desktop.sound.check_audible(began + 1, began + seconds, "the benchmark's race")
        pace = figures(game.out)
        quiet_game = Run(desktop, [program("bench/window-bench"), str(seconds)], silent).finish()
        # Processor time from the start to the end of the measured time; the race then goes on
        # to its end, which the floors do not match.
        game.cpu, quiet_game.cpu = pace["cpu_s"], figures(quiet_game.out)["cpu_s"]

        # The floors run as long as the game did: its start-up and its measured time.
        floor_seconds = str(seconds + 0.3)
        bare = Run(desktop, [program("bench/bare-window"), floor_seconds], silent).finish()
        pair = [Run(desktop, [program("bench/bare-window"), floor_seconds], silent),
                Run(desktop, [program("bench/fluid-player"), soundfont, MUSIC, floor_seconds], music)]
        pair = [run.finish() for run in pair]

        # Taken in turns, so that whatever else the machine does weighs on both alike.
        game_starts, bare_starts = [], []
        for _ in range(args.starts):
            game_starts.append(first_frame(desktop, [program("ui/vork-race")], music))
            bare_starts.append(first_frame(desktop, [program("bench/bare-window")], silent))

    tick = subprocess.run([program("bench/tick-bench"), "--benchmark_min_time=0.5"],
                          capture_output=True, text=True, check=True).stdout
    tick_ratio, tick_ns, clock_ns = re.search(r"tick / clock read: ([\d.]+) \(([\d.]+) ns / ([\d.]+) ns", tick).groups()
    tick_ratio = float(tick_ratio)

    ms = lambda s: f"{s * 1000:.0f} ms"
    rows.append((f"ticks in {seconds:g} s of racing", f"{pace['ticks']:.0f}", "",
                 f"{64 * seconds:.0f} ± 3", abs(pace["ticks"] - 64 * seconds) <= 3))
    rows.append(("interval's distance from 15.625 ms, 99th percentile",
                 f"{pace['p99_off_pace_ms']:.2f} ms", "", "≤ 2 ms", pace["p99_off_pace_ms"] <= 2))
    rows.append(("longest tick handler while racing (the first, with the music's open)",
                 f"{pace['longest_tick_ms']:.2f} ms ({pace['first_tick_ms']:.2f} ms)", "", "≤ 2 ms",
                 pace["longest_tick_ms"] <= 2))
    rows.append(("the last tick (unloads the race window, shows the results window)",
                 f"{pace['last_tick_ms']:.2f} ms", "", "≤ 2 ms", pace["last_tick_ms"] <= 2))
    rows.append(("headless tick / one clock read", f"{tick_ns} ns", f"{clock_ns} ns",
                 f"{tick_ratio:.2f} × (≤ 3 ×)", tick_ratio <= 3))
    floor_cpu = pair[0].cpu + pair[1].cpu
    rows.append(("CPU time, racing with music / bare window + FluidSynth's player",
                 f"{game.cpu:.2f} s", f"{floor_cpu:.2f} s", f"{game.cpu / floor_cpu:.2f} × (≤ 1.3 ×)",
                 game.cpu / floor_cpu <= 1.3))
    rows.append(("CPU time, racing without f1.mid / bare window", f"{quiet_game.cpu:.2f} s",
                 f"{bare.cpu:.2f} s", f"{quiet_game.cpu / bare.cpu:.2f} × (≤ 1.5 ×)",
                 quiet_game.cpu / bare.cpu <= 1.5))
    game_start, bare_start = statistics.median(game_starts), statistics.median(bare_starts)
    rows.append(("start-up to the first frame (median)", ms(game_start), ms(bare_start),
                 f"{game_start / bare_start:.2f} × (≤ 1.3 ×)", game_start / bare_start <= 1.3))
    floor_rss = pair[0].rss + pair[1].rss
    rows.append(("peak resident memory / bare window + FluidSynth's player",
                 f"{game.rss / 1024:.1f} MiB", f"{floor_rss / 1024:.1f} MiB",
                 f"{game.rss / floor_rss:.2f} × (≤ 1.2 ×)", game.rss / floor_rss <= 1.2))

    print(f"Measured {datetime.date.today()} on {os.cpu_count()} cores, SoundFont {soundfont}\n")
    print("| figure | game | floor | result (goal) | met |")
    print("|---|---|---|---|---|")
    for name, value, floor, result, met in rows:
        print(f"| {name} | {value} | {floor or '—'} | {result} | {'yes' if met else 'NO'} |")
    return 0 if all(row[-1] for row in rows) else 1


if __name__ == "__main__":
    sys.exit(main())
