#!/usr/bin/env python3
"""vek-host under hostile input, full or closed output and signals, end to end through the
command line (and the cross build's emulator where there is one): huge declared sizes end within
the memory limit, output that cannot be written fails the command, and a signal leaves no
process and no temporary file behind.

    vek_host_hardening_test.py --vek-host PATH --work-dir DIR --scripted-module PATH
                               [--emulator ARG]... CLASS

Runs the tests of one class. Exit status 0 when they pass, 1 when one fails, 77 when every test
was skipped (CTest's SKIP_RETURN_CODE).
"""

import base64
import hashlib
import json
import os
import resource
import signal
import stat
import subprocess
import sys
import threading

import vek_host_harness as harness


ZERO_SEED = "0" * 64
SMALL_CNF = "p cnf 4 5\n3 -1 -4 0\n2 -3 0\n1 -4 3 0\n-1 3 4 0\n2 0\n"
THREE_CNF = "p cnf 3 2\n1 2 0\n-3 0\n"
SMALL_TRACK = "num_variables=50,clause_ratio=4200"
TINY_TRACK = "num_variables=5,clause_ratio=4200"
# Held calls ("over:10:..."): more variables than the challenge of the tool's probe of reuse, so
# that the probe goes through and the calls held are served.
HELD_CNF = "p cnf 12 2\n1 12 0\n-3 0\n"
HELD_TRACK = "num_variables=12,clause_ratio=4200"
HUGE_TRACK = "num_variables=100000000,clause_ratio=100000"
EXPECTATION = "expected a base64-encoded, zstd-compressed, binary-serialised Solution: "
# Small enough that the huge declarations meet it at once, large enough for the small cases.
SMALL_LIMIT = "64M"
SMALL_LIMIT_BYTES = 64 << 20
WAIT_SECONDS = 30


def zstd_frame_without_content_size(*pieces):
    """A zstd frame of the pieces' bytes, as a compressor writing to a pipe makes it: no content
    size recorded. Built by hand from the format's raw and run-length blocks (each piece in
    blocks of its own; a run of one byte costs four bytes, whatever its length up to 128 KiB),
    so that huge texts take a few kilobytes."""
    block_limit = 1 << 17
    frame = bytearray(b"\x28\xb5\x2f\xfd")
    frame += bytes([0x00, 0x38])  # descriptor: no content size, no checksum; window 2^17

    def block(kind, size, payload, last):
        header = int(last) | kind << 1 | size << 3
        return header.to_bytes(3, "little") + payload

    blocks = []
    for data in pieces:
        for at in range(0, len(data), block_limit):
            run = data[at:at + block_limit]
            if len(run) > 1 and run.count(run[0]) == len(run):
                blocks.append((1, len(run), run[:1]))
            else:
                blocks.append((0, len(run), run))
    if not blocks:
        blocks.append((0, 0, b""))
    for index, (kind, size, payload) in enumerate(blocks):
        frame += block(kind, size, payload, index == len(blocks) - 1)
    return bytes(frame)


def serialised_solution(values, declared=None):
    """The binary serialisation of a Solution; `declared` replaces the header's n."""
    n = len(values) if declared is None else declared
    bits = bytearray((len(values) + 7) // 8)
    for v, value in enumerate(values):
        bits[v // 8] |= value << (v % 8)
    return bytes([1]) + n.to_bytes(8, "little") + bytes(bits)


def solution_text(*pieces):
    return base64.b64encode(zstd_frame_without_content_size(*pieces)).decode()


def huge_solution_text():
    """About 11 KB of text whose header declares n = 2^31 and whose frame holds all its bits."""
    n = 1 << 31
    return solution_text(bytes([1]) + n.to_bytes(8, "little"), bytes(n // 8))


class HardeningTestCase(harness.ScratchTestCase):
    def setUp(self):
        super().setUp()
        self.cnf = self.write("small.cnf", SMALL_CNF)
        self.three = self.write("three.cnf", THREE_CNF)

    def write(self, name, text):
        with open(self.path(name), "w") as file:
            file.write(text)
        return self.path(name)

    def vek(self, *args, cwd=None, **streams):
        # Standard input is closed off: solve would read a formula from a pipe the test inherits.
        options = {"stdout": subprocess.PIPE, "stderr": subprocess.PIPE,
                   "stdin": subprocess.DEVNULL}
        options.update(streams)
        return subprocess.run(self.vek_command(*args), text=True, timeout=600, cwd=cwd, **options)

    def scripted(self, *args):
        return ["--module", harness.ARGS.scripted_module, *args]


class HostileInputTest(HardeningTestCase):
    """Every refusal and bound of hostile or careless input, as a table: arguments, the exit
    status, and a text that standard output or standard error must hold."""

    def test_the_table(self):
        directory = self.path("a-directory")
        os.makedirs(directory)
        many_clauses = self.write("many.cnf", "p cnf 3 100000000\n" + "1 2 3 0\n" * 5000)
        big_json = self.write("big.json", '{"seed": "%s", "num_variables": 3, "clauses": [%s]}'
                              % (ZERO_SEED, ",".join(["[1, 2, 3]"] * 200000)))
        # Records for audit: a line beyond the limit after a summary line, one nested deep.
        long_record = self.write("long.jsonl", '{"summary": {}}\n{"seed": "%s"}\n'
                                 % ("0" * 70000))
        deep_record = self.write("deep.jsonl", "[" * 100000 + "]" * 100000 + "\n")
        # Lists of files for batch: one path longer than the limit, many short ones beyond it.
        long_list = self.write("long-list.txt", self.cnf + "\n" + "x" * 70000 + "\n")
        many_paths = self.write("many-paths.txt", "p.cnf\n" * 4000)
        valid = solution_text(serialised_solution([1, 0, 0]))
        wrong = solution_text(serialised_solution([0, 0, 1]))
        limit = ["--memory-limit", SMALL_LIMIT]
        limit_text = "beyond the memory limit of %d bytes (--memory-limit)" % SMALL_LIMIT_BYTES
        cases = [
            # Declared sizes beyond the limit, in the tool's own reading and drawing.
            (["solve", "--track", HUGE_TRACK], 2,
             "--track: drawing a challenge of 10000000000 clauses needs "),
            (["batch", "--track", HUGE_TRACK, "--seeds", "2"], 2,
             "--track: drawing a challenge of 10000000000 clauses needs "),
            (["solve", "--track", "num_variables=1000000,clause_ratio=4200", *limit], 2,
             "--track: drawing a challenge of 4200000 clauses needs "),
            (["solve", "--dimacs", self.cnf, "--memory-limit", "1K", *self.scripted()], 0,
             "solved"),
            (["solve", "--dimacs", many_clauses, "--memory-limit", "100K"], 2,
             many_clauses + ": the challenge needs "),
            (["solve", "--challenge", big_json, "--memory-limit", "1M"], 2,
             big_json + ": the challenge needs "),
            (["audit", long_record, "--memory-limit", "64K", *self.scripted()], 2,
             long_record + " line 2 needs 65537 bytes, beyond the memory limit of 65536 bytes "
             "(--memory-limit)"),
            (["batch", "--files-from", long_list, "--seeds", "1", "--memory-limit", "64K",
              *self.scripted()], 2,
             "--files-from " + long_list + " line 2 needs 65537 bytes, beyond the memory limit"),
            (["batch", "--files-from", many_paths, "--seeds", "1", "--memory-limit", "64K",
              *self.scripted()], 2,
             "--files-from " + many_paths + " line 1772 needs 65564 bytes, beyond the memory "
             "limit"),
            # A batch's tally keeps 16 bytes of each call of its shard, twice over for files.
            (["batch", "--track", TINY_TRACK, "--seeds", "100000", "--shard", "0/1000",
              "--memory-limit", "1599", *self.scripted()], 2,
             "the batch's tally of 100 calls (16 bytes a call, kept for exact percentiles) "
             "needs 1600 bytes, beyond the memory limit of 1599 bytes (--memory-limit)"),
            (["batch", "--track", TINY_TRACK, "--seeds", "100000", "--shard", "0/1000",
              "--memory-limit", "1600", *self.scripted()], 0, "errors         0"),
            (["batch", self.cnf, "--seeds", "100", "--memory-limit", "3199", *self.scripted()],
             2, "the batch's tally of 100 calls (16 bytes a call for the batch and as many for "
             "its file, kept for exact percentiles) needs 3200 bytes, beyond the memory limit "
             "of 3199 bytes"),
            # Standard input can be read only once.
            (["batch", "-", "-", "--seeds", "2", *self.scripted()], 2,
             "standard input (-) is given twice, and it can be read only once"),
            (["batch", self.cnf, "-", "--files-from", "-", "--seeds", "2", *self.scripted()], 2,
             "standard input (-) can be read only once, and --files-from - reads the list of "
             "files there"),
            (["audit", deep_record, *self.scripted()], 2,
             deep_record + " line 1: nested more than 64 deep: not a record of vek-host"),
            (["verify", "--dimacs", self.three, "--solution", huge_solution_text()], 2,
             EXPECTATION + "the header gives 2147483648 variables, more than the 3 a solution "
             "here may hold; the rest is not decompressed"),
            # A module's request beyond the limit: out of memory, status 4.
            (["solve", "--dimacs", self.cnf, *limit, *self.scripted("--hyperparameters",
                                                                       "allocate-huge")],
             4, "out of memory: the module asked for 1099511627776 bytes (aligned to 8)"),
            (["solve", "--memory-limit", "0"], 2, "--memory-limit: expected a byte count"),
            (["solve", "--memory-limit", "12X"], 2, "--memory-limit: expected a byte count"),
            (["solve", "--memory-limit", "99999999999999999999"], 2, "--memory-limit"),
            # Empty paths are refused, not taken for "not given".
            (["solve", "--dimacs", ""], 2, "--dimacs: empty path"),
            (["solve", "--challenge", ""], 2, "--challenge: empty path"),
            (["verify", "--dimacs", "", "--solution", valid], 2, "--dimacs: empty path"),
            (["verify", "--dimacs", self.three, "--solution-file", ""], 2,
             "--solution-file: empty path"),
            (["solve", "--module", ""], 2, "--module: empty path"),
            (["solve", "--dimacs", self.cnf, "--solution-output", ""], 2,
             "--solution-output: empty path"),
            # Counts are decimal, and out of range is refused rather than clamped.
            (["solve", "--dimacs", self.cnf, "--fuel", "010", "--json", *self.scripted()], 0,
             '"budget":"10",'),
            (["solve", "--fuel", "0x10"], 2, "--fuel: expected a decimal count in "
             "0..9223372036854775807, found '0x10'"),
            (["solve", "--fuel", "18446744073709551616"], 2, "--fuel: expected a decimal count"),
            (["solve", "--fuel", "9223372036854775808"], 2, "--fuel: expected a decimal count"),
            (["solve", "--fuel", "-1"], 2, "--fuel: expected a decimal count"),
            # Solution texts: what is wrong, said plainly; any zstd frame is read.
            (["verify", "--dimacs", self.three, "--solution-file", directory], 2,
             "--solution-file: " + directory + " is a directory, not a file"),
            (["solve", "--dimacs", directory], 2, directory + ": cannot read: Is a directory"),
            (["verify", "--dimacs", self.three, "--solution", "QR=="], 2,
             EXPECTATION + "character 2 ('R') sets bits beyond the last byte"),
            (["verify", "--dimacs", self.three, "--solution", valid], 0, "verdict        valid"),
            (["verify", "--dimacs", self.three, "--solution", wrong], 1,
             "verdict        invalid: clause 1"),
        ]
        for args, status, text in cases:
            with self.subTest(args=[arg[:80] for arg in args]):
                result = self.vek(*args)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(text, result.stdout + result.stderr)
        self.assertEqual(sorted(os.listdir(self.work)),
                         sorted(["a-directory", "big.json", "deep.jsonl", "long-list.txt",
                                 "long.jsonl", "many-paths.txt", "many.cnf", "small.cnf",
                                 "three.cnf"]))

    def test_out_of_memory_in_json_and_in_a_batch(self):
        result = self.vek("solve", "--dimacs", self.cnf, "--memory-limit", SMALL_LIMIT, "--json",
                          *self.scripted("--hyperparameters", "allocate-huge"))
        self.assertEqual(result.returncode, 4, result.stderr)
        call = json.loads(result.stdout)
        self.assertEqual(call["status"], "out_of_memory")
        refused = call["out_of_memory"]
        # In use: the hyperparameter text the module holds and the challenge lent to it, which
        # share the limit; the challenge's storage holds at least its 12 literals, 5 clause
        # ends and 5 entries of the boundary record.
        challenge = refused.pop("in_use") - len("allocate-huge")
        self.assertEqual(refused, {"request": 1 << 40, "alignment": 8,
                                   "limit": SMALL_LIMIT_BYTES})
        entries = 12 * 4 + 5 * 8 + 5 * 16
        self.assertGreaterEqual(challenge, entries)
        self.assertLess(challenge, 2 * entries)
        result = self.vek("batch", "--track", SMALL_TRACK, "--seeds", "3", "--jobs", "2",
                          "--memory-limit", SMALL_LIMIT, "--json",
                          *self.scripted("--hyperparameters", "allocate-huge"))
        self.assertEqual(result.returncode, 0, result.stderr)
        summary = json.loads(result.stdout.splitlines()[-1])["summary"]
        self.assertEqual((summary["out_of_memory"], summary["errors"], summary["not_solved"]),
                         (3, 0, 0))

    def test_a_bare_module_name_is_a_path_in_the_current_directory(self):
        directory, name = os.path.split(harness.ARGS.scripted_module)
        result = self.vek("solve", "--dimacs", self.cnf, "--module", name, cwd=directory)
        self.assertEqual(result.returncode, 0, result.stderr)


class RealModuleLimitTest(HardeningTestCase):
    """Huge declared sizes on the real module: the host refuses the call at once as out of
    memory, since the module's least need for the variables exceeds the limit."""

    def test_huge_declarations_end_as_out_of_memory(self):
        huge_dimacs = self.write("huge.cnf", "p cnf 2147483647 1\n1 0\n")
        huge_json = self.write("huge.json", '{"seed": "%s", "num_variables": 2147483647, '
                               '"clauses": [[1]]}' % ZERO_SEED)
        large_json = self.write("large.json", '{"seed": "%s", "num_variables": 536870912, '
                                '"clauses": [[1]]}' % ZERO_SEED)
        cases = [
            ["--dimacs", huge_dimacs],
            ["--challenge", huge_json],
            ["--challenge", large_json, "--fuel", "1000000"],
        ]
        for args in cases:
            with self.subTest(args=args):
                result = self.vek("solve", *args, "--memory-limit", SMALL_LIMIT)
                self.assertEqual(result.returncode, 4, result.stderr)
                self.assertIn("vek-host: out of memory: the module needs at least ",
                              result.stderr)
                self.assertIn("beyond the memory limit of %d bytes (--memory-limit); the module "
                              "was not called" % SMALL_LIMIT_BYTES, result.stderr)


    def test_the_floor_the_host_refuses_by_stays_below_the_modules_peak(self):
        # The host's floor for a challenge of n variables: 13 bytes for each and one more.
        n = 1000000
        sparse = self.write("sparse.cnf", "p cnf %d 1\n1 0\n" % n)
        result = self.vek("solve", sparse, "--json", "--fuel", "100000000")
        call = json.loads(result.stdout)
        self.assertGreaterEqual(call["memory"]["peak"], 13 * (n + 1), call)


class OutputFailureTest(HardeningTestCase):
    """Standard output full or closed: an error on standard error and a non-zero status, for
    every command that reports there."""

    def test_full_and_closed_standard_output(self):
        valid = solution_text(serialised_solution([1, 0, 0]))
        commands = [
            ["solve", "--dimacs", self.cnf, *self.scripted()],
            ["solve", "--dimacs", self.cnf, "--json", *self.scripted()],
            ["verify", "--dimacs", self.three, "--solution", valid],
            ["batch", "--track", SMALL_TRACK, "--seeds", "2", *self.scripted()],
            ["batch", "--track", SMALL_TRACK, "--seeds", "2", "--json", *self.scripted()],
            ["generate", "--seed", ZERO_SEED, "--track", SMALL_TRACK],
            ["--version"],
            ["solve", "--help"],
        ]
        for args in commands:
            with open("/dev/full", "w") as full:
                with self.subTest(args=args, output="/dev/full"):
                    result = self.vek(*args, stdout=full)
                    self.assertNotEqual(result.returncode, 0)
                    self.assertIn("cannot write to standard output: No space left on device",
                                  result.stderr)
            with self.subTest(args=args, output="closed"):
                result = subprocess.run(
                    ["/bin/sh", "-c", 'exec "$@" >&-', "sh", *self.vek_command(*args)],
                    stderr=subprocess.PIPE, text=True, timeout=600)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("cannot write to standard output: Bad file descriptor",
                              result.stderr)


class OutputPlaceTest(HardeningTestCase):
    """Where an output goes: a path that is not a regular file is written in place, never
    renamed over, and a sweep never writes through a symbolic link it did not make."""

    def writers(self, output):
        generate = ["generate", "--seed", ZERO_SEED, "--track", SMALL_TRACK, "--output", output]
        solve = ["solve", "--dimacs", self.cnf, "--solution-output", output, *self.scripted()]
        return [generate, solve]

    def read_fifo(self, fifo):
        received = []
        reader = threading.Thread(target=lambda: received.append(open(fifo, "rb").read()))
        reader.start()
        return reader, received

    def test_fifos_devices_and_links_are_written_in_place(self):
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        # The null device and /dev/stdout, made here so that a fault cannot replace the
        # system's own: a device node needs the privilege to make one.
        null = self.path("null")
        try:
            os.mknod(null, stat.S_IFCHR | 0o666, os.makedev(1, 3))
            open(null, "w").close()
        except OSError:
            null = None
        stdout = self.path("stdout")
        os.symlink("/proc/self/fd/1", stdout)
        for args in self.writers(fifo):
            with self.subTest(args=args[0], target="fifo"):
                reader, received = self.read_fifo(fifo)
                result = self.vek(*args)
                reader.join(timeout=WAIT_SECONDS)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(received and received[0], "the FIFO's reader got nothing")
                self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))
        for args in self.writers(stdout):
            with self.subTest(args=args[0], target="/dev/stdout"):
                result = self.vek(*args)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(os.path.islink(stdout))
                self.assertIn("p cnf 50 210" if args[0] == "generate" else "\n", result.stdout)
        for args in self.writers(null) if null else []:
            with self.subTest(args=args[0], target="/dev/null"):
                result = self.vek(*args)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(stat.S_ISCHR(os.lstat(null).st_mode))
        self.assertEqual(sorted(os.listdir(self.work)),
                         sorted(["fifo", "small.cnf", "stdout", "three.cnf"] +
                                (["null"] if null else [])))

    def test_a_sweep_does_not_follow_a_planted_link(self):
        target = self.path("planted-target")
        link = self.path("sweep.jsonl")
        os.symlink(target, link)
        result = self.vek("sweep", "--variables", "50", "--ratios", "4200", "--seeds", "1",
                          "--output", link, *self.scripted())
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("'%s' is a symbolic link" % link, result.stderr)
        self.assertFalse(os.path.lexists(target))


class SignalTest(HardeningTestCase):
    """A signal to the tool's process alone: nothing it started goes on running, and no
    temporary file stays."""

    def start(self, *args):
        process = subprocess.Popen(self.vek_command(*args), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(self.kill_session, process)
        return process

    def kill_session(self, process):
        harness.kill_session(process.pid)
        process.wait(timeout=WAIT_SECONDS)

    def assert_ends_alone(self, process, signal_number):
        process.send_signal(signal_number)
        self.assertEqual(process.wait(timeout=WAIT_SECONDS), -signal_number)
        harness.wait_until(lambda: not harness.session_processes(process.pid),
                           "the session is empty")

    def test_a_batch_ends_with_its_workers_and_their_calls(self):
        for signal_number in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=signal_number):
                process = self.start("batch", "--track", SMALL_TRACK, "--seeds", "8",
                                     "--jobs", "2",
                                     *self.scripted("--hyperparameters", "over:10:hang"))
                # The parent, two workers and the two processes serving their calls, which hang
                # (the probe's smaller challenge does not).
                harness.wait_until(lambda: len(harness.session_processes(process.pid)) >= 5,
                                   "the calls are under way")
                self.assert_ends_alone(process, signal_number)

    def test_solve_leaves_no_process_and_no_partial_solution(self):
        output = self.path("solution.txt")
        process = self.start("solve", "--dimacs", self.cnf, "--solution-output", output,
                             *self.scripted("--hyperparameters", "hang"))
        harness.wait_until(lambda: len(harness.session_processes(process.pid)) >= 2,
                           "the call is under way")
        self.assertTrue(any(name.startswith("solution.txt.partial-")
                            for name in os.listdir(self.work)))
        self.assert_ends_alone(process, signal.SIGTERM)
        self.assertNotIn("solution.txt", " ".join(os.listdir(self.work)))

    def start_generate(self, **options):
        output = self.path("k.cnf")
        process = subprocess.Popen(
            self.vek_command("generate", "--seed", ZERO_SEED, "--track",
                             "num_variables=1000000,clause_ratio=4200", "--output", output),
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True,
            **options)
        self.addCleanup(self.kill_session, process)
        return process

    def test_generate_leaves_no_temporary_file(self):
        for signal_number in (signal.SIGTERM, signal.SIGQUIT, signal.SIGUSR1, signal.SIGALRM,
                              signal.SIGXCPU, signal.SIGPIPE):
            with self.subTest(signal=signal_number):
                process = self.start_generate()
                # Held still once the temporary file appears, so that the signal comes while
                # it is being written.
                harness.wait_until(lambda: any(name.startswith("k.cnf.partial-")
                                               for name in os.listdir(self.work))
                                   or process.poll() is not None,
                                   "the temporary file appears", interval=0.001)
                process.send_signal(signal.SIGSTOP)
                self.assertIsNone(process.poll(), "generate finished before the signal")
                process.send_signal(signal_number)
                process.send_signal(signal.SIGCONT)
                self.assertEqual(process.wait(timeout=WAIT_SECONDS), -signal_number)
                process.stderr.close()
                self.assertEqual(sorted(os.listdir(self.work)), ["small.cnf", "three.cnf"])

    def test_the_file_size_limit_is_a_write_error(self):
        limit = 1 << 20
        process = self.start_generate(preexec_fn=lambda: resource.setrlimit(
            resource.RLIMIT_FSIZE, (limit, limit)))
        self.assertEqual(process.wait(timeout=WAIT_SECONDS), 2)
        self.assertIn("File too large", process.stderr.read().decode())
        process.stderr.close()
        self.assertEqual(sorted(os.listdir(self.work)), ["small.cnf", "three.cnf"])

    def test_a_sweep_ends_its_calls_first_and_can_be_rerun_at_once(self):
        output = self.path("sweep.jsonl")
        # The timeout is the sweep's own, so the rerun that resumes it gives it too: the calls
        # cut short by the signal then end within it.
        sweep = ["sweep", "--variables", "50", "--ratios", "4200", "--seeds", "4", "--jobs",
                 "2", "--output", output, "--timeout", "0.2",
                 *self.scripted("--hyperparameters", "hang")]
        process = self.start(*sweep)
        harness.wait_until(lambda: len(harness.session_processes(process.pid)) >= 5,
                           "the calls are under way")
        process.send_signal(signal.SIGTERM)
        self.assertEqual(process.wait(timeout=WAIT_SECONDS), -signal.SIGTERM)
        self.assertEqual(harness.session_processes(process.pid), [])
        rerun = self.vek(*sweep, "--quiet")
        self.assertEqual(rerun.returncode, 0, rerun.stderr)
        self.assertEqual(rerun.stderr, "")
        with open(output) as lines:
            calls = [line for line in map(json.loads, lines) if "index" in line]
        self.assertEqual(len(calls), 4)


class BatchUnderChangeTest(HardeningTestCase):
    """A batch keeps its word when things change under it: a file replaced while it runs, a
    worker killed. The scripted module's calls wait for a release file, so that the test acts
    while the first call is under way (one worker: the calls run in order), then lets every
    call go; the probe's smaller challenge is not held."""

    def setUp(self):
        super().setUp()
        self.release = self.path("release")

    def held(self, *args):
        return self.scripted("--hyperparameters", "over:10:wait-for:" + self.release, *args)

    def hold(self):
        if os.path.exists(self.release):
            os.remove(self.release)

    def let_go(self):
        open(self.release, "w").close()

    def start(self, *args):
        process = subprocess.Popen(self.vek_command(*args), stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True, start_new_session=True)
        self.addCleanup(self.end_session, process)
        return process

    def end_session(self, process):
        self.let_go()
        harness.kill_session(process.pid)
        process.communicate(timeout=WAIT_SECONDS)

    def worker_under_way(self, process):
        """The worker whose call is under way: a child of the tool with a child of its own."""
        found = []

        def look():
            found[:] = [worker for worker in harness.child_processes(process.pid)
                        if harness.child_processes(worker)]
            return found

        harness.wait_until(look, "a call is under way")
        return found[0]

    def finish(self, process):
        out, err = process.communicate(timeout=WAIT_SECONDS)
        harness.wait_until(lambda: not harness.session_processes(process.pid),
                           "the session is empty")
        return process.returncode, out, err

    def test_a_file_replaced_while_a_batch_runs_fails_the_calls_that_read_it(self):
        formula = self.write("formula.cnf", HELD_CNF)
        first, other = (hashlib.sha256(text.encode()).hexdigest()
                        for text in (HELD_CNF, SMALL_CNF))
        changed = ("%s changed while the batch ran: this call read a text of SHA-256 %s, the "
                   "batch's first read of it one of SHA-256 %s" % (formula, other, first))
        for form in ("json", "text"):
            with self.subTest(form=form):
                self.write("formula.cnf", HELD_CNF)
                self.hold()
                process = self.start("batch", formula, "--seeds", "3", "--jobs", "1",
                                     "--quiet", *(["--json"] if form == "json" else []),
                                     *self.held())
                self.worker_under_way(process)
                replacement = self.write("replacement.cnf", SMALL_CNF)
                os.replace(replacement, formula)
                self.let_go()
                status, out, err = self.finish(process)
                self.assertEqual(status, 1, err)
                if form == "text":
                    self.assertIn("errors         2\n               the first, at seed index 1: "
                                  + changed, out)
                    self.assertIn("files          %s: solved 1 of 3 (33.3%%), fuel p50 1000, "
                                  "p90 1000, max 1000; changed while the batch ran: 2 calls "
                                  "read another text than the first read, and count as errors"
                                  % formula, out)
                    continue
                lines = [json.loads(line) for line in out.splitlines()]
                self.assertEqual([(line["index"], line["status"], line["formula_sha256"],
                                   line["error"]) for line in lines[:-1]],
                                 [(0, "solved", first, None), (1, "error", None, changed),
                                  (2, "error", None, changed)])
                per_file = lines[-1]["summary"]["per_file"]
                self.assertEqual([(entry["formula_sha256"], entry["errors"],
                                   entry["changed_calls"]) for entry in per_file],
                                 [(first, 2, 2)])

    def test_a_killed_worker_is_replaced_and_its_call_recorded(self):
        killed = "the worker was killed by signal 9 (Killed) before it delivered the result"
        batch = ["batch", "--track", HELD_TRACK, "--seeds", "3", "--jobs", "1", "--json",
                 "--quiet", *self.held()]
        self.let_go()
        records = self.write("records.jsonl", self.vek(*batch).stdout)
        sweep_output = self.path("sweep.jsonl")
        commands = [
            batch,
            ["sweep", "--variables", "12", "--ratios", "4200", "--seeds", "3", "--jobs", "1",
             "--output", sweep_output, "--quiet", *self.held()],
            ["audit", records, "--jobs", "1", *self.scripted()],
        ]
        for args in commands:
            with self.subTest(command=args[0]):
                self.hold()
                process = self.start(*args)
                os.kill(self.worker_under_way(process), signal.SIGKILL)
                self.let_go()
                status, out, err = self.finish(process)
                self.assertEqual(status, 1, err)
                if args[0] == "audit":
                    self.assertEqual(
                        [line.split(": ", 1)[1] for line in out.splitlines()[:3]],
                        ["not replayed: " + killed, "agrees", "agrees"])
                    self.assertIn("agree          2\n", out)
                    self.assertIn("not replayed   1 (the worker died)", out)
                    continue
                if args[0] == "sweep":
                    with open(sweep_output) as output:
                        out = output.read()
                lines = [json.loads(line) for line in out.splitlines()]
                calls = sorted((line for line in lines if line["record"] == "call"),
                               key=lambda line: line["index"])
                self.assertEqual([(call["index"], call["error"]) for call in calls],
                                 [(0, killed), (1, None), (2, None)])
                summary = [line["summary"] for line in lines if line["record"] == "summary"]
                self.assertEqual([(part["errors"], sum(part[count] for count in (
                    "solved", "not_solved", "timed_out", "out_of_fuel", "out_of_memory",
                    "errors"))) for part in summary], [(1, 3)])


if __name__ == "__main__":
    sys.exit(harness.run_test_class(globals()))
