#!/usr/bin/env python3
"""vek-host's readers and options against hostile input, end to end: every case is a row of one
table, with the exit status, a text the tool's standard error or output must hold, and the most
memory its process may have had resident (on this machine's own build: an emulator adds its own).
Compressed bombs are made here from a few bytes.

    vek_host_input_test.py --vek-host PATH --work-dir DIR --scripted-module PATH
                           [--emulator ARG]... CLASS

Runs the tests of one class. Exit status 0 when they pass, 1 when one fails, 77 when every test
was skipped (CTest's SKIP_RETURN_CODE).
"""

import os
import subprocess
import sys

import vek_host_harness as harness


ZERO_SEED = "0" * 64
SMALL_CNF = "p cnf 3 2\n1 2 0\n-3 0\n"
MIB = 1 << 20


class InputTableTest(harness.ScratchTestCase):
    """Each row: the arguments, the bytes on standard input (or None), the exit status, a text
    the output must hold, and the most mebibytes the tool's process may have had resident."""

    def write(self, name, data):
        with open(self.path(name), "wb") as file:
            file.write(data if isinstance(data, bytes) else data.encode())
        return self.path(name)

    def run_row(self, args, stdin_bytes):
        """The exit status, standard output and error, and the peak resident KiB of the run."""
        stdin = open(self.write("stdin", stdin_bytes), "rb") if stdin_bytes is not None else None
        with open(self.path("out"), "w+b") as out, open(self.path("err"), "w+b") as err:
            process = subprocess.Popen(self.vek_command(*args), stdin=stdin or subprocess.DEVNULL,
                                       stdout=out, stderr=err)
            _, status, usage = os.wait4(process.pid, 0)
            process.returncode = os.waitstatus_to_exitcode(status)
            out.seek(0)
            err.seek(0)
            text = out.read().decode(errors="replace") + err.read().decode(errors="replace")
        if stdin:
            stdin.close()
        return process.returncode, text, usage.ru_maxrss

    def check_rows(self, rows):
        for args, stdin_bytes, status, text, most_mib in rows:
            with self.subTest(args=[arg[:60] for arg in args]):
                returncode, output, resident_kib = self.run_row(args, stdin_bytes)
                self.assertEqual(returncode, status, output)
                self.assertIn(text, output)
                if not harness.ARGS.emulator:
                    self.assertLessEqual(resident_kib, most_mib * 1024, output)

    def test_empty_values_and_decimal_options(self):
        cnf = self.write("small.cnf", SMALL_CNF)
        batch = ["batch", "--track", "num_variables=20,clause_ratio=4200", "--seeds", "1"]
        rows = [
            (["solve", ""], None, 2, "FILE: empty path", 50),
            (["solve", "--track", ""], None, 2, "--track: empty value", 50),
            (["solve", "--seed", ""], None, 2, "--seed: empty value", 50),
            (["generate", "--seed", ""], None, 2, "--seed: empty value", 50),
            ([*batch, "--first-seed", ""], None, 2, "--first-seed: empty value", 50),
            (["solve", cnf, "--timeout", "0x10"], None, 2,
             "a positive number of seconds, not '0x10'", 50),
            (["solve", cnf, "--timeout", " 5"], None, 2,
             "a positive number of seconds, not ' 5'", 50),
            ([*batch, "--jobs", "0x2"], None, 2,
             "--jobs: expected a decimal count in 1..4096, found '0x2'", 50),
            ([*batch, "--jobs", " 2"], None, 2,
             "--jobs: expected a decimal count in 1..4096, found ' 2'", 50),
            (["solve", cnf, "--timeout", "2.5", "--module", harness.ARGS.scripted_module],
             None, 0, "solved", 50),
        ]
        self.check_rows(rows)


if __name__ == "__main__":
    sys.exit(harness.run_test_class(globals()))
