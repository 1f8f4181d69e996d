"""What the end-to-end drivers of vek-host share: their command line, a scratch directory for
each test, and the batch seed rule, written independently of the tool.

A driver runs the tests of one class:

    DRIVER --vek-host PATH --work-dir DIR [--scripted-module PATH] [--emulator ARG]...
           [driver's own options] CLASS

and exits 0 when they pass, 1 when one fails, 77 when every test was skipped (CTest's
SKIP_RETURN_CODE).
"""

import argparse
import os
import shutil
import signal
import time
import unittest

# The parsed command line, set by run_test_class before any test runs.
ARGS = None


def batch_seed(first_hex, index):
    """Seed `index` of a batch: the first seed's bytes 0..7, read as a little-endian u64, plus
    the index (wrapping); bytes 8..31 unchanged."""
    first = bytes.fromhex(first_hex)
    low = (int.from_bytes(first[:8], "little") + index) % (1 << 64)
    return (low.to_bytes(8, "little") + first[8:]).hex()


def live_processes(field, value):
    """The live processes whose /proc stat field after the command (0 state, 1 ppid, 2 pgrp,
    3 session) is `value`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[field]) == value and fields[0] != "Z":
            found.append(int(entry))
    return found


def session_processes(session):
    """The live processes of a session, by reading /proc: every process vek-host starts stays in
    the session of the command it was started from."""
    return live_processes(3, session)


def kill_session(session):
    """Kills every live process of a session (session_processes), so that a test's cleanup
    leaves none of the tool's processes behind, whatever state it stopped in."""
    for pid in session_processes(session):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def child_processes(parent):
    """The live children of a process: a batch's workers, or a worker's call."""
    return live_processes(1, parent)


def wait_until(condition, what, seconds=60, interval=0.02):
    """Polls until the condition holds; fails after `seconds`, a bound on a hang, not a
    measurement."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(interval)
    raise AssertionError("timed out waiting until " + what)


class ScratchTestCase(unittest.TestCase):
    """A test with a fresh directory of its own under --work-dir."""

    def setUp(self):
        self.work = os.path.join(ARGS.work_dir, self.id().rsplit(".", 1)[-1])
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)

    def path(self, name):
        return os.path.join(self.work, name)

    def vek_command(self, *args):
        """vek-host with these arguments, through the emulator where there is one."""
        return ARGS.emulator + [ARGS.vek_host, *args]


def run_test_class(namespace, extra_options=()):
    """Parses the command line, then runs the class it names, found in `namespace` (a driver's
    globals()); returns the exit status."""
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--vek-host", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--scripted-module")
    parser.add_argument("--emulator", action="append", default=[])
    for option in extra_options:
        parser.add_argument(option)
    parser.add_argument("test_class")
    ARGS = parser.parse_args()
    suite = unittest.TestLoader().loadTestsFromTestCase(namespace[ARGS.test_class])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    return 77 if len(result.skipped) == result.testsRun else 0
