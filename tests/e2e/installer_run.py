#!/usr/bin/env python3
# The Windows installer and uninstaller where things go wrong, under Wine on a private X server and
# window manager: the game running while it is uninstalled, a target the installer cannot write,
# and Uninstall.exe started from its own folder, which runs a copy of itself from %TEMP%.
import argparse
import contextlib
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing of the run is left in the source tree
from checks import about, check, wait_until  # noqa: E402
from desktop import SLOW, Desktop  # noqa: E402
from tries import SKIPPED, run_scenario  # noqa: E402
from wine import WINE, server  # noqa: E402
import windows_run  # noqa: E402
from windows_run import AT_ONCE, GAME_KEY, INSTALLER, PACKAGED, START_MENU_ENTRY, TITLE, Run  # noqa: E402

FAILED = 2  # NSIS's status for an install or uninstall that the script stopped
SCENARIOS = {}
args = None


def scenario(run):
    SCENARIOS[run.__name__.replace("_", "-")] = run
    return run


@contextlib.contextmanager
def installer(desk):
    """The build tree's installer, made afresh by cpack, which must not warn; and the prefix's
    server on the desktop's display."""
    with tempfile.TemporaryDirectory(prefix="vork-installer-") as work:
        made = subprocess.run([args.cpack, "--config", args.cpack_config, "-G", "NSIS", "-B", work],
                              capture_output=True, text=True, timeout=SLOW)
        check(made.returncode == 0, f"cpack failed:\n{made.stdout}{made.stderr}")
        check("CPack Warning" not in made.stdout + made.stderr, f"cpack warned:\n{made.stdout}{made.stderr}")
        with server(args.prefix, desk.env["DISPLAY"]) as wine_env:
            yield os.path.join(work, INSTALLER), {**desk.env, **wine_env}, wine_env


def quietly(argv, env, extra=None):
    return subprocess.run(argv, env={**env, **(extra or {})}, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=SLOW).returncode


def drive_c(*parts):
    return os.path.join(args.prefix, "drive_c", *parts)


def registry_dword(env, key, name):
    found = re.search(rf'^"{name}"=dword:([0-9a-f]{{8}})', windows_run.registry_export(env, key), re.M)
    return int(found[1], 16) if found else None


def temp_copies():
    """The uninstaller's copies in the user's %TEMP% (NSIS names them ~nsuA.tmp\\Un.exe and so on)."""
    return sorted(glob.glob(drive_c("users", "*", "Temp", "~nsu*.tmp")) +
                  glob.glob(drive_c("users", "*", "AppData", "Local", "Temp", "~nsu*.tmp")))


def check_nothing_new(env, before, allowed_renames=()):
    after = windows_run.prefix_listing(env)
    for what in before:
        new = sorted(after[what] - before[what])
        if what == "pending renames":
            new = [name for name in new if not any(re.search(pattern, name) for pattern in allowed_renames)]
        check(not new, f"left behind, {what}: {new}")


def forget(env, folder):
    """Whatever a failed try left of an install, so that the next try starts from none."""
    shutil.rmtree(folder, ignore_errors=True)
    with contextlib.suppress(FileNotFoundError):
        os.remove(drive_c(START_MENU_ENTRY))
    if windows_run.registry_export(env, GAME_KEY):
        quietly([WINE, "reg", "delete", GAME_KEY, "/f"], env)


def install(env, folder):
    """A silent install into the folder; checks its Apps list entry's size."""
    status = quietly([WINE, args.installer, "/S", f"/D=C:\\{os.path.basename(folder)}"], env)
    check(status == 0, f"the silent install ended with status {status}")
    windows_run.check_packaged(folder, PACKAGED | {"Uninstall.exe"})
    size = registry_dword(env, GAME_KEY, "EstimatedSize")
    folder_bytes = sum(os.path.getsize(os.path.join(folder, name)) for name in os.listdir(folder))
    check(size is not None and abs(size - folder_bytes / 1024) <= len(os.listdir(folder)),
          f"the Apps list's EstimatedSize is {size} KiB; the folder holds {folder_bytes / 1024:.0f} KiB")


class Window:
    """The installer's or uninstaller's windows on the desktop, which holds nothing else: its pages
    in the largest one, a message box as a second one."""

    def __init__(self, desk, besides=()):
        self.desk = desk
        self.besides = set(besides)  # windows of others, such as the game's
        self.before = None

    def windows(self):
        return [(w, area) for w in self.desk.windows()
                if w.id not in self.besides and (area := self.desk.screen.client(w.id))]

    def page(self, what):
        """Waits for a page other than the last one seen, drawn and holding still; returns its window."""
        def settled():
            shown = self.windows()
            if len(shown) != 1:
                return None
            window, area = shown[0]
            first = self.desk.grab(area)
            time.sleep(0.2)
            second = self.desk.grab(area)
            return first.data == second.data != self.before and (window, second)
        window, view = wait_until(what, settled, SLOW, 0.05)
        self.before = view.data
        return window

    def box(self, what):
        """Waits for a message box beside the page; returns it."""
        def shown():
            boxes = sorted(self.windows(), key=lambda shown: shown[1][2] * shown[1][3])
            return len(boxes) == 2 and boxes[0][0]
        return wait_until(what, shown, SLOW, 0.05)


def ended(process, what):
    """The status of a spawned installer or uninstaller, which ends by itself."""
    with about(what):
        wait_until("its end", lambda: process.popen.poll() is not None, SLOW, 0.05)
    return process.popen.returncode


@scenario
def uninstall_while_running(desk):
    """The game runs from the install folder. A silent install over it, the silent uninstall, and
    the clicked one whose player says Cancel when asked to close it, each end with status 2 and
    leave everything as it was, the game still racing; the clicked one whose player says OK, with
    the results window up by then, closes the game, as its close box does, and takes everything."""
    target = f"vork-e2e-running-{os.getpid()}"
    folder = drive_c(target)
    shutil.rmtree(folder, ignore_errors=True)
    with installer(desk) as (args.installer, env, wine_env):
        try:
            before = windows_run.prefix_listing(env)
            install(env, folder)
            run = Run(desk, wine_env, folder, exe=os.path.join(folder, "vork-race.exe"))
            uninstaller = [WINE, os.path.join(folder, "Uninstall.exe")]
            in_place = f"_?=C:\\{target}"

            def kept(what):
                with about(what):
                    windows_run.check_packaged(folder, PACKAGED | {"Uninstall.exe"})
                    check(windows_run.registry_values(env, GAME_KEY).get("DisplayName") == TITLE,
                          "the Apps list's entry has gone")
                    check(os.path.isfile(drive_c(START_MENU_ENTRY)), "the Start menu entry has gone")
                    check(run.game.running() and desk.screen.client(run.race.id), "the game has gone")

            status = quietly([WINE, args.installer, "/S", f"/D=C:\\{target}"], env)
            check(status == FAILED, f"the silent install over the running game ended with status {status}")
            kept("the silent install over it")

            status = quietly(uninstaller + ["/S", in_place], env)
            check(status == FAILED, f"the silent uninstall beside the running game ended with status {status}")
            kept("the silent uninstall")

            for answer in ("Cancel", "OK"):
                with about(f"the clicked uninstall, {answer} to closing the game"):
                    game_windows = {run.race.id}
                    if answer == "OK":
                        game_windows.add(run.results().id)
                    pages = Window(desk, besides=game_windows)
                    clicked = desk.spawn(uninstaller + [in_place], env=env)
                    desk.keys(pages.page("the confirm page"), "Return")  # Uninstall
                    box = pages.box("the box that asks to close the game")
                    answered = time.monotonic()
                    desk.keys(box, "Escape" if answer == "Cancel" else "Return")
                    if answer == "Cancel":
                        desk.keys(pages.page("the page of the stopped uninstall"), "Escape")
                        status = ended(clicked, "the uninstaller")
                        check(status == FAILED, f"the uninstaller ended with status {status}")
                        kept("the stopped uninstall")
                    else:
                        run.game.check_exit(answered, AT_ONCE + 3, "the uninstaller's OK")
                        wait_until("the folder emptied", lambda: set(os.listdir(folder)) <= {"Uninstall.exe"},
                                   SLOW, 0.05)
                        desk.keys(pages.page("the finished page"), "Return")  # Close
                        status = ended(clicked, "the uninstaller")
                        check(status == 0, f"the uninstaller ended with status {status}")
                        wait_until("the install folder taken away", lambda: not os.path.exists(folder), SLOW, 0.1)
                        check_nothing_new(env, before)
            print("the game running: the silent install and uninstall and Cancel kept all; OK closed the game "
                  "from its results window and took all", flush=True)
        finally:
            forget(env, folder)


@scenario
def uninstaller_copy(desk):
    """Uninstall.exe started from its folder, silent and clicked: it runs a copy of itself from
    %TEMP%, which takes the install and then goes itself, leaving nothing in %TEMP%; NSIS's own
    removal of the copy at the next boot may still wait in the registry."""
    with installer(desk) as (args.installer, env, _):
        for silent in (True, False):
            target = f"vork-e2e-copy-{os.getpid()}"
            folder = drive_c(target)
            shutil.rmtree(folder, ignore_errors=True)
            with about("silent" if silent else "clicked"):
                try:
                    copies = temp_copies()
                    before = windows_run.prefix_listing(env)
                    install(env, folder)
                    if silent:
                        status = quietly([WINE, os.path.join(folder, "Uninstall.exe"), "/S"], env)
                        check(status == 0, f"Uninstall.exe ended with status {status}")
                    else:
                        pages = Window(desk)
                        clicked = desk.spawn([WINE, os.path.join(folder, "Uninstall.exe")], env=env)
                        desk.keys(pages.page("the confirm page"), "Return")
                        wait_until("the folder emptied", lambda: not os.path.isdir(folder) or
                                   set(os.listdir(folder)) <= {"Uninstall.exe"}, SLOW, 0.05)
                        desk.keys(pages.page("the finished page"), "Return")
                        ended(clicked, "the uninstaller")
                    wait_until("the install folder taken away", lambda: not os.path.exists(folder), SLOW, 0.1)
                    wait_until("the copy in %TEMP% taken away", lambda: temp_copies() == copies, SLOW, 0.1)
                    check_nothing_new(env, before, allowed_renames=(r"\\~nsu[A-Z0-9]*\.tmp(\\Un\.exe)?$",))
                finally:
                    forget(env, folder)
    print("Uninstall.exe from its folder: the install and its copy in %TEMP% taken away", flush=True)


@scenario
def unwritable_target(desk):
    """Targets the installer cannot write: a folder where f1.mid goes (the installer stops there,
    with vork-race.exe already written), and the default folder under a locale whose character set
    cannot name VORKレース. Silent and clicked, the install ends with status 2, leaving no file of
    its own, no Start menu entry and no Apps list entry; what the folder held stays."""
    with installer(desk) as (args.installer, env, _):
        target = drive_c(f"vork-e2e-unwritable-{os.getpid()}")
        cases = [
            ("a folder where f1.mid goes", [f"/D=C:\\{os.path.basename(target)}"], {}, True),
            ("the default folder, unnamed in a C locale", [], {"LC_ALL": "C", "LANG": "C"}, False),
        ]
        for what, options, locale, made_folder in cases:
            for silent in (True, False):
                shutil.rmtree(target, ignore_errors=True)
                with about(f"{what}, {'silent' if silent else 'clicked'}"):
                    try:
                        if made_folder:
                            os.makedirs(os.path.join(target, "f1.mid"))
                            with open(os.path.join(target, "notes.txt"), "w") as f:
                                f.write("the player's own\n")
                        before = windows_run.prefix_listing(env)
                        if silent:
                            status = quietly([WINE, args.installer, "/S"] + options, env, locale)
                        else:
                            pages = Window(desk)
                            clicked = desk.spawn([WINE, args.installer] + options, env={**env, **locale})
                            for page in ("welcome", "licence", "folder"):
                                desk.keys(pages.page(f"the {page} page"), "Return")
                            # Cancel to NSIS's Retry or Cancel box for a file; the only button of
                            # the installer's own box for a folder.
                            box = pages.box("the box that says what could not be written")
                            desk.keys(box, "Escape")
                            desk.keys(pages.page("the page of the stopped install"), "Escape")
                            status = ended(clicked, "the installer")
                        check(status == FAILED, f"the install ended with status {status}")
                        check(not windows_run.registry_export(env, GAME_KEY), "an Apps list entry was left")
                        check_nothing_new(env, before)
                        if made_folder:
                            check(sorted(os.listdir(target)) == ["f1.mid", "notes.txt"],
                                  f"the folder holds {sorted(os.listdir(target))}")
                    finally:
                        forget(env, target)
    print("each unwritable target: status 2, nothing of the install left, silent and clicked", flush=True)


def main():
    global args
    parser = argparse.ArgumentParser(description="The Windows installer's scenarios under Wine.")
    parser.add_argument("--list", action="store_true", help="list the scenarios, one a line")
    parser.add_argument("--prefix", help="the Wine prefix to run them in")
    parser.add_argument("--music", help="the game's f1.mid")
    parser.add_argument("--cpack-config", help="the build tree's CPackConfig.cmake")
    parser.add_argument("--cpack", default="cpack")
    parser.add_argument("--artifacts", help="where a failing scenario leaves its last screenshot")
    parser.add_argument("scenarios", nargs="*", metavar="scenario", help="which to run: " + ", ".join(SCENARIOS))
    args = parser.parse_args()
    if args.list:
        print("\n".join(SCENARIOS))
        return 0
    if not (args.prefix and args.music and args.cpack_config):
        parser.error("--prefix, --music and --cpack-config are needed to run scenarios")
    for name in args.scenarios:
        if name not in SCENARIOS:
            parser.error(f"no scenario {name}")
    if "NSIS" not in windows_run.generators(args.cpack_config):
        print("SKIP: no makensis, so no installer to try", flush=True)
        return SKIPPED
    windows_run.args = args  # its helpers read the prefix and the music from there
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):  # a timeout unwinds: every server stops
        signal.signal(sig, lambda number, _: sys.exit(128 + number))
    failed = [name for name in args.scenarios or SCENARIOS
              if not run_scenario(name, SCENARIOS[name], lambda: Desktop(audio=False), 1, args.artifacts)]
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
