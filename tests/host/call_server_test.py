#!/usr/bin/env python3
"""Calls served one after another by a process against calls in a process of their own: the same
records, every figure but the wall times; a process that a call ends, or that a call leaves
state in, gives way to a new one; a module whose figures depend on earlier calls gets a process
per call and one warning.

    call_server_test.py --vek-host PATH --scripted-module PATH --work-dir DIR [--emulator ARG]...
                        CLASS
"""

import json
import os
import subprocess
import sys

import vek_host_harness as harness

WARNING = ("vek-host: this module's figures depend on earlier calls in its process: each call "
           "runs in a process of its own\n")


def without_times(value):
    """A record, or a line of any output, with every wall time and elapsed time left out."""
    if isinstance(value, dict):
        return {key: without_times(item) for key, item in value.items()
                if key not in ("wall_time_ms", "elapsed_ms")}
    if isinstance(value, list):
        return [without_times(item) for item in value]
    return value


def lines_of(text):
    return [without_times(json.loads(line)) for line in text.splitlines()]


class ServedCallsTestCase(harness.ScratchTestCase):
    def vek(self, *args, env=None):
        return subprocess.run(self.vek_command(*args), capture_output=True, text=True,
                              timeout=900, env=env)

    def both_ways(self, served, fresh, read=lines_of, env=None):
        """Runs a command served and with a process per call; their exit statuses, standard
        errors and outputs (read by `read`) must agree. Returns the served run's output."""
        runs = []
        for args in (served, fresh):
            result = self.vek(*args, env=env)
            self.assertLessEqual(result.returncode, 1, result.stderr)
            runs.append((result.returncode, result.stderr, read(result.stdout)))
        self.assertEqual(runs[0], runs[1], served)
        self.assertNotIn(WARNING, runs[0][1])
        return runs[0][2]


class ServedCallsTest(ServedCallsTestCase):
    """The real module: its records do not depend on how its calls ran."""

    def batch(self, *args):
        return ["batch", "--json", "--quiet", *args]

    def test_records_are_those_of_a_process_per_call(self):
        track = "num_variables={},clause_ratio=4200".format
        # Budgets that end calls in the stages before the search and inside it: the fuel the
        # calls of the small track consume, cut below its median.
        first = self.both_ways(self.batch("--track", track(20), "--seeds", "300", "--jobs", "2"),
                               self.batch("--track", track(20), "--seeds", "300", "--jobs", "2",
                                          "--fresh-process"))
        consumed = sorted(line["fuel"]["consumed"] for line in first if "index" in line)
        in_search = str(consumed[len(consumed) // 2])
        files = []
        for n in (50, 100):
            files.append(self.path(f"f{n}.cnf"))
            self.assertEqual(self.vek("generate", "--track", track(n), "--output",
                                      files[-1]).returncode, 0)
        with open(self.path("not-dimacs.cnf"), "w") as file:
            file.write("p cnf x\n")
        files_from = self.path("files.txt")
        with open(files_from, "w") as file:
            file.write("\n".join([files[0], self.path("missing.cnf"), self.path("not-dimacs.cnf"),
                                  files[1]]) + "\n")
        runs = [
            ("--track", track(1000), "--seeds", "30", "--jobs", "3"),
            ("--track", track(10000), "--seeds", "3", "--jobs", "2"),
            ("--track", track(1000), "--seeds", "30", "--fuel", "20000"),
            ("--track", track(20), "--seeds", "200", "--fuel", in_search, "--jobs", "1"),
            ("--track", track(20), "--seeds", "20", "--hyperparameters", "[1]"),
            ("--track", track(20), "--seeds", "20", "--hyperparameters", "{\"no such\":1}"),
            ("--files-from", files_from, "--seeds", "3", "--jobs", "2"),
        ]
        for run in runs:
            with self.subTest(run=run):
                self.both_ways(self.batch(*run), self.batch(*run, "--fresh-process"))
        # Shards and their merge.
        shards = {}
        for mode in ("served", "fresh"):
            outputs = []
            for index in range(2):
                result = self.vek(*self.batch("--track", track(20), "--seeds", "40", "--fuel",
                                              in_search, "--shard", f"{index}/2",
                                              *(["--fresh-process"] if mode == "fresh" else [])))
                outputs.append(self.path(f"{mode}-{index}.jsonl"))
                with open(outputs[-1], "w") as file:
                    file.write(result.stdout)
            merged = self.vek("merge", "--json", *outputs)
            self.assertEqual(merged.returncode, 0, merged.stderr)
            shards[mode] = lines_of(merged.stdout)
        self.assertEqual(shards["served"], shards["fresh"])
        # A sweep, whose output is a file.
        sweeps = {}
        for mode, extra in (("served", []), ("fresh", ["--fresh-process"])):
            output = self.path(f"sweep-{mode}.jsonl")
            result = self.vek("sweep", "--variables", "20,200", "--ratios", "3000,4200",
                              "--seeds", "6", "--fuel", in_search, "--jobs", "2", "--quiet",
                              "--output", output, *extra)
            self.assertEqual(result.returncode, 0, result.stderr)
            # Lines in the order the calls came back.
            with open(output) as file:
                sweeps[mode] = sorted(json.dumps(line) for line in lines_of(file.read()))
        self.assertEqual(sweeps["served"], sweeps["fresh"])
        # Audit's replays, served only when asked, of records whose calls ran out of fuel.
        records = self.path("records.jsonl")
        with open(records, "w") as file:
            file.write(self.vek(*self.batch("--track", track(20), "--seeds", "30", "--fuel",
                                            in_search)).stdout)
        self.both_ways(["audit", "--reuse-processes", records], ["audit", records],
                       read=lambda text: text)

    def test_a_call_that_runs_out_of_fuel_leaves_the_next_to_a_new_process(self):
        args = self.batch("--track", "num_variables=20,clause_ratio=4200", "--seeds", "60")
        calls = [line for line in lines_of(self.vek(*args).stdout) if "index" in line]
        consumed = sorted(call["fuel"]["consumed"] for call in calls)
        budget = str(consumed[len(consumed) // 2])
        served = self.both_ways([*args, "--jobs", "1", "--fuel", budget],
                                [*args, "--jobs", "1", "--fuel", budget, "--fresh-process"])
        statuses = [line["status"] for line in served if "index" in line]
        first_out = statuses.index("out_of_fuel")
        self.assertIn("solved", statuses[first_out + 1:], statuses)


class ScriptedServedCallsTest(ServedCallsTestCase):
    """The scripted module: the processes that serve its calls, and state a call leaves behind."""

    TRACK = ["--track", "num_variables=8,clause_ratio=4200", "--seeds", "5", "--jobs", "1"]

    def batch(self, *args):
        return ["batch", "--module", harness.ARGS.scripted_module, *self.TRACK, "--json",
                "--quiet", *args]

    def test_calls_are_served_by_one_process(self):
        # The module notes the process of each call it makes; the batch's five are noted last.
        for extra, processes in (([], 1), (["--fresh-process"], 5)):
            with self.subTest(extra=extra):
                notes = self.path(f"processes-{processes}")
                result = self.vek(*self.batch("--hyperparameters", "note-pid:" + notes, *extra))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn(WARNING, result.stderr)
                with open(notes) as file:
                    noted = file.read().split()
                self.assertEqual(len(set(noted[-5:])), processes, noted)

    def test_a_call_that_leaks_leaves_the_next_to_a_new_process(self):
        served = self.both_ways(self.batch("--hyperparameters", "leak"),
                                self.batch("--hyperparameters", "leak", "--fresh-process"))
        memory = [line["memory"] for line in served if "index" in line]
        self.assertEqual(memory, [{"current": 64 - len("leak"), "peak": 64, "total": 64}] * 5)

    def test_a_module_whose_figures_depend_on_earlier_calls_gets_a_process_per_call(self):
        # State that every call shows, that only calls of the run's text show, and that only
        # calls under a budget show: the probe calls as the run does, and sees each.
        cases = [({"VEK_SCRIPTED_KEEPS_STATE": "1"}, []),
                 ({}, ["--hyperparameters", "count-calls"]),
                 ({"VEK_SCRIPTED_KEEPS_STATE": "budgeted"}, ["--fuel", "5000"])]
        for variables, args in cases:
            with self.subTest(variables=variables, args=args):
                env = dict(os.environ, **variables)
                runs = []
                for extra in ([], ["--fresh-process"]):
                    result = self.vek("batch", "--module", harness.ARGS.scripted_module,
                                      *self.TRACK[:4], "--jobs", "2", "--json", "--quiet", *args,
                                      *extra, env=env)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    runs.append((result.stderr, lines_of(result.stdout)))
                    records = result.stdout
                # The warning, once, and otherwise what a process per call writes.
                self.assertNotIn(WARNING, runs[1][0])
                self.assertEqual(runs[0][0], WARNING + runs[1][0])
                self.assertEqual(runs[0][1], runs[1][1])
                consumed = [line["fuel"]["consumed"] for line in runs[0][1] if "index" in line]
                self.assertEqual(consumed, [1000] * 5)
                # Audit's probe calls as the records' replays do.
                with open(self.path("records.jsonl"), "w") as file:
                    file.write(records)
                audit = self.vek("audit", "--reuse-processes", "--module",
                                 harness.ARGS.scripted_module, self.path("records.jsonl"),
                                 env=env)
                self.assertEqual(audit.returncode, 0, audit.stderr)
                self.assertEqual(audit.stderr.count(WARNING), 1, audit.stderr)
                self.assertEqual(audit.stdout.count(": agrees\n"), 5, audit.stdout)


if __name__ == "__main__":
    sys.exit(harness.run_test_class(globals()))
