#!/usr/bin/env python3
"""vek-host end to end, run as a user runs it (through the cross build's emulator where there is
one): solve, batch and verify on small challenges, the refusals of bad arguments and bad files,
and every way a call can end, provoked with a scripted stand-in module.

    vek_host_cli_test.py --vek-host PATH --work-dir DIR [--scripted-module PATH]
                         [--emulator ARG]... CLASS

The real module is the one vek-host finds by default, next to itself.

Runs the tests of one class. Exit status 0 when they pass, 1 when one fails, 77 when every test
was skipped (CTest's SKIP_RETURN_CODE).
"""

import json
import os
import subprocess
import sys

import vek_host_harness as harness


ZERO_SEED = "0" * 64
DEFAULT_SEED = "01" + "0" * 62
DEFAULT_TRACK = "num_variables=10000,clause_ratio=4200"
SMALL_TRACK = "num_variables=300,clause_ratio=4200"
SEED_RULE = ("seed i = first seed with bytes 0..7, read as a little-endian u64, plus i "
             "(wrapping); bytes 8..31 unchanged")
EXPECTATION = "expected a base64-encoded, zstd-compressed, binary-serialised Solution: "

# Four variables, five clauses; the scripted module's search finds [0, 1, 0, 0] first.
SMALL_CNF = "c four variables\np cnf 4 5\n3 -1 -4 0\n2 -3 0\n1 -4 3 0\n-1 3 4 0\n2 0\n"


class CliTestCase(harness.ScratchTestCase):
    def write(self, name, text):
        with open(self.path(name), "w") as file:
            file.write(text)
        return self.path(name)

    def vek(self, *args):
        # Standard input is closed off: solve would read a formula from a pipe the test inherits.
        return subprocess.run(self.vek_command(*args), capture_output=True,
                              stdin=subprocess.DEVNULL, text=True, timeout=900)

    def vek_json(self, *args):
        result = self.vek(*args, "--json")
        self.assertIn(result.returncode, (0, 1, 3), result.stderr)
        return result.returncode, json.loads(result.stdout)

    def scripted(self, *args):
        return self.vek(*args, "--module", harness.ARGS.scripted_module)

    def labels(self, stdout):
        return [line[:15].strip() for line in stdout.splitlines() if line[:15].strip()]

    def assert_refused(self, result, message):
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn(message, result.stderr)
        self.assertEqual(result.stdout, "")


def comparable(call):
    """What two calls on the same challenge must agree on: all but timing and origin."""
    return {key: value for key, value in call.items()
            if key not in ("record", "wall_time_ms", "challenge", "index", "seed", "track",
                           "clause_ratio", "file", "formula_sha256", "num_variables",
                           "num_clauses", "timeout_s", "memory_limit")}


class SolveTest(CliTestCase):
    """solve on the real module."""

    def test_default_challenge_reads_well(self):
        result = self.vek("solve")
        self.assertIn(result.returncode, (0, 1), result.stderr)
        lines = result.stdout.splitlines()
        self.assertEqual(lines[0], "challenge      drawn on track " + DEFAULT_TRACK +
                         " from seed " + DEFAULT_SEED)
        self.assertEqual(lines[1], "               10000 variables, 42000 clauses")
        expected = ["challenge", "result", "reports", "fuel", "signature", "module memory",
                    "host heap", "wall time"] + (["solution"] if result.returncode == 0 else [])
        self.assertEqual(self.labels(result.stdout), expected)
        self.assertIn("result         " + ("solved" if result.returncode == 0 else "not solved"),
                      result.stdout)
        self.assertIn("fuel           ", result.stdout)
        self.assertIn("no budget limit", result.stdout)

    def test_json_matches_the_exit_status_and_the_memory_returns(self):
        status, call = self.vek_json("solve", "--track", SMALL_TRACK, "--seed", "ab" * 32)
        self.assertEqual(call["challenge"], {"source": "track", "track": SMALL_TRACK,
                                             "seed": "ab" * 32, "num_variables": 300,
                                             "num_clauses": 1260})
        self.assertEqual(call["status"], "solved" if status == 0 else "not_solved")
        self.assertGreaterEqual(call["reports"], 1)
        self.assertEqual(call["last_report"]["satisfies"], status == 0)
        self.assertEqual(call["solution"] is not None, status == 0)
        self.assertEqual(call["memory"]["current"], 0)
        self.assertLessEqual(call["memory"]["peak"], call["host_heap"]["peak"])
        self.assertLessEqual(call["host_heap"]["peak"], call["memory"]["total"])
        self.assertEqual(call["fuel"]["consumed"] + int(call["fuel"]["remaining"]),
                         int(call["fuel"]["budget"]))
        if status == 0:
            verified = self.vek("verify", "--track", SMALL_TRACK, "--seed", "ab" * 32,
                                "--solution", call["solution"])
            self.assertEqual(verified.returncode, 0, verified.stdout)

    def test_the_same_challenge_runs_the_same_way_from_every_source(self):
        seed = harness.batch_seed(ZERO_SEED, 12345)
        cnf, challenge = self.path("drawn.cnf"), self.path("drawn.json")
        for form, name in (("dimacs", cnf), ("json", challenge)):
            generated = self.vek("generate", "--seed", seed, "--track", SMALL_TRACK, "--format",
                                 form, "--output", name)
            self.assertEqual(generated.returncode, 0, generated.stderr)
        _, drawn = self.vek_json("solve", "--seed", seed, "--track", SMALL_TRACK)
        _, from_dimacs = self.vek_json("solve", "--dimacs", cnf, "--seed", seed)
        _, from_json = self.vek_json("solve", "--challenge", challenge)
        self.assertEqual(comparable(from_dimacs), comparable(drawn))
        self.assertEqual(comparable(from_json), comparable(drawn))
        self.assertEqual(from_dimacs["challenge"]["source"], "dimacs")
        self.assertEqual(from_json["challenge"]["seed"], seed)

    def test_runs_repeat_exactly(self):
        first = self.vek_json("solve", "--track", SMALL_TRACK)
        second = self.vek_json("solve", "--track", SMALL_TRACK)
        self.assertEqual(first[0], second[0])
        self.assertEqual(comparable(first[1]), comparable(second[1]))

    def test_a_rejected_hyperparameter_text_is_the_modules_error(self):
        status, call = self.vek_json("solve", "--track", SMALL_TRACK, "--hyperparameters", "nope")
        self.assertEqual(status, 1)
        self.assertEqual(call["status"], "error")
        self.assertEqual(call["error"], "Panic occurred calling solve_challenge")
        self.assertIn("src/entry_point", call["module_stderr"])

    def test_an_accepted_hyperparameter_text_is_released_by_the_module(self):
        status, call = self.vek_json("solve", "--track", SMALL_TRACK, "--hyperparameters", "{}")
        self.assertIn(status, (0, 1))
        self.assertIsNone(call["error"])
        # The two-byte buffer is released through the module's counters, never counted in.
        self.assertIn(call["memory"]["current"], (-2, -1, 0))


    def test_an_unsolved_call_shows_no_count_of_the_all_false_start(self):
        # The module's only report of an unsolved call is the all-false start: its unsatisfied
        # clauses are the formula's all-positive ones, not where the search ended.
        result = self.vek("solve", "--track", "num_variables=50,clause_ratio=4200")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("result         not solved (the module reports its all-false start and, "
                      "when it finds one, a model)\n", result.stdout)
        self.assertIn("reports        1; the last is the all-false start, not a model\n",
                      result.stdout)
        self.assertNotIn("unsatisfied", result.stdout)

    def test_an_accepted_text_is_told_once_that_it_changes_nothing(self):
        notice = ("vek-host: this solver reads no settings: its search is fixed (35 flips per "
                  "variable, no restarts); the text is parsed and metered only\n")
        track = ("--track", "num_variables=50,clause_ratio=4200")
        sweep = ("sweep", "--variables", "20", "--ratios", "4000,4200", "--seeds", "2",
                 "--quiet", "--output", self.path("sweep.jsonl"))
        cases = [
            (("solve", *track, "--hyperparameters", '{"max_flips":1000000}'), 1),
            (("solve", *track, "--json", "--hyperparameters", "{}"), 1),
            (("batch", *track, "--seeds", "3", "--quiet", "--hyperparameters", "{}"), 1),
            ((*sweep, "--hyperparameters", "{}"), 1),
            (("solve", *track, "--hyperparameters", "nope"), 0),
            (("solve", *track), 0),
        ]
        for args, times in cases:
            with self.subTest(args=args):
                result = self.vek(*args)
                self.assertIn(result.returncode, (0, 1), result.stderr)
                self.assertEqual(result.stderr.count(notice), times, result.stderr)


class RefusalTest(CliTestCase):
    """Bad arguments and bad files: a clear message, status 2, nothing on standard output, and
    nothing left in the working directory."""

    def test_refusals(self):
        bad_cnf = self.write("bad.cnf", "p cnf 2 1\n1 3 0\n")
        sequence = self.write("sequence.json", "[[1, 2]]")
        unknown = self.write("unknown.json", '{"seed": "%s", "foo": 1}' % ZERO_SEED)
        missing = self.path("missing.cnf")
        fifo = self.path("module.fifo")
        os.mkfifo(fifo)
        track = ["--track", SMALL_TRACK]
        cases = [
            (["solve", "--seed", "12ab"], "--seed: invalid seed '12ab': expected 64 hex digits"),
            (["solve", "--track", "num_variables=10"],
             "expected a string of the form 'key=value,key=value'"),
            (["solve", "--track", "num_variables=0,clause_ratio=5"],
             "--track: num_variables must lie in 1..2147483646, but is 0"),
            (["solve", "--dimacs", missing], "--dimacs: cannot open " + missing),
            (["solve", "--dimacs", bad_cnf],
             bad_cnf + ":2: literal 3 names variable 3, but the header declares 2 variables"),
            (["solve", "--challenge", sequence],
             sequence + ": invalid type: sequence, expected struct Challenge"),
            (["solve", "--challenge", unknown],
             unknown + ": unknown field `foo`, expected field identifier"),
            (["solve", "--dimacs", bad_cnf, *track], "excludes"),
            (["solve", "--challenge", sequence, "--seed", ZERO_SEED], "excludes"),
            (["solve", "--fuel", "plenty"], "--fuel"),
            (["solve", "--module", self.path("none.so")], "cannot load the module"),
            # The text form reads the module file without taking its digest, the JSON form
            # takes it: both refuse a file they cannot read alike, and one that is no regular
            # file by its kind, rather than wait for a FIFO's writer or read a device forever.
            *[(["solve", *track, *form, "--module", module], "cannot load the module " + module +
               ": " + reason)
              for form in ([], ["--json"])
              for module, reason in ((self.path("none.so"), "No such file or directory"),
                                     (self.work, "it is a directory, not a regular file"),
                                     (fifo, "it is a FIFO, not a regular file"),
                                     ("/dev/zero", "it is a character device, not a regular "
                                                   "file"))],
            (["solve", *track, "--solution-output", self.path("no/such/dir")],
             "cannot create the output file"),
            (["solve", "--unknown"], "--unknown"),
            (["batch", *track], "--seeds is required"),
            (["batch", "--seeds", "3"], "--track is required"),
            (["batch", *track, "--seeds", "0"], "--seeds"),
            (["batch", *track, "--seeds", "2", "--jobs", "0"], "--jobs"),
            (["batch", *track, "--seeds", "2", "--first-seed", "0g"],
             "--first-seed: invalid seed '0g'"),
            (["batch", "--track", "clause_ratio=1", "--seeds", "2"], "--track"),
            (["batch", *track, "--seeds", "2", "--module", self.path("none.so")],
             "cannot load the module"),
            (["verify", *track], "give the solution with --solution, --solution-file or --model"),
            (["verify", *track, "--solution", "!!!!"], EXPECTATION + "character 1 ('!')"),
            (["verify", *track, "--solution", "QUJD"], EXPECTATION + "the decoded bytes are not"),
            (["verify", *track, "--solution-file", missing], "--solution-file: cannot open"),
            (["nonsense"], "A subcommand is required"),
        ]
        before = sorted(os.listdir(self.work))
        for args, message in cases:
            with self.subTest(args=args):
                self.assert_refused(self.vek(*args), message)
        self.assertEqual(sorted(os.listdir(self.work)), before)


class ScriptedModuleTest(CliTestCase):
    """Every ending of a call, provoked with the scripted module."""

    def setUp(self):
        super().setUp()
        self.cnf = self.write("small.cnf", SMALL_CNF)

    def test_solved_shows_the_solution_which_verify_accepts(self):
        result = self.scripted("solve", "--dimacs", self.cnf)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("result         solved\n", result.stdout)
        self.assertIn("reports        2; the last satisfies all 5 clauses (checked by the host)\n",
                      result.stdout)
        self.assertIn("fuel           1000 consumed, no budget limit\n", result.stdout)
        solution = result.stdout.splitlines()[-1].split()[-1]
        valid = self.vek("verify", "--dimacs", self.cnf, "--solution", solution)
        self.assertEqual(valid.returncode, 0, valid.stderr)
        self.assertIn("verdict        valid: the solution satisfies all 5 clauses", valid.stdout)
        written = self.scripted("solve", "--dimacs", self.cnf, "--solution-output",
                                self.path("solution.txt"))
        self.assertEqual(written.returncode, 0, written.stderr)
        with open(self.path("solution.txt")) as file:
            self.assertEqual(file.read(), solution + "\n")
        self.assertEqual(self.vek("verify", "--dimacs", self.cnf, "--solution-file",
                                  self.path("solution.txt")).returncode, 0)

        harder = self.write("harder.cnf", SMALL_CNF.replace("p cnf 4 5", "p cnf 4 6") + "-2 0\n")
        invalid = self.vek("verify", "--dimacs", harder, "--solution", solution)
        self.assertEqual(invalid.returncode, 1)
        self.assertIn("invalid: clause 6 [-2] is not satisfied (1 of 6 clauses are not)",
                      invalid.stdout)
        wider = self.write("wider.cnf", SMALL_CNF.replace("p cnf 4 5", "p cnf 5 5"))
        short = self.vek("verify", "--dimacs", wider, "--solution", solution)
        self.assertEqual(short.returncode, 1)
        self.assertIn("invalid: the solution holds 4 values, but the challenge has 5 variables",
                      short.stdout)

    def test_json_of_a_solved_call(self):
        result = self.scripted("solve", "--dimacs", self.cnf, "--fuel", "5000", "--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        call = json.loads(result.stdout)
        self.assertEqual(call["status"], "solved")
        self.assertEqual(call["reports"], 2)
        # The 64-bit figures as strings of their digits, the others as numbers.
        self.assertEqual(call["fuel"], {"budget": "5000", "consumed": 1000, "remaining": "4000"})
        self.assertEqual(call["runtime_signature"], str(1 * 31 + 5))
        self.assertEqual(call["memory"], {"current": 0, "peak": 64, "total": 64})

    def test_out_of_fuel_shows_the_signature_printed_at_exhaustion(self):
        result = self.scripted("solve", "--dimacs", self.cnf, "--hyperparameters", "exhaust",
                               "--fuel", "77")
        self.assertEqual(result.returncode, 3, result.stderr)
        self.assertIn("result         out of fuel: the module ended its process with status 87 "
                      "inside the call\n", result.stdout)
        self.assertIn("fuel           the budget of 77 ran out\n", result.stdout)
        self.assertIn("signature      4242 (printed by the module as the fuel ran out)\n",
                      result.stdout)
        result = self.scripted("solve", "--dimacs", self.cnf, "--hyperparameters", "exhaust",
                               "--json")
        self.assertEqual(result.returncode, 3)
        call = json.loads(result.stdout)
        self.assertEqual((call["status"], call["runtime_signature"], call["memory"]),
                         ("out_of_fuel", "4242", None))
        # The exhaustion line is the output's last: an earlier line like it is the module's own.
        result = self.scripted("solve", "--dimacs", self.cnf, "--hyperparameters",
                               "decoy-exhaust", "--json")
        self.assertEqual(result.returncode, 3, result.stderr)
        call = json.loads(result.stdout)
        self.assertEqual((call["status"], call["runtime_signature"]), ("out_of_fuel", "4242"))

    def test_failures_of_the_call(self):
        cases = [
            ("crash", "result         error: the module's process was killed by signal 6"),
            ("fail", 'result         error: the module returned the error "scripted failure"'),
            ("short-report", "reports        1; the last holds 3 values for 4 variables"),
        ]
        for script, line in cases:
            with self.subTest(script=script):
                result = self.scripted("solve", "--dimacs", self.cnf, "--hyperparameters", script,
                                       "--solution-output", self.path("solution.txt"))
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(line, result.stdout)
                self.assertEqual(sorted(os.listdir(self.work)), ["small.cnf"])

    def test_every_record_names_itself_first_in_one_order(self):
        # What every call line has ahead of the call's outcome, in this order, then the outcome.
        build = ["module_sha256", "metering_sha256"]
        settings = [*build, "hyperparameters", "timeout_s", "memory_limit"]
        head = ["record", "schema_version", "index", "seed"]
        track_call = head + ["track", "clause_ratio", "num_variables", "num_clauses"] + settings
        file_call = head + ["file", "formula_sha256", "num_variables", "num_clauses"] + settings
        outcome = ["status", "solved", "error", "reports", "last_report", "fuel",
                   "runtime_signature", "memory", "host_heap", "wall_time_ms", "solution"]
        figures = ["solved", "solve_rate", "not_solved", "timed_out", "out_of_fuel",
                   "out_of_memory", "errors", "fuel_consumed", "wall_time_ms"]
        seeds = ["seeds", "first_seed", "seed_rule"]
        given = ["--fuel", "5000", "--hyperparameters", '{"walk":1}', "--timeout", "30",
                 "--memory-limit", "64M"]
        as_given = {"hyperparameters": '{"walk":1}', "timeout_s": 30, "memory_limit": 64 << 20}
        unset = dict.fromkeys(as_given)

        def lines(result, status=0):
            self.assertEqual(result.returncode, status, result.stderr)
            return [json.loads(line) for line in result.stdout.splitlines()]

        def assert_record(record, kind, keys):
            self.assertEqual(list(record), keys)
            self.assertEqual((record["record"], record["schema_version"]), (kind, 2))

        def wrapped(line, kind, keys):
            assert_record(line, kind, ["record", "schema_version", kind])
            self.assertEqual(list(line[kind]), keys)
            return line[kind]

        def assert_settings(record, expected=as_given):
            self.assertEqual({key: record[key] for key in expected}, expected)

        def assert_track_call(call):
            assert_record(call, "call", track_call + outcome)
            self.assertEqual([call[key] for key in ("clause_ratio", "num_variables",
                                                    "num_clauses")], [1250, 4, 5])
            assert_settings(call)
            # The scripted module is a build without the metering, which names none.
            self.assertIsNone(call["metering_sha256"])
            # The 64-bit figures as strings of their digits.
            self.assertEqual(call["fuel"], {"budget": "5000", "consumed": 1000,
                                            "remaining": "4000"})
            self.assertIsInstance(call["runtime_signature"], str)

        track = lines(self.scripted("batch", "--track", "num_variables=4,clause_ratio=1250",
                                    "--seeds", "2", "--json", "--quiet", *given))
        self.assertEqual(len(track), 3)
        for call in track[:-1]:
            assert_track_call(call)
        summary = wrapped(track[-1], "summary", ["track", *seeds, *build, "jobs",
                                                 "fuel_budget", *as_given, *figures,
                                                 "elapsed_ms"])
        self.assertEqual(summary["fuel_budget"], "5000")
        assert_settings(summary)

        # Over files, one of them unreadable, with none of the settings given.
        files = lines(self.scripted("batch", self.cnf, self.path("missing.cnf"), "--seeds", "1",
                                    "--json", "--quiet"), 1)
        for call in files[:-1]:
            assert_record(call, "call", file_call + outcome)
            assert_settings(call, unset)
        self.assertEqual([[call["num_variables"], call["num_clauses"]] for call in files[:-1]],
                         [[4, 5], [None, None]])
        summary = wrapped(files[-1], "summary", ["files", *seeds, *build, "jobs",
                                                 "fuel_budget", *as_given, *figures,
                                                 "elapsed_ms", "per_file"])
        self.assertEqual(summary["fuel_budget"], str((1 << 63) - 1))
        assert_settings(summary, unset)

        output = self.path("sweep.jsonl")
        sweep = self.scripted("sweep", "--variables", "4", "--ratios", "1250", "--seeds", "2",
                              "--output", output, *given)
        self.assertEqual(sweep.returncode, 0, sweep.stderr)
        with open(output) as file:
            header, *calls, summary = map(json.loads, file)
        assert_settings(wrapped(header, "sweep", ["variables", "ratios", *seeds, "fuel_budget",
                                                  *as_given, *build]))
        self.assertEqual(len(calls), 2)
        for call in calls:
            assert_track_call(call)
        assert_settings(wrapped(summary, "summary", ["track", *seeds, "fuel_budget", *as_given,
                                                     *build, *figures]))

        solve = lines(self.scripted("solve", "--dimacs", self.cnf, "--json", *given))
        assert_record(solve[0], "solve", ["record", "schema_version", "challenge", *settings]
                      + outcome)
        assert_settings(solve[0])

    def test_batch_counts_each_ending(self):
        track = ["--track", "num_variables=4,clause_ratio=1000", "--seeds", "6", "--jobs", "3"]
        result = self.scripted("batch", *track, "--hyperparameters", "exhaust", "--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = [json.loads(line) for line in result.stdout.splitlines()]
        self.assertEqual([line.get("index") for line in lines[:-1]], list(range(6)))
        self.assertEqual({line["status"] for line in lines[:-1]}, {"out_of_fuel"})
        self.assertEqual(lines[-1]["summary"]["out_of_fuel"], 6)
        self.assertIsNone(lines[-1]["summary"]["fuel_consumed"])

        result = self.scripted("batch", *track, "--hyperparameters", "fail")
        self.assertEqual(result.returncode, 1)
        self.assertIn("errors         6\n", result.stdout)
        self.assertIn("               the first, at seed index 0: scripted failure\n",
                      result.stdout)


class BatchTest(CliTestCase):
    """batch on the real module."""

    def test_a_batch_agrees_with_single_solves(self):
        first = "fe" + "ff" * 7 + "5a" * 24  # the third seed wraps bytes 0..7 to zero
        result = self.vek("batch", "--track", SMALL_TRACK, "--seeds", "50", "--first-seed",
                          first, "--jobs", "4", "--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = [json.loads(line) for line in result.stdout.splitlines()]
        calls, summary = lines[:-1], lines[-1]["summary"]
        self.assertEqual([call["index"] for call in calls], list(range(50)))
        self.assertEqual(calls[2]["seed"], "00" * 8 + "5a" * 24)
        for call in calls:
            with self.subTest(index=call["index"]):
                self.assertEqual(call["seed"], harness.batch_seed(first, call["index"]))
                _, single = self.vek_json("solve", "--track", SMALL_TRACK, "--seed", call["seed"])
                self.assertEqual(comparable(call), comparable(single))
                self.assertEqual([call[key] for key in ("clause_ratio", "num_variables",
                                                        "num_clauses")],
                                 [4200, single["challenge"]["num_variables"],
                                  single["challenge"]["num_clauses"]])
        self.assertEqual(summary["solved"], sum(call["solved"] for call in calls))
        self.assertEqual(summary["solved"] + summary["not_solved"] + summary["timed_out"] +
                         summary["out_of_fuel"] + summary["errors"], 50)
        self.assertEqual(summary["seed_rule"], SEED_RULE)
        self.assertEqual(summary["first_seed"], first)

    def test_the_summary_table(self):
        result = self.vek("batch", "--track", SMALL_TRACK, "--seeds", "10", "--jobs", "2")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.labels(result.stdout),
                         ["batch", "module", "seeds", "solved", "not solved", "timed out",
                          "out of fuel", "out of memory", "errors", "elapsed", "fuel",
                          "wall time"])
        self.assertIn("batch          10 challenges on track " + SMALL_TRACK + ", 2 at a time\n",
                      result.stdout)
        self.assertIn("               " + SEED_RULE + "\n", result.stdout)
        self.assertIn("p50             p90             max", result.stdout)
        # Not a terminal: plain progress lines, the last one complete.
        self.assertIn("batch: done 10 of 10, solved ", result.stderr.splitlines()[-1])


class MeteredFuelTest(CliTestCase):
    """Fuel exhaustion of the real module. Correct for the metered module; it skips itself while
    the module's fuel does not move (a build without the metering pass)."""

    def test_no_fuel_ends_the_call_at_the_first_commit(self):
        _, probe = self.vek_json("solve", "--track", SMALL_TRACK)
        if probe["fuel"]["consumed"] == 0:
            self.skipTest("the module does not meter fuel in this build")
        result = self.vek("solve", "--track", SMALL_TRACK, "--fuel", "0")
        self.assertEqual(result.returncode, 3, result.stderr)
        self.assertIn("result         out of fuel", result.stdout)
        signature = [line for line in result.stdout.splitlines()
                     if line.startswith("signature")][0]
        self.assertIn("(printed by the module as the fuel ran out)", signature)
        status, call = self.vek_json("solve", "--track", SMALL_TRACK, "--fuel", "0")
        self.assertEqual((status, call["status"]), (3, "out_of_fuel"))
        self.assertEqual(signature.split()[1], str(call["runtime_signature"]))
        # A budget a little short of what the call takes runs out as well.
        status, _ = self.vek_json("solve", "--track", SMALL_TRACK, "--fuel",
                                  str(probe["fuel"]["consumed"] - 1))
        self.assertEqual(status, 3)


if __name__ == "__main__":
    sys.exit(harness.run_test_class(globals()))
