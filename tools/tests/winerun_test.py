"""The Windows tests' launcher, over a stand-in wine: python3 winerun_test.py path/to/wine-run.sh."""

import os
import subprocess
import sys
import tempfile
import unittest

LAUNCHER = None

# A stand-in for wine: counts its starts, and behaves as MODE says on each.
STAND_IN = """#!/bin/sh
count="$STARTS"; n=$(cat "$count" 2>/dev/null || echo 0); n=$((n + 1)); echo $n >"$count"
case "$MODE" in
    silent-once) [ $n -eq 1 ] && exit 3 ;;
    silent-always) exit 3 ;;
    says-and-fails) echo "the test failed" >&2; exit 4 ;;
    prints-and-fails) echo "[ RUN      ] A.B"; exit 1 ;;
esac
echo "ran $*"
"""


class WineRun(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        wine = os.path.join(self.folder.name, "wine")
        with open(wine, "w") as f:
            f.write(STAND_IN)
        os.chmod(wine, 0o755)
        self.starts = os.path.join(self.folder.name, "starts")

    def tearDown(self):
        self.folder.cleanup()

    def launch(self, mode, log=None):
        env = {**os.environ, "PATH": self.folder.name + ":" + os.environ["PATH"], "MODE": mode,
               "STARTS": self.starts}
        env.pop("WINE_RUN_LOG", None)
        if log:
            env["WINE_RUN_LOG"] = log
        done = subprocess.run([LAUNCHER, "prog.exe", "--flag"], env=env, capture_output=True,
                              text=True, timeout=30)
        with open(self.starts) as f:
            return done, int(f.read())

    def test_only_a_silent_failed_start_is_tried_again_and_says_so(self):
        # mode: (status, starts, what it prints, whether the retry is announced)
        cases = {
            "passes": (0, 1, "ran prog.exe --flag\n", False),
            "silent-once": (0, 2, "ran prog.exe --flag\n", True),
            "silent-always": (3, 2, "", True),
            "says-and-fails": (4, 1, "", False),
            "prints-and-fails": (1, 1, "[ RUN      ] A.B\n", False),
        }
        for mode, (status, starts, out, announced) in cases.items():
            with self.subTest(mode=mode):
                if os.path.exists(self.starts):
                    os.remove(self.starts)
                done, started = self.launch(mode)
                self.assertEqual((done.returncode, started, done.stdout), (status, starts, out))
                self.assertEqual("starting it again" in done.stderr, announced, done.stderr)
                if mode == "says-and-fails":
                    self.assertIn("the test failed", done.stderr)  # passed on, not swallowed

    def test_with_a_log_the_retry_is_written_there_and_the_output_is_the_programs_own(self):
        log = os.path.join(self.folder.name, "retries.log")
        done, started = self.launch("silent-once", log)
        self.assertEqual((done.returncode, started, done.stdout, done.stderr),
                         (0, 2, "ran prog.exe --flag\n", ""))
        with open(log) as f:
            self.assertEqual(f.read(), "wine-run.sh: prog.exe ended with status 3 before printing "
                             "anything; starting it again\n")


if __name__ == "__main__":
    LAUNCHER = sys.argv.pop(1)
    unittest.main()
