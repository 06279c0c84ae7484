"""The set-up scripts as a caller sees them, over stand-ins for cmake, apt-get and dpkg-query:
python3 setup_test.py path/to/repository."""

import gzip
import http.client
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = None

# Records each call of the program it stands in for; dpkg-query finds everything installed.
STAND_IN = """#!/bin/sh
echo "${0##*/} $*" >>"$CALLS"
[ "${0##*/}" = dpkg-query ] && printf 'install ok installed'
exit 0
"""


class Scripts(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        for name in ("cmake", "ctest", "apt-get", "dpkg-query", "sudo", "wine", "wineserver", "g++"):
            path = os.path.join(self.folder.name, name)
            with open(path, "w") as f:
                f.write(STAND_IN)
            os.chmod(path, 0o755)
        self.calls = os.path.join(self.folder.name, "calls")
        self.env = {**os.environ, "PATH": self.folder.name + ":/usr/bin:/bin", "CALLS": self.calls}

    def tearDown(self):
        self.folder.cleanup()

    def run_script(self, script, *args):
        done = subprocess.run(["bash", os.path.join(ROOT, "tools", script), *args], env=self.env,
                              capture_output=True, text=True, timeout=30)
        if not os.path.exists(self.calls):
            return done, ""
        with open(self.calls) as f:
            return done, f.read()

    def test_help_and_wrong_usage_say_every_mode_and_run_nothing(self):
        modes = {"setup.sh": ("run", "test", "install", "web", "packages"), "windows-test.sh": ("test", "build")}
        # arguments: (exit status, where the usage goes)
        cases = {(): (2, "stderr"), ("bogus",): (2, "stderr"), ("test", "extra"): (2, "stderr"),
                 ("--help",): (0, "stdout"), ("-h",): (0, "stdout")}
        for script, names in modes.items():
            for args, (status, where) in cases.items():
                with self.subTest(script=script, args=args):
                    done, calls = self.run_script(script, *args)
                    self.assertEqual(done.returncode, status, done.stderr)
                    usage = getattr(done, where)
                    for mode in names:
                        self.assertRegex(usage, rf"(?m)^  {mode} +\S", f"the usage tells nothing of {mode}")
                    self.assertEqual(calls, "", "a wrong or --help call ran something")

    def test_packages_says_when_nothing_is_missing(self):
        done, calls = self.run_script("setup.sh", "packages")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("Nothing is missing", done.stdout)
        self.assertNotIn("apt-get", calls)


class LockWait(unittest.TestCase):
    def test_waits_for_a_held_lock_saying_once_who_holds_it(self):
        with tempfile.NamedTemporaryFile() as lock:
            holder = subprocess.Popen([sys.executable, "-c", "import fcntl, sys, time\n"
                                       f"f = open({lock.name!r}, 'w'); fcntl.lockf(f, fcntl.LOCK_EX)\n"
                                       "print('held', flush=True); sys.stdin.read()"],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            try:
                self.assertEqual(holder.stdout.readline(), "held\n")
                script = (f"source {os.path.join(ROOT, 'tools', 'packages.sh')}; "
                          f"package_locks=(/nonexistent/lock {lock.name}); wait_for_package_locks; echo free")
                waiter = subprocess.Popen(["bash", "-c", script], stdout=subprocess.PIPE, text=True)
                said = waiter.stdout.readline()
                self.assertIn(f"(pid {holder.pid}) to free {lock.name}", said)
                time.sleep(0.5)  # long enough for a waiter that ignores the lock to have ended
                self.assertIsNone(waiter.poll(), "it went on while the lock was held")
                holder.stdin.close()
                holder.wait(10)
                out, _ = waiter.communicate(timeout=30)
                self.assertEqual(out, "free\n", "it said more than one line, or did not go on once free")
            finally:
                holder.kill()


class Skipped(unittest.TestCase):
    def test_each_kind_of_skip_is_named_with_its_reason(self):
        junit = """<testsuite>
<testcase name="packaging.apt-install" status="notrun"><skipped message="SKIP_RETURN_CODE=77"/>
<system-out>making a new Debian 12
SKIPPED: apt-get update failed in the new system (network?)
</system-out></testcase>
<testcase name="FluidCommands.Root" status="notrun"><skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
<system-out>[ RUN      ] FluidCommands.Root
music/tests/fluidcommands_test.cpp:604: Skipped
only root can give a folder to another user

[  SKIPPED ] FluidCommands.Root (0 ms)
</system-out></testcase>
<testcase name="e2e.leak-check" status="notrun"><skipped message="SKIP_RETURN_CODE=77"/>
<system-out>SKIP leak-check: the program carries no address sanitizer</system-out></testcase>
<testcase name="race.soak" status="run"><system-out>SKIPPED: not a skip, it passed</system-out></testcase>
</testsuite>"""
        tap = "ok 1 - the page loads\nok 2 - the page in Firefox # SKIP no Firefox here\n"
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "ctest-1.xml"), "w") as f:
                f.write(junit)
            with open(os.path.join(folder, "node.tap"), "w") as f:
                f.write(tap)
            done = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "skipped-tests.py"), folder],
                                  capture_output=True, text=True, timeout=30, check=True)
        self.assertEqual([line.strip() for line in done.stdout.splitlines()], [
            "skipped packaging.apt-install: apt-get update failed in the new system (network?)",
            "skipped FluidCommands.Root: only root can give a folder to another user",
            "skipped e2e.leak-check: the program carries no address sanitizer",
            "skipped the page in Firefox: no Firefox here"])


class ServeSite(unittest.TestCase):
    """setup.sh web's server, on a folder with a page, a script, a folder without a page and links
    that lead out of it."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        site = os.path.join(self.folder.name, "site")
        os.makedirs(os.path.join(site, "empty"))
        with open(os.path.join(site, "index.html"), "w") as f:
            f.write("<p>the page</p>")
        with open(os.path.join(site, "game.js"), "w") as f:
            f.write("tick();\n" * 400)
        with open(os.path.join(self.folder.name, "secret"), "w") as f:
            f.write("not the site's")
        os.symlink(os.path.join(self.folder.name, "secret"), os.path.join(site, "secret"))
        os.symlink(self.folder.name, os.path.join(site, "up"))
        with socket.socket() as probe:  # a port nobody holds, most likely still free a moment later
            probe.bind(("127.0.0.1", 0))
            self.port = probe.getsockname()[1]
        self.server = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools", "serve-site.py"), site,
                                        "--port", str(self.port)], stdout=subprocess.PIPE, text=True)
        self.announced = self.server.stdout.readline()

    def tearDown(self):
        self.server.kill()
        self.server.wait()
        self.server.stdout.close()
        self.folder.cleanup()

    def get(self, path, **headers):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        connection.request("GET", path, headers=headers)
        answer = connection.getresponse()
        body = answer.read()
        connection.close()
        return answer.status, answer.getheader("Content-Encoding"), body

    def test_serves_the_site_alone_compressed_where_accepted(self):
        self.assertIn(f"http://127.0.0.1:{self.port}/", self.announced)
        self.assertEqual(self.get("/"), (200, None, b"<p>the page</p>"))
        status, encoding, body = self.get("/game.js", **{"Accept-Encoding": "gzip"})
        self.assertEqual((status, encoding, gzip.decompress(body)), (200, "gzip", b"tick();\n" * 400))
        # none of these is a file of the site
        for path in ("/empty/", "/secret", "/up/secret", "/../secret", "/%2e%2e/secret", "/nothing"):
            with self.subTest(path=path):
                status, _, body = self.get(path)
                self.assertEqual(status, 404, body)
                self.assertNotIn(b"not the site's", body)

    def test_serves_the_builds_compressed_copy_unless_older_than_its_file(self):
        # A copy that says which it is: served as it is, not the file compressed again.
        copy = os.path.join(self.folder.name, "site", "game.js.gz")
        with open(copy, "wb") as f:
            f.write(gzip.compress(b"the build's copy\n", mtime=0))
        status, encoding, body = self.get("/game.js", **{"Accept-Encoding": "gzip"})
        self.assertEqual((status, encoding, gzip.decompress(body)), (200, "gzip", b"the build's copy\n"))
        self.assertEqual(self.get("/game.js")[2], b"tick();\n" * 400)  # no gzip accepted: the file
        os.utime(copy, ns=(0, 0))  # left over from an earlier build
        status, encoding, body = self.get("/game.js", **{"Accept-Encoding": "gzip"})
        self.assertEqual((status, encoding, gzip.decompress(body)), (200, "gzip", b"tick();\n" * 400))

    def test_a_taken_port_says_so_in_one_line_and_announces_nothing(self):
        again = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "serve-site.py"), self.folder.name,
                                "--port", str(self.port)], capture_output=True, text=True, timeout=30)
        self.assertEqual((again.returncode, again.stdout), (1, ""))
        self.assertEqual(len(again.stderr.splitlines()), 1, again.stderr)
        self.assertIn(str(self.port), again.stderr)


if __name__ == "__main__":
    ROOT = sys.argv.pop(1)
    unittest.main()
