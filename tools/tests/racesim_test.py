"""race-sim driven as a caller drives it: python3 racesim_test.py path/to/race-sim."""

import re
import subprocess
import sys
import unittest

RACE_SIM = None
LINE = re.compile(r"^(-?\d+) (-?\d+) (\d+)$")


def run(*args):
    return subprocess.run([*RACE_SIM, *args], capture_output=True, text=True, timeout=60)


def races(*args):
    """The races printed for a run that must succeed, as (score, damage, ticks) triples."""
    done = run(*args)
    if done.returncode != 0 or done.stderr:
        raise AssertionError(f"race-sim {' '.join(args)}: status {done.returncode}, {done.stderr!r}")
    results = []
    for line in done.stdout.splitlines():
        match = LINE.match(line)
        if not match:
            raise AssertionError(f"not 'score damage ticks': {line!r}")
        results.append(tuple(int(n) for n in match.groups()))
    return results


class RaceSim(unittest.TestCase):
    def test_one_line_a_race_score_then_damage_then_ticks(self):
        results = races("--races", "6", "--seed", "1")
        self.assertEqual(len(results), 6)
        for score, damage, ticks in results:
            # A race ends on the first tick that leaves the damage above 100, and one tick adds
            # at most one point for each of the three rivals.
            self.assertIn(damage, (101, 102, 103))
            self.assertGreaterEqual(score, 0)
            self.assertGreaterEqual(ticks, 1)
        # Scores vary from race to race; the damage column barely does.
        self.assertGreater(len({score for score, _, _ in results}), 1)
        self.assertTrue(any(score not in (101, 102, 103) for score, _, _ in results))

    def test_no_races_print_nothing(self):
        self.assertEqual(races("--races", "0", "--seed", "1"), [])

    def test_one_seed_gives_the_same_races_every_run(self):
        first = races("--races", "20", "--seed", "12345")
        self.assertEqual(races("--seed", "12345", "--races", "20"), first)
        self.assertNotEqual(races("--races", "20", "--seed", "12346"), first)

    def test_random_steering_changes_the_races_and_none_is_the_default(self):
        still = races("--races", "20", "--seed", "7")
        self.assertEqual(races("--races", "20", "--seed", "7", "--steer", "none"), still)
        steered = races("--races", "20", "--seed", "7", "--steer", "random")
        self.assertEqual(races("--races", "20", "--seed", "7", "--steer", "random"), steered)
        self.assertNotEqual(steered, still)

    def test_the_largest_race_count_is_taken(self):
        # A hundred million races would take hours: taken means it races, so the first race
        # printed is enough, and the run is stopped there.
        if len(RACE_SIM) > 1:
            self.skipTest("the emulator gives the output only once the program has ended")
        with subprocess.Popen([*RACE_SIM, "--races", "100000000", "--seed", "1"],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) as sim:
            try:
                first = sim.stdout.readline()
            finally:
                sim.kill()
            errors = sim.stderr.read()
        self.assertEqual(errors, "")
        self.assertRegex(first, LINE)

    def test_a_bad_argument_is_refused_with_status_2_and_one_line(self):
        # The arguments, and a word the message must name.
        cases = [
            (["--races"], "--races"),
            (["--races", "1", "--seed"], "--seed"),
            (["--steer"], "--steer"),
            (["--races", "-1"], "--races"),
            (["--races", "abc"], "--races"),
            (["--races", ""], "--races"),
            (["--races", "100000001"], "--races"),
            (["--races", "2x"], "--races"),
            (["--seed", "-3"], "--seed"),
            (["--seed", "18446744073709551616"], "--seed"),
            (["--seed", "5q"], "--seed"),
            (["--steer", "x"], "--steer"),
            (["--steer", "RANDOM"], "--steer"),
            (["--fast", "1"], "--fast"),
            (["--help"], "unknown option --help"),
            (["--races", "2", "-v"], "unknown option -v"),
        ]
        for args, named in cases:
            with self.subTest(args=args):
                done = run(*args)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stdout, "")
                lines = done.stderr.splitlines()
                self.assertEqual(len(lines), 1, done.stderr)
                self.assertTrue(lines[0].startswith("race-sim: "), lines[0])
                self.assertIn(named, lines[0])


if __name__ == "__main__":
    # The command that runs race-sim: its path, after an emulator where the build needs one.
    RACE_SIM = sys.argv[1:]
    unittest.main(argv=sys.argv[:1])
