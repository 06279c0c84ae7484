# Sound: the null sink's monitor recorded with parecord from the desktop's start, measured with sox.
import os
import re
import subprocess
import threading
import time

from checks import check, wait_until

RATE = 44100  # the null sink's own rate, so nothing resamples what is measured
# RMS amplitudes, full scale 1.0: digital silence is 0, the music about 0.03 over any half second.
SILENT = 5e-4
AUDIBLE = 5e-3
SLOW = 60  # patience for a recorder that a busy machine keeps waiting


class Sound:
    """The null sink's monitor, recorded from the start and measured with sox over any stretch of time."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.chunks, self.received, self.start = [], 0, None
        self.lock = threading.Lock()
        self.proc = desktop.spawn(
            ["parecord", "--raw", "--device=e2e.monitor", "--format=s16le", f"--rate={RATE}",
             "--channels=2", "--latency-msec=10"], stdout=subprocess.PIPE, log="parecord")
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def wait_ready(self):
        # A fresh null sink takes a couple of seconds to deliver its first block.
        wait_until("recording from the null sink", lambda: self.received > RATE // 10, SLOW)

    def _read(self):
        while block := self.proc.popen.stdout.read1(65536):
            now = time.monotonic()
            with self.lock:
                self.chunks.append(block)
                self.received += len(block)
                # A block arrives a little after its last sample was made; the earliest
                # estimate of the recording's start is the best.
                start = now - self.received / (4 * RATE)
                self.start = start if self.start is None else min(self.start, start)

    def rms(self, t0, t1):
        """RMS amplitude of what the sink played between two monotonic times."""
        wait_until(f"sound recorded up to {t1:.2f}",
                   lambda: self.start + self.received / (4 * RATE) >= t1 + 0.05, t1 - time.monotonic() + SLOW)
        with self.lock:
            data = b"".join(self.chunks)
            self.chunks = [data]
            check(t0 >= self.start, "measuring sound from before the recording began")
            first, last = (4 * round((t - self.start) * RATE) for t in (t0, t1))
        path = os.path.join(self.desktop.dir, "stretch.raw")
        with open(path, "wb") as f:
            f.write(data[first:last])
        stat = subprocess.run(["sox", "-t", "raw", "-r", str(RATE), "-e", "signed-integer", "-b", "16",
                               "-c", "2", path, "-n", "stat"], env=self.desktop.env,
                              capture_output=True, text=True, check=True).stderr
        return float(re.search(r"RMS\s+amplitude:\s+(\S+)", stat)[1])

    def check_audible(self, t0, t1, what):
        level = self.rms(t0, t1)
        check(level > AUDIBLE, f"{what}: no music, RMS {level:.5f} (wanted above {AUDIBLE})")

    def check_silent(self, t0, t1, what):
        level = self.rms(t0, t1)
        check(level < SILENT, f"{what}: sound where there should be none, RMS {level:.5f}")
