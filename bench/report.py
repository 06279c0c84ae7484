#!/usr/bin/env python3
# The benchmark report: the real game beside floors of our own, all measured in one run, as one table.
import argparse
import datetime
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from harness import RATE, Desktop, Failure, check, wait_until  # noqa: E402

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
    """A child whose CPU time and peak resident memory come from the kernel when it is reaped. The
    memory is taken by bench/peak-memory, which runs the program: counted from here, it would
    include this script's own memory, which the child had before it ran the program."""

    def __init__(self, desktop, argv, cwd):
        self.popen = subprocess.Popen([program("bench/peak-memory")] + argv, cwd=cwd, env=desktop.env,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL)
        self.name = argv[0]

    def finish(self):
        out = self.popen.stdout.read().decode()
        _, status, usage = os.wait4(self.popen.pid, 0)
        self.popen.returncode = os.waitstatus_to_exitcode(status)  # reaped here, not by Popen
        check(self.popen.returncode == 0, f"{self.name} failed with status {self.popen.returncode}")
        self.cpu = usage.ru_utime + usage.ru_stime  # the program's, peak-memory's own is next to none
        self.rss = figures(out)["peak_rss_kib"]  # KiB
        self.out = out
        return self


def figures(text):
    return {m[1]: float(m[2]) for m in re.finditer(r"^(\w+) ([\d.]+)", text, re.M)}


def watched(desktop, mode, argv, cwd):
    """The figures of bench/xwatch, which starts the program and times its windows from outside:
    by the X server's map, unmap and damage events, a frame counting once the screen shows it."""
    done = subprocess.run([program("bench/xwatch"), mode] + argv, cwd=cwd, env=desktop.env,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
    check(done.returncode == 0, f"xwatch {mode} {argv[0]}: {done.stderr.strip()}")
    return figures(done.stdout)


def first_note(desktop, argv, cwd, threshold=1000):
    """Seconds from the start of a program to the first sample on the null sink above the
    threshold (of 32767). The recording's clock is the same for every program measured."""
    sound = desktop.sound
    time.sleep(0.5)  # what played before has died away
    start = time.monotonic()
    child = subprocess.Popen(argv, cwd=cwd, env=desktop.env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_until("three seconds recorded", lambda: sound.start + sound.received / (4 * RATE) >= start + 3, 10)
    finally:
        child.terminate()
        child.wait()
    with sound.lock:
        data = b"".join(sound.chunks)
        sound.chunks = [data]
        first = 4 * max(0, round((start - sound.start) * RATE))
    samples = memoryview(data[first:first + 4 * 3 * RATE]).cast("h")
    for index, sample in enumerate(samples):
        if abs(sample) > threshold:
            return index / 2 / RATE
    raise Failure(f"{argv[0]}: no note within three seconds")


class Load:
    """Busy loops on most cores, for figures under load; none with zero."""

    def __init__(self, cores):
        self.loops = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(cores)]

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for loop in self.loops:
            loop.kill()
            loop.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--starts", type=int, default=15,
                        help="runs of each program for the start-up and hand-over times")
    parser.add_argument("--load", type=int, default=0, metavar="CORES",
                        help="busy loops on that many cores while the windows are timed")
    parser.add_argument("--quiet-runs", type=int, default=3,
                        help="runs of the game and of its floor racing without f1.mid")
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
        # Processor time from the start to the end of the measured time; the race then goes on
        # to its end, which the floors do not match.
        game.cpu = pace["cpu_s"]
        # Without f1.mid, against the floor that races the same window the same way; in turns,
        # so that whatever else the machine does weighs on both alike.
        quiet = {"game": [], "floor": []}
        for _ in range(args.quiet_runs):
            for name, argv in (("game", [program("bench/window-bench"), str(seconds)]),
                               ("floor", [program("bench/race-floor"), "race", str(seconds)])):
                run = Run(desktop, argv, silent).finish()
                run.cpu = figures(run.out)["cpu_s"]
                quiet[name].append(run)

        # The floors run as long as the game did: its start-up and its measured time.
        floor_seconds = str(seconds + 0.3)
        pair = [Run(desktop, [program("bench/bare-window"), floor_seconds], silent),
                Run(desktop, [program("bench/fluid-player"), soundfont, MUSIC, floor_seconds], music)]
        pair = [run.finish() for run in pair]

        # Taken in turns, so that whatever else the machine does weighs on both alike.
        starts = {"game": [], "floor": []}
        handovers = {"game": [], "floor": []}
        steers = {"game": [], "floor": []}
        at = "1500"  # ms after the start: the race window is long up, the frame long settled
        with Load(args.load):
            for _ in range(args.starts):
                starts["game"].append(watched(desktop, "start", [program("ui/qt/vork-race")], music))
                starts["floor"].append(watched(desktop, "start", [program("bench/race-floor")], music))
                handovers["game"].append(
                    watched(desktop, "handover", [program("bench/handover-bench"), at], music))
                handovers["floor"].append(
                    watched(desktop, "handover", [program("bench/race-floor"), at], music))
                steers["game"].append(watched(desktop, "steer", [program("ui/qt/vork-race")], music))
                # Racing while it is steered, as the game is: a window that sleeps between keys
                # answers them later, its processor woken from idle.
                steers["floor"].append(
                    watched(desktop, "steer", [program("bench/race-floor"), "race", "3600"], music))

        # The first note, against FluidSynth's own program playing the file from its start.
        notes = {"game": [], "floor": []}
        fluidsynth = ["fluidsynth", "-q", "-n", "-i", "-a", "pulseaudio", "-R", "0", "-C", "0",
                      soundfont, "f1.mid"]
        desktop.sound.wait_ready()
        for _ in range(5):
            notes["game"].append(first_note(desktop, [program("ui/qt/vork-race")], music))
            notes["floor"].append(first_note(desktop, fluidsynth, music))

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
    rows.append(("headless tick / one clock read", f"{tick_ns} ns", f"{clock_ns} ns",
                 f"{tick_ratio:.2f} × (≤ 3 ×)", tick_ratio <= 3))
    floor_cpu = pair[0].cpu + pair[1].cpu
    rows.append(("CPU time, racing with music / bare window + FluidSynth's player",
                 f"{game.cpu:.2f} s", f"{floor_cpu:.2f} s", f"{game.cpu / floor_cpu:.2f} × (≤ 1.3 ×)",
                 game.cpu / floor_cpu <= 1.3))
    quiet_median = lambda name, key: statistics.median(getattr(run, key) for run in quiet[name])
    quiet_cpu, quiet_floor_cpu = quiet_median("game", "cpu"), quiet_median("floor", "cpu")
    rows.append((f"CPU time, racing without f1.mid / race-floor racing (median of {args.quiet_runs})",
                 f"{quiet_cpu:.3f} s", f"{quiet_floor_cpu:.3f} s",
                 f"{quiet_cpu / quiet_floor_cpu:.2f} × (≤ 1.0 ×)", quiet_cpu <= quiet_floor_cpu))
    median = lambda runs, key: statistics.median(run[key] for run in runs)
    game_frame, floor_frame = median(starts["game"], "frame_ms"), median(starts["floor"], "frame_ms")
    game_map, floor_map = median(starts["game"], "map_ms"), median(starts["floor"], "map_ms")
    under = f", {args.load} cores busy" if args.load else ""
    rows.append((f"start-up, exec to the race window's first painted frame (median of {args.starts}{under}; mapped at)",
                 f"{game_frame:.1f} ms ({game_map:.1f} ms)", f"{floor_frame:.1f} ms ({floor_map:.1f} ms)",
                 f"{game_frame / floor_frame:.2f} × (≤ 1.05 ×)", game_frame <= 1.05 * floor_frame))
    game_cpu, floor_cpu_start = median(starts["game"], "cpu_ms"), median(starts["floor"], "cpu_ms")
    rows.append(("CPU time up to that frame", f"{game_cpu:.1f} ms", f"{floor_cpu_start:.1f} ms",
                 f"{game_cpu / floor_cpu_start:.2f} ×", None))
    game_over = median(handovers["game"], "gone_to_frame_ms")
    floor_over = median(handovers["floor"], "gone_to_frame_ms")
    rows.append((f"hand-over, race window unmapped to the results window's first painted frame (median of {args.starts}{under})",
                 f"{game_over:.1f} ms", f"{floor_over:.1f} ms",
                 f"{game_over / floor_over:.2f} × (≤ 1.05 × + 0.5 ms)", game_over <= 1.05 * floor_over + 0.5))
    game_steer, floor_steer = median(steers["game"], "steer_ms"), median(steers["floor"], "steer_ms")
    keys = sum(run["keys"] for run in steers["game"])
    rows.append((f"input latency, a typed 4 or 6 to the red car moved on the screen (median of {args.starts} "
                 f"starts' medians, {keys:.0f} keys{under})",
                 f"{game_steer:.2f} ms", f"{floor_steer:.2f} ms", f"{game_steer / floor_steer:.2f} ×", None))
    game_note, floor_note = statistics.median(notes["game"]), statistics.median(notes["floor"])
    rows.append(("first note on the sink after the start / the fluidsynth program (median of 5)",
                 ms(game_note), ms(floor_note), f"{game_note / floor_note:.2f} ×", None))
    floor_rss = pair[0].rss + pair[1].rss
    rows.append(("peak resident memory / bare window + FluidSynth's player",
                 f"{game.rss / 1024:.1f} MiB", f"{floor_rss / 1024:.1f} MiB",
                 f"{game.rss / floor_rss:.2f} × (≤ 1.2 ×)", game.rss / floor_rss <= 1.2))

    quiet_rss, quiet_floor_rss = quiet_median("game", "rss"), quiet_median("floor", "rss")
    rows.append((f"peak resident memory, racing without f1.mid / race-floor racing (median of {args.quiet_runs})",
                 f"{quiet_rss / 1024:.1f} MiB", f"{quiet_floor_rss / 1024:.1f} MiB",
                 f"{quiet_rss / quiet_floor_rss:.2f} × (≤ 1.1 ×)", quiet_rss <= 1.1 * quiet_floor_rss))

    print(f"Measured {datetime.date.today()} on {os.cpu_count()} cores, SoundFont {soundfont}\n")
    print("| figure | game | floor | result (goal) | met |")
    print("|---|---|---|---|---|")
    for name, value, floor, result, met in rows:
        verdict = "—" if met is None else "yes" if met else "NO"
        print(f"| {name} | {value} | {floor or '—'} | {result} | {verdict} |")
    return 0 if all(row[-1] is not False for row in rows) else 1


if __name__ == "__main__":
    sys.exit(main())
