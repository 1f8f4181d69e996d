#!/usr/bin/env python3
"""vek-host as the SAT tools are used: the formula as a positional argument or on standard
input, compressed forms told by content, the competition output form with its exit statuses, the
wall-clock limit, --quiet, the short options, decimal seeds, the version, the progress's prefix,
the default seed and the warnings for a seed the solver cannot use and for a default challenge
nobody asked for; and every shell command of the README, run as written.

    vek_host_conventions_test.py --vek-host PATH --work-dir DIR --source-dir DIR
                                 [--scripted-module PATH] [--emulator ARG]... CLASS

Runs the tests of one class. Exit status 0 when they pass, 1 when one fails, 77 when every test
was skipped (CTest's SKIP_RETURN_CODE).
"""

import bz2
import gzip
import json
import lzma
import os
import re
import shlex
import signal
import subprocess
import sys

import vek_host_harness as harness


ZERO_SEED = "0" * 64
DEFAULT_SEED = "01" + "0" * 62
DEFAULT_TRACK = "num_variables=10000,clause_ratio=4200"
WARNING = "warning: {}: seed bytes 0..7 are all zero"

# Four variables, five clauses; the scripted module's search finds [0, 1, 0, 0] first.
SMALL_CNF = "c four variables\np cnf 4 5\n3 -1 -4 0\n2 -3 0\n1 -4 3 0\n-1 3 4 0\n2 0\n"
COMPRESSORS = {"plain": lambda data: data, "gzip": gzip.compress, "xz": lzma.compress,
               "bzip2": bz2.compress}
# Standard input of a habit's row that is a terminal.
TERMINAL = "terminal"


def on_a_terminal(command, **options):
    """Runs the command with standard input a terminal of its own, which nothing writes to."""
    controller, terminal = os.openpty()
    try:
        return subprocess.run(command, stdin=terminal, capture_output=True, timeout=600,
                              **options)
    finally:
        os.close(terminal)
        os.close(controller)


def clauses_of(dimacs_text):
    numbers = [int(token) for line in dimacs_text.splitlines()
               if line.strip() and line.split()[0] not in ("c", "p") for token in line.split()]
    clauses, clause = [], []
    for literal in numbers:
        if literal == 0:
            clauses.append(clause)
            clause = []
        else:
            clause.append(literal)
    return clauses


def competition_parts(stdout):
    """The comment, status and model lines of competition output, and the model's literals."""
    lines = stdout.splitlines()
    comments = [line for line in lines if line == "c" or line.startswith("c ")]
    status = [line for line in lines if line.startswith("s ")]
    values = [line for line in lines if line.startswith("v ")]
    literals = [int(token) for line in values for token in line.split()[1:]]
    return comments, status, values, literals


class ToolTestCase(harness.ScratchTestCase):
    def write(self, name, data):
        with open(self.path(name), "wb") as file:
            file.write(data if isinstance(data, bytes) else data.encode())
        return self.path(name)

    def vek(self, *args, stdin=None):
        # Without data of its own, standard input is closed off: solve would read a formula from
        # a pipe the test inherits.
        streams = {"stdin": subprocess.DEVNULL} if stdin is None else {"input": stdin}
        return subprocess.run(self.vek_command(*args), capture_output=True, timeout=600,
                              **streams)

    def scripted(self, *args, stdin=None):
        return self.vek(*args, "--module", harness.ARGS.scripted_module, stdin=stdin)

    def text(self, result):
        return result.stdout.decode(), result.stderr.decode()

    def assert_model(self, stdout, clauses, num_variables):
        comments, status, values, literals = competition_parts(stdout)
        self.assertEqual(status, ["s SATISFIABLE"])
        self.assertTrue(all(len(line) <= 80 for line in values), values)
        self.assertEqual(literals[-1], 0)
        self.assertEqual([abs(literal) for literal in literals[:-1]],
                         list(range(1, num_variables + 1)))
        chosen = set(literals[:-1])
        for clause in clauses:
            self.assertTrue(any(literal in chosen for literal in clause), clause)
        lines = stdout.splitlines()
        self.assertEqual(lines[:len(comments)], comments, "the comments come first")
        return comments


class ConventionsTest(ToolTestCase):
    """The conventions, on the scripted module."""

    def test_positional_formula_in_every_form_and_from_standard_input(self):
        for form, compress in COMPRESSORS.items():
            with self.subTest(form=form):
                data = compress(SMALL_CNF.encode())
                name = self.write("formula." + form + ".data", data)  # the name tells nothing
                for args, stdin in (([name], None), (["-"], data), (["--dimacs", "-"], data)):
                    result = self.scripted("solve", *args, "--json", stdin=stdin)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    call = json.loads(result.stdout)
                    self.assertEqual((call["challenge"]["num_clauses"], call["status"]),
                                     (5, "solved"))
                    expected = "standard input" if stdin else name
                    self.assertEqual(call["challenge"]["file"], expected)
                verified = self.vek("verify", name, "--solution", call["solution"], "--quiet")
                self.assertEqual((verified.returncode, verified.stdout), (0, b""))

    def test_solve_reads_a_redirected_standard_input_when_no_formula_is_named(self):
        cnf = self.write("small.cnf", SMALL_CNF)
        seed = "02" + "0" * 62
        track = ["--track", "num_variables=4,clause_ratio=1000"]
        # (arguments, standard input, the challenge's source and seed)
        cases = [([], "pipe", "dimacs", DEFAULT_SEED),
                 ([], "regular file", "dimacs", DEFAULT_SEED),
                 (["--seed", seed], "pipe", "dimacs", seed),
                 (track, "pipe", "track", DEFAULT_SEED),
                 (track + ["--seed", seed], "regular file", "track", seed),
                 (["--challenge", self.write("small.json", json.dumps(
                     {"seed": seed, "num_variables": 1, "clauses": [[1]]}))],
                  "pipe", "challenge", seed)]
        for args, stdin, source, expected_seed in cases:
            with self.subTest(args=args, stdin=stdin):
                with open(cnf, "rb") as file:
                    streams = {"input": SMALL_CNF.encode()} if stdin == "pipe" else {"stdin": file}
                    result = subprocess.run(
                        self.vek_command("solve", "--json", *args, "--module",
                                         harness.ARGS.scripted_module),
                        capture_output=True, timeout=600, **streams)
                self.assertEqual(result.returncode, 0, result.stderr)
                challenge = json.loads(result.stdout)["challenge"]
                self.assertEqual((challenge["source"], challenge["seed"]), (source, expected_seed))
                if source == "dimacs":
                    self.assertEqual((challenge["file"], challenge["num_clauses"]),
                                     ("standard input", 5))
        # Neither a pipe nor a regular file: the default challenge, as on a terminal.
        result = self.scripted("solve", "--json", "--hyperparameters", "fail")
        self.assertEqual(json.loads(result.stdout)["challenge"]["track"], DEFAULT_TRACK)

    def test_competition_output_and_its_exit_statuses(self):
        cnf = self.write("small.cnf", SMALL_CNF)
        result = self.scripted("solve", "--competition", cnf)
        self.assertEqual(result.returncode, 10, result.stderr)
        comments = self.assert_model(self.text(result)[0], clauses_of(SMALL_CNF), 4)
        self.assertIn("c result         solved", comments)
        self.assertEqual(competition_parts(self.text(result)[0])[3], [-1, 2, -3, -4, 0])

        quiet = self.scripted("solve", "--competition", "--quiet", cnf)
        self.assertEqual((quiet.returncode, self.text(quiet)[0]),
                         (10, "s SATISFIABLE\nv -1 2 -3 -4 0\n"))
        cases = [("exhaust", 0, "c result         out of fuel"),
                 ("fail", 1, 'c result         error: the module returned the error'),
                 ("crash", 1, "c result         error: the module's process was killed")]
        for script, status, comment in cases:
            with self.subTest(script=script):
                result = self.scripted("solve", "--competition", cnf, "--hyperparameters", script)
                self.assertEqual(result.returncode, status, result.stderr)
                comments, lines, values, _ = competition_parts(self.text(result)[0])
                self.assertEqual((lines, values), (["s UNKNOWN"], []))
                self.assertTrue(any(line.startswith(comment) for line in comments), comments)

    def test_verify_reads_the_competition_output_form(self):
        cnf = self.write("small.cnf", SMALL_CNF)
        printed = self.scripted("solve", "--competition", cnf).stdout
        model_file = self.write("model.out", printed)
        solution_file = self.write("solution.txt", "KLUv/SAKUQAAAQQAAAAAAAAAAg==\n")
        unknown = self.scripted("solve", "--competition", cnf, "--hyperparameters", "fail").stdout
        # Variable 2 false: the unit clause [2], the fifth, fails.
        wrong = printed.replace(b"v -1 2 -3 -4 0", b"v -1 -2 -3 -4 0")
        # (arguments, standard input, status, what standard output or error holds)
        cases = [
            (["--model", model_file], None, 0, "verdict        valid"),
            (["--model", "-"], printed, 0, "model          4 values"),
            (["--solution-file", "-"], printed, 0, "model          4 values"),
            ([], printed, 0, "verdict        valid"),
            (["--model", solution_file], None, 0, "solution       4 values"),
            (["--model", "-"], unknown, 1, "invalid: the output states 'UNKNOWN', not a model"),
            ([], wrong, 1, "invalid: clause 5 [2] is not satisfied"),
            ([], b"s SATISFIABLE\nv 1 2 3 4 0\nv 1 0\n", 2, "after the model's closing 0"),
            ([], b"s SATISFIABLE\nv 1 2 3\n", 2, "the model does not end with 0"),
            (["--model", self.path("missing.out")], None, 2, "--model: cannot open"),
            ([], None, 2, "give the solution with --solution"),
            # A result file: SAT, then the literals; UNSAT and INDET state there is no model.
            (["--model", self.write("result.out", "SAT\n-1 2 -3 -4 0\n")], None, 0,
             "model          4 values"),
            ([], b"SAT\n-1 -2 -3 -4 0\n", 1, "invalid: clause 5 [2] is not satisfied"),
            ([], b"UNSAT\n", 1, "invalid: the output states 'UNSAT', not a model"),
            (["--model", self.write("indet.out", "INDET\n")], None, 1,
             "invalid: the output states 'INDET', not a model"),
            ([], b"SAT\n-1 2 -3 -4\n", 2, "expected a result file ('SAT' alone on the first "
             "line, then literals ended by 0): the model does not end with 0"),
            # Outside text in a message keeps it on one line.
            (["--model", self.path("odd\nname")], None, 2,
             "--model: cannot open " + self.path("odd\\x0aname")),
        ]
        for args, stdin, status, expected in cases:
            with self.subTest(args=args, stdin=stdin):
                result = self.vek("verify", cnf, *args, stdin=stdin)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(expected, self.text(result)[0 if status < 2 else 1])
                self.assertLessEqual(self.text(result)[1].count("\n"), 1, result.stderr)
        both = self.vek("verify", "-", "--model", "-", stdin=SMALL_CNF.encode())
        self.assertEqual(both.returncode, 2)
        self.assertIn("cannot both come from standard input", self.text(both)[1])
        quiet = self.vek("verify", cnf, "--quiet", stdin=printed)
        self.assertEqual((quiet.returncode, quiet.stdout), (0, b""))

    def test_the_habits_of_the_sat_tools(self):
        cnf = self.write("small.cnf", SMALL_CNF)
        # A batch's record names its file as given: relative to the directory it ran in.
        recorded = subprocess.run(
            self.vek_command("batch", "small.cnf", "--seeds", "2", "--json", "-q", "--module",
                             harness.ARGS.scripted_module),
            cwd=self.work, capture_output=True, stdin=subprocess.DEVNULL, timeout=600)
        self.assertEqual(recorded.returncode, 0, recorded.stderr)
        records = self.write("records.jsonl", recorded.stdout)
        elsewhere = self.path("elsewhere")
        os.makedirs(elsewhere)
        track = ["--track", "num_variables=4,clause_ratio=1000"]
        batch = ["batch", *track, "--seeds", "20"]
        seed = '"seed":"{}"'.format
        # (arguments, standard input, status, stream, a regular expression it matches)
        cases = [
            (["-V"], None, 0, "out", r"^vek-host \d+\.\d+\.\d+\nmodule "),
            (["--version"], None, 0, "out", r"^vek-host \d+\.\d+\.\d+\nmodule "),
            (["solve", cnf, "-q"], None, 0, "out", r"^$"),
            (["verify", cnf, "-q", "--solution", "KLUv/SAKUQAAAQQAAAAAAAAAAg=="], None, 0, "out",
             r"^$"),
            (["solve", cnf, "--hyperparameters", "hang", "-t", "0.5"], None, 1, "out",
             r"\nresult +timed out"),
            # A decimal seed N is N in bytes 0..7, little-endian; 64 characters stay hex.
            (["solve", cnf, "--seed", "7", "--json"], None, 0, "out", seed("07" + "0" * 62)),
            (["solve", cnf, "--seed", str(2**64 - 1), "--json"], None, 0, "out",
             seed("ff" * 8 + "0" * 48)),
            (["solve", cnf, "--seed", str(2**64)], None, 2, "err",
             r"a decimal seed is at most 2\^64-1 \(18446744073709551615\)"),
            (["solve", cnf, "--seed", "1" * 64, "--json"], None, 0, "out", seed("1" * 64)),
            (["solve", cnf, "--seed", "0x7"], None, 2, "err", r"or a decimal number N up to"),
            ([*batch, "--first-seed", "258", "--json", "-q"], None, 0, "out",
             seed("0201" + "0" * 60) + r'.*\n.*"seed":"0301'),
            # Not on a terminal: a line at every tenth, or with -v at every call.
            ([*batch, "-v"], None, 0, "err",
             r"^(batch: done \d+ of 20, solved \d+, not solved [^\n]* calls/s[^\n]*\n){20}$"),
            ([*batch, "--progress-prefix", "node-a"], None, 0, "err",
             r"^(node-a batch: done [^\n]*\n){10}$"),
            ([*batch, "--shard", "1/2"], None, 0, "err", r"^(1/2 batch: done [^\n]*\n){10}$"),
            (["batch", *track, "--seeds", "1", "--progress-prefix", "a\tb"], None, 0, "err",
             r"^a\\x09b batch: done 1 of 1"),
            # No formula, and standard input neither a terminal nor a formula.
            (["solve", "--hyperparameters", "fail"], None, 1, "err",
             r"^vek-host: warning: no formula given .* solving the default challenge, track "
             + DEFAULT_TRACK + r"\n$"),
            (["solve", "--hyperparameters", "fail"], TERMINAL, 1, "err", r"^$"),
            (["audit", records, "--base", self.work], None, 0, "out", r"\nagree +2\n"),
            (["audit", records], None, 2, "out", r"refused: .*cannot open small\.cnf"),
        ]
        for args, stdin, status, stream, pattern in cases:
            with self.subTest(args=args, stdin=stdin):
                command = self.vek_command(*args)
                if args[0] in ("solve", "batch", "audit"):
                    command += ["--module", harness.ARGS.scripted_module]
                if stdin == TERMINAL:
                    result = on_a_terminal(command, cwd=elsewhere)
                else:
                    result = subprocess.run(command, cwd=elsewhere, capture_output=True,
                                            stdin=subprocess.DEVNULL, timeout=600)
                self.assertEqual(result.returncode, status, result.stderr)
                text = self.text(result)[0 if stream == "out" else 1]
                self.assertRegex(text, "(?s)" + pattern)

    def test_the_timeout_ends_the_call(self):
        cnf = self.write("small.cnf", SMALL_CNF)
        result = self.scripted("solve", cnf, "--hyperparameters", "hang", "--timeout", "0.5")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("result         timed out: the call ran past its wall-clock limit",
                      self.text(result)[0])
        result = self.scripted("solve", cnf, "--hyperparameters", "hang", "--timeout", "0.5",
                               "--json")
        self.assertEqual(json.loads(result.stdout)["status"], "timed_out")
        result = self.scripted("solve", cnf, "--hyperparameters", "hang", "--timeout", "0.5",
                               "--competition", "--quiet")
        self.assertEqual((result.returncode, self.text(result)[0]), (0, "s UNKNOWN\n"))
        batch = ["batch", "--track", "num_variables=4,clause_ratio=1000", "--seeds", "3",
                 "--hyperparameters", "hang", "--timeout", "0.5"]
        result = self.scripted(*batch, "--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = [json.loads(line) for line in result.stdout.splitlines()]
        self.assertEqual([line["status"] for line in lines[:-1]], ["timed_out"] * 3)
        self.assertEqual([line["timeout_s"] for line in lines[:-1]], [0.5] * 3)
        summary = lines[-1]["summary"]
        # Timed out calls are counted apart from those that ended without a solution.
        self.assertEqual((summary["timed_out"], summary["not_solved"], summary["timeout_s"]),
                         (3, 0, 0.5))
        result = self.scripted(*batch)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("not solved     0\ntimed out      3\n", self.text(result)[0])

    def test_jobs_default_to_the_cpus_the_process_may_use(self):
        allowed = sorted(os.sched_getaffinity(0))
        for cpus in ({allowed[0]}, set(allowed[:2])):
            with self.subTest(cpus=cpus):
                result = subprocess.run(
                    self.vek_command("batch", "--track", "num_variables=4,clause_ratio=1000",
                                     "--seeds", "3", "--json", "--quiet", "--module",
                                     harness.ARGS.scripted_module),
                    capture_output=True, stdin=subprocess.DEVNULL, timeout=600,
                    preexec_fn=lambda: os.sched_setaffinity(0, cpus))
                self.assertEqual(result.returncode, 0, result.stderr)
                summary = json.loads(result.stdout.splitlines()[-1])["summary"]
                self.assertEqual(summary["jobs"], len(cpus))

    def test_quiet_prints_nothing_and_the_status_tells(self):
        cnf = self.write("small.cnf", SMALL_CNF)
        for args, status in ((["solve", cnf], 0), (["solve", cnf, "--hyperparameters", "fail"], 1)):
            with self.subTest(args=args):
                result = self.scripted(*args, "--quiet")
                self.assertEqual((result.returncode, result.stdout), (status, b""))
        batch = self.scripted("batch", "--track", "num_variables=4,clause_ratio=1000", "--seeds",
                              "3", "--quiet")
        self.assertEqual((batch.returncode, batch.stderr), (0, b""))
        self.assertIn("solved         3 of 3", self.text(batch)[0])

    def test_a_seed_that_stalls_the_solver_draws_a_warning(self):
        cnf = self.write("small.cnf", SMALL_CNF)
        zero_json = self.write("zero.json", json.dumps(
            {"seed": ZERO_SEED, "num_variables": 1, "clauses": [[1]]}))
        tail = "0" * 16 + "ab" * 24  # bytes 0..7 zero, the rest not: still a stalled stream
        cases = [
            (["solve", cnf, "--seed", ZERO_SEED], "--seed"),
            (["solve", cnf, "--seed", tail], "--seed"),
            (["solve", "--challenge", zero_json], "--challenge"),
            (["batch", "--track", "num_variables=4,clause_ratio=1000", "--seeds", "1",
              "--first-seed", ZERO_SEED], "--first-seed"),
        ]
        for args, option in cases:
            with self.subTest(args=args):
                result = self.scripted(*args)
                self.assertIn(result.returncode, (0, 1), result.stderr)
                self.assertIn(WARNING.format(option), self.text(result)[1])
        generated = self.vek("generate", "--seed", ZERO_SEED, "--track",
                             "num_variables=4,clause_ratio=1000")
        self.assertEqual(generated.returncode, 0)
        self.assertIn(WARNING.format("--seed"), self.text(generated)[1])
        quiet = self.scripted("solve", cnf, "--seed", "02" + "0" * 62)
        self.assertEqual(quiet.stderr, b"")

    def test_a_clause_ratio_below_one_clause_per_variable_draws_a_warning(self):
        warning = ("warning: {}: clause_ratio is in thousandths: clause_ratio=4 means 0.004 "
                   "clauses per variable (4 per variable is clause_ratio=4000)")
        track = "num_variables=300,clause_ratio=4"
        sweep = ["sweep", "--variables", "300,400", "--ratios", "4", "--seeds", "1", "--output",
                 self.path("sweep.jsonl")]
        for args, option in ((["solve", "--track", track], "--track"),
                             (["batch", "--track", track, "--seeds", "1"], "--track"),
                             (["generate", "--track", track], "--track"), (sweep, "--ratios")):
            with self.subTest(args=args):
                result = self.scripted(*args) if args[0] != "generate" else self.vek(*args)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.text(result)[1].count(warning.format(option)), 1,
                                 result.stderr)
        result = self.scripted("solve", "--track", "num_variables=300,clause_ratio=1000")
        self.assertEqual(result.stderr, b"")

    def test_refusals(self):
        cnf = self.write("small.cnf", SMALL_CNF)
        truncated = self.write("cut.gz", gzip.compress(SMALL_CNF.encode())[:-6])
        missing = self.path("missing.cnf")
        cases = [
            (["solve", cnf, "--competition", "--json"], "excludes"),
            (["solve", cnf, "--dimacs", cnf], "excludes"),
            (["solve", cnf, "--track", "num_variables=4,clause_ratio=1000"], "excludes"),
            (["solve", cnf, "--timeout", "0"], "--timeout"),
            (["solve", cnf, "--timeout", "soon"], "--timeout"),
            (["solve", cnf, "--timeout", "nan"], "a positive number of seconds, not 'nan'"),
            (["solve", cnf, "--timeout", "inf"], "a positive number of seconds, not 'inf'"),
            (["solve", missing], "cannot open " + missing),
            (["solve", truncated], truncated + ": the gzip data ends before its stream does"),
            (["verify", truncated, "--solution", "QUJD"], "expected a base64-encoded"),
            (["verify", truncated, "--solution", "KLUv/SAKUQAAAQQAAAAAAAAAAg=="],
             truncated + ": the gzip data ends before its stream does"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                run = self.vek if args[0] == "verify" else self.scripted
                result = run(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, self.text(result)[1])
                self.assertEqual(result.stdout, b"")
        result = self.scripted("solve", "-", "--competition", stdin=b"\x28\xb5\x2f\xfd garbage")
        self.assertEqual(result.returncode, 2)
        self.assertIn("standard input: the zstd data cannot be decoded", self.text(result)[1])


class InterruptTest(ToolTestCase):
    """SIGINT and SIGTERM, to the tool alone (kill, a scheduler) or to its whole process group
    (a terminal's interrupt): solve still prints its report (with --competition and "s UNKNOWN"),
    batch and sweep the summary of the calls that ended, marked partial; then the signal ends
    the tool (130 or 143 in a shell), with nothing it started left running."""

    # Every call hangs until the timeout ends it, so that calls end steadily and the last never.
    HANG = ["--hyperparameters", "hang", "--timeout", "0.1"]
    TRACK = ["--track", "num_variables=4,clause_ratio=1000"]

    def start(self, *args):
        process = subprocess.Popen(
            self.vek_command(*args, "--module", harness.ARGS.scripted_module),
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            start_new_session=True)
        self.addCleanup(self.end_session, process)
        return process

    def end_session(self, process):
        harness.kill_session(process.pid)
        process.communicate()

    def interrupt(self, process, signal_number, group):
        if group:
            os.killpg(process.pid, signal_number)
        else:
            process.send_signal(signal_number)
        stdout, stderr = process.communicate(timeout=120)
        self.assertEqual(process.returncode, -signal_number, stderr)
        harness.wait_until(lambda: not harness.session_processes(process.pid),
                           "nothing the tool started runs")
        return stdout.decode(), stderr.decode()

    def test_each_command_answers_an_interrupt_before_it_ends(self):
        sweep_output = self.path("sweep.jsonl")
        for signal_number in (signal.SIGINT, signal.SIGTERM):
            for group in (False, True):
                name = signal.Signals(signal_number).name
                with self.subTest(signal=name, group=group, command="solve"):
                    process = self.start("solve", "--competition", *self.TRACK, "--hyperparameters",
                                         "hang")
                    harness.wait_until(lambda: len(harness.session_processes(process.pid)) >= 2,
                                       "the call is under way")
                    stdout, _ = self.interrupt(process, signal_number, group)
                    comments, status, values, _ = competition_parts(stdout)
                    self.assertEqual((status, values), (["s UNKNOWN"], []))
                    self.assertIn("c result         error: the call was interrupted by " + name +
                                  ", and its process was ended", comments)
                with self.subTest(signal=name, group=group, command="plain solve"):
                    process = self.start("solve", *self.TRACK, "--hyperparameters", "hang")
                    harness.wait_until(lambda: len(harness.session_processes(process.pid)) >= 2,
                                       "the call is under way")
                    stdout, _ = self.interrupt(process, signal_number, group)
                    self.assertIn("\nresult         error: the call was interrupted by " + name +
                                  ", and its process was ended\n", stdout)
                with self.subTest(signal=name, group=group, command="batch"):
                    process = self.start("batch", *self.TRACK, "--seeds", "1000", "--jobs", "2",
                                         *self.HANG, "--json", "--quiet")
                    first = [process.stdout.readline(), process.stdout.readline()]
                    stdout, _ = self.interrupt(process, signal_number, group)
                    lines = [json.loads(line) for line in first + stdout.splitlines()]
                    summary = lines[-1]["summary"]
                    self.assertEqual((summary["partial"], summary["interrupted_by"]), (True, name))
                    self.assertEqual(summary["timed_out"], len(lines) - 1)
                    self.assertEqual(len({line["index"] for line in lines[:-1]}), len(lines) - 1)
                with self.subTest(signal=name, group=group, command="sweep"):
                    if os.path.exists(sweep_output):
                        os.unlink(sweep_output)
                    process = self.start("sweep", "--variables", "4", "--ratios", "1000,2000",
                                         "--seeds", "50", "--jobs", "2", *self.HANG, "--output",
                                         sweep_output)
                    process.stderr.readline()  # a tenth of the calls have ended
                    stdout, _ = self.interrupt(process, signal_number, group)
                    with open(sweep_output) as file:
                        calls = [json.loads(line) for line in file.read().splitlines()][1:]
                    self.assertRegex(stdout, r"partial +interrupted by %s after %d of the 100 "
                                     r"calls to run" % (name, len(calls)))


class DefaultSeedTest(ToolTestCase):
    """The default seed and the compressed examples, on the real module."""

    def example(self, name):
        return os.path.join(harness.ARGS.source_dir, "examples", name)

    def test_every_command_takes_the_default_seed(self):
        _, call = self.vek_json("solve", "--track", "num_variables=300,clause_ratio=4200")
        self.assertEqual(call["challenge"]["seed"], DEFAULT_SEED)
        drawn = self.vek("generate", "--track", "num_variables=300,clause_ratio=4200", "--format",
                         "json")
        self.assertEqual((drawn.returncode, drawn.stderr), (0, b""))
        self.assertEqual(json.loads(drawn.stdout)["seed"], DEFAULT_SEED)
        default = self.vek("generate")
        self.assertEqual(
            default.stdout.decode().splitlines()[:3],
            ["c track " + DEFAULT_TRACK, "c seed " + DEFAULT_SEED, "p cnf 10000 42000"])
        batch = self.vek("batch", "--track", "num_variables=300,clause_ratio=4200", "--seeds",
                         "2", "--json")
        self.assertEqual(json.loads(batch.stdout.splitlines()[-1])["summary"]["first_seed"],
                         DEFAULT_SEED)

    def test_easy_formulas_are_solved_with_the_default_seed(self):
        # Formulas of 50 variables at ratio 3 are satisfiable nearly always, and easy: the
        # all-zero seed left most of them unsolved.
        for index in range(10):
            with self.subTest(index=index):
                seed = "%02x" % (index + 1) + "c3" * 31
                drawn = self.vek("generate", "--seed", seed, "--track",
                                 "num_variables=50,clause_ratio=3000")
                cnf = self.write("easy%d.cnf" % index, drawn.stdout)
                self.assertEqual(self.vek("solve", cnf, "--quiet").returncode, 0)

    def test_the_compressed_examples_read_as_their_plain_text(self):
        with lzma.open(self.example("random-1000.cnf.xz"), "rb") as file:
            plain = file.read()
        plain_file = self.write("random-1000.cnf", plain)
        _, expected = self.vek_json("solve", plain_file)
        for name in ("random-1000.cnf.xz", "random-1000.cnf.zst"):
            with self.subTest(name=name):
                _, call = self.vek_json("solve", self.example(name))
                self.assertEqual({**call, "challenge": None, "wall_time_ms": None},
                                 {**expected, "challenge": None, "wall_time_ms": None})
        result = self.vek("solve", "--competition", self.example("random-1000.cnf.zst"))
        self.assertEqual(result.returncode, 10, result.stderr)
        self.assert_model(result.stdout.decode(), clauses_of(plain.decode()), 1000)

    def vek_json(self, *args):
        result = self.vek(*args, "--json")
        self.assertIn(result.returncode, (0, 1, 3), result.stderr)
        return result.returncode, json.loads(result.stdout)


# What the README's commands read from the checkout.
CHECKOUT_ENTRIES = ("examples", "scripts", "README.md")
# README commands that build, test or install the tree: what has run for this test to run at
# all, and what the package test checks. A block that holds one of them is left out whole.
BUILD_COMMANDS = ("scripts/demo.sh", "scripts/test-all.sh", "scripts/setup.sh", "cmake", "ctest")


def readme_commands(readme_text):
    """The fenced sh blocks of the README but the build's, as lists of commands, continuation
    lines joined."""
    blocks = []
    for block in re.findall(r"^```sh\n(.*?)^```", readme_text, re.S | re.M):
        commands = [line for line in block.replace("\\\n", " ").splitlines()
                    if shlex.split(line, comments=True)]
        if not any(shlex.split(line, comments=True)[0] in BUILD_COMMANDS for line in commands):
            blocks.append(commands)
    return blocks


class ReadmeExamplesTest(ToolTestCase):
    """Each shell command of the README, pasted into a shell on a terminal at the root of a
    checkout: the checkout's examples and this build, in a directory of its own. A command may
    report that a challenge was not solved (status 1) but not fail (2 bad usage or input, 126 and
    up: not found or killed), and the commands write only under build/ (this build's files stay
    untouched: the checkout's build/native holds links to them)."""

    def test_the_readme_commands_run_as_written(self):
        root = self.path("checkout")
        build = os.path.join(root, "build", "native")
        os.makedirs(build)
        for name in CHECKOUT_ENTRIES:
            os.symlink(os.path.join(harness.ARGS.source_dir, name), os.path.join(root, name))
        # vek-host loads the module next to its own file, the one these links point to.
        for name in ("vek-host", "libtalvex.so"):
            os.symlink(os.path.join(os.path.dirname(os.path.abspath(harness.ARGS.vek_host)), name),
                       os.path.join(build, name))
        with open(os.path.join(harness.ARGS.source_dir, "README.md")) as file:
            blocks = readme_commands(file.read())
        self.assertGreaterEqual(len(blocks), 5)
        guard = ("trap 'status=$?; if [ $status -eq 2 ] || [ $status -ge 126 ]; then "
                 "echo \"failed with status $status: $BASH_COMMAND\" >&2; exit 99; fi' ERR\n")
        for commands in blocks:
            with self.subTest(commands=commands[0]):
                result = on_a_terminal(["bash", "-o", "pipefail", "-c",
                                        guard + "\n".join(commands) + "\n:"],
                                       cwd=root, text=True)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn("vek-host:", result.stderr)
                self.assertEqual(sorted(os.listdir(root)), sorted(["build", *CHECKOUT_ENTRIES]))
        self.assertIn("solution.txt", os.listdir(os.path.join(root, "build", "examples")))


if __name__ == "__main__":
    sys.exit(harness.run_test_class(globals(), ["--source-dir"]))
