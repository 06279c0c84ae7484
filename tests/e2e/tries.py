# One scenario's run: on a fresh desktop each try, again from the start while its watcher fell behind.
import os
import time
import traceback

from checks import Behind, Failure

SKIPPED = 77  # the exit status that tells ctest a test was skipped


class Skip(Exception):
    """The scenario cannot check anything on this build."""


def keep_picture(desk, folder, name):
    """The whole screen as the scenario left it, for a run that did not pass."""
    if folder and desk:
        os.makedirs(folder, exist_ok=True)
        desk.shoot().save(os.path.join(folder, name + ".ppm"))


def run_scenario(name, run, desktop, tries, artifacts):
    """Runs run(desk) on desktop() (a context that gives the desktop, or None for a scenario that
    makes its own), from a fresh start each try, while its watcher fell behind and at most `tries`
    times. Prints PASS, SKIP, AGAIN or FAIL with the name; returns True, SKIPPED or False. Every try
    that did not pass leaves its last picture in the artifacts folder."""
    began = time.monotonic()
    for attempt in range(1, tries + 1):
        with desktop() as desk:
            try:
                run(desk)
                print(f"PASS {name} ({time.monotonic() - began:.1f} s)", flush=True)
                return True
            except Skip as skip:
                print(f"SKIP {name}: {skip}", flush=True)
                return SKIPPED
            except Behind as behind:
                print(f"AGAIN {name}: the watcher fell behind ({behind}) in try {attempt} of {tries}", flush=True)
                failure = Failure(f"the watcher fell behind in all {tries} tries, the last time: {behind}")
                keep_picture(desk, artifacts, name)
            except Failure as error:
                failure = error
                traceback.print_exc(limit=-3)
                keep_picture(desk, artifacts, name)
                break
    print(f"FAIL {name}: {failure}", flush=True)
    return False

