#!/usr/bin/env python3
# tick-bench's ratio line must come from the table printed above it: the race tick's CPU time over
# the clock read's, each of its one run, or of the median row when the runs are repeated.
# Usage: check_tick_ratio.py <tick-bench>
import re
import subprocess
import sys


def cpu_time(table, row):
    # A row: the name, the wall time and its unit, the CPU time and its unit, the iterations.
    found = re.search(rf"^{row} +[\d.e+]+ ns +([\d.e+]+) ns", table, re.M)
    if not found:
        sys.exit(f"no row {row} in:\n{table}")
    return float(found[1])


def check(program, repetitions):
    arguments = ["--benchmark_min_time=0.01", "--benchmark_color=false"]
    suffix = ""
    if repetitions:
        arguments.append(f"--benchmark_repetitions={repetitions}")
        suffix = "_median"
    table = subprocess.run([program] + arguments, capture_output=True, text=True, check=True).stdout
    table = re.sub(r"\x1b\[[\d;]*m", "", table)  # colours, should a terminal's be asked for
    tick, clock = cpu_time(table, "BM_RaceTick" + suffix), cpu_time(table, "BM_ClockRead" + suffix)
    line = re.search(r"^tick / clock read: ([\d.]+) \(([\d.]+) ns / ([\d.]+) ns", table, re.M)
    if not line:
        sys.exit(f"no ratio line in:\n{table}")
    ratio, printed_tick, printed_clock = map(float, line.groups())
    # The table gives three significant figures, the line a tenth of a nanosecond.
    close = lambda a, b: abs(a - b) <= 0.006 * max(a, b) + 0.05
    problems = []
    if not close(printed_tick, tick):
        problems.append(f"tick {printed_tick} ns, the table {tick} ns")
    if not close(printed_clock, clock):
        problems.append(f"clock read {printed_clock} ns, the table {clock} ns")
    if abs(ratio - tick / clock) > 0.02 * tick / clock + 0.01:
        problems.append(f"ratio {ratio}, the table's {tick / clock:.2f}")
    if problems:
        sys.exit(f"{repetitions} repetitions: " + "; ".join(problems) + f"\n{table}")
    print(f"{repetitions} repetitions: {ratio} = {printed_tick} ns / {printed_clock} ns")


if __name__ == "__main__":
    for repetitions in (0, 3):
        check(sys.argv[1], repetitions)
