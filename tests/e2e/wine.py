# Windows programs under Wine on a private desktop: the prefix's server kept up around them, and one run of a .exe.
import contextlib
import glob
import os
import shutil
import subprocess
import tempfile
import time

from checks import check
from desktop import SLOW
from program import Game

# As the Windows stage sets them: quiet, no menus or desktop files written, no Mono or Gecko to
# offer, no sound driver (ALSA's would only print its complaints).
WINE_ENV = {"WINEARCH": "win64", "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d;winealsa.drv=d"}
WINE = "/usr/bin/wine"
WINESERVER = "/usr/bin/wineserver"


def prefix_env(prefix):
    check(os.path.isfile(os.path.join(prefix, "system.reg")),
          f"no Wine prefix at {prefix}: tools/windows-test.sh makes it")
    return {**WINE_ENV, "WINEPREFIX": os.path.abspath(prefix)}


@contextlib.contextmanager
def server(prefix, display):
    """The prefix's wineserver and its services up for the block, started outside any game's
    session and stopped after it, with whatever Wine left running. The prefix is the scenarios'
    alone (they run one at a time): a server left over from a killed run goes first."""
    env = {"PATH": "/usr/bin:/bin", "HOME": os.environ.get("HOME", "/root"), "DISPLAY": display,
           **prefix_env(prefix)}
    quiet = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    subprocess.run([WINESERVER, "-k"], env=env, timeout=SLOW, **quiet)
    subprocess.run([WINESERVER, "-p"], env=env, check=True, timeout=SLOW, **quiet)
    try:
        # The services start with the first program: started here, they are nobody's.
        subprocess.run([WINE, "cmd", "/c", "exit"], env=env, timeout=SLOW, check=True, **quiet)
        yield prefix_env(prefix)
    finally:
        subprocess.run([WINESERVER, "-k"], env=env, timeout=SLOW, **quiet)


class WineGame(Game):
    """One run of a Windows program under Wine, on the desktop's X server, from a folder of its
    own (or the given one) that holds f1.mid; its windows are those of the Wine process."""

    def __init__(self, desktop, exe, wine_env, music=None, folder=None):
        self.desktop = desktop
        self.folder = folder or tempfile.mkdtemp(prefix="game-", dir=desktop.dir)
        if music:
            shutil.copy(music, os.path.join(self.folder, "f1.mid"))
        logs = tempfile.mkdtemp(prefix="output-", dir=desktop.dir)
        self.out = open(os.path.join(logs, "stdout"), "w+")
        self.err = open(os.path.join(logs, "stderr"), "w+")
        self.started = time.monotonic()
        self.process = desktop.spawn([WINE, os.path.abspath(exe)], cwd=self.folder, stdout=self.out,
                                     stderr=self.err, env={**desktop.env, **wine_env})
        self.pid = self.process.pid  # the wine script execs the loader: the same process throughout

    def left_behind(self):
        """Wine's desktop process, which the program's start started, outlives it by a few seconds
        by design and is not the program's."""
        return [pid for pid in super().left_behind() if not _wine_desktop(pid)]


def _wine_desktop(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().split(b"\0")[:2] == [rb"C:\windows\system32\explorer.exe", b"/desktop"]
    except OSError:
        return True  # gone meanwhile: not left behind


def unpack(archive, into):
    """Unpacks a .zip into a folder; returns the one top folder it holds."""
    shutil.unpack_archive(archive, into)
    tops = glob.glob(os.path.join(into, "*"))
    check(len(tops) == 1 and os.path.isdir(tops[0]), f"{archive} does not hold one top folder: {tops}")
    return tops[0]
