#!/usr/bin/python3
"""Every kind of line vek-host writes validates against the installed JSON Schema of its records,
and the README's pandas recipe reads a batch with exact 64-bit columns.

    records_schema_test.py --vek-host PATH --scripted-module PATH --work-dir DIR
                           --schema FILE --readme FILE [--emulator ARG]... CLASS

Runs on Debian's interpreter, whose jsonschema and pandas the test uses.
"""

import json
import os
import re
import signal
import subprocess
import sys
import time

import jsonschema

import vek_host_harness as harness

TRACK = "num_variables=50,clause_ratio=4200"
SCRIPTED_TRACK = "num_variables=12,clause_ratio=4000"
SMALL_CNF = "c four variables\np cnf 4 5\n3 -1 -4 0\n2 -3 0\n1 -4 3 0\n-1 3 4 0\n2 0\n"
STATUSES = {"solved", "not_solved", "out_of_fuel", "out_of_memory", "timed_out", "error"}


class SchemaTest(harness.ScratchTestCase):
    @classmethod
    def setUpClass(cls):
        with open(harness.ARGS.schema) as file:
            cls.validator = jsonschema.Draft202012Validator(json.load(file))

    def vek(self, *args, accept=(0, 1)):
        result = subprocess.run(self.vek_command(*args), capture_output=True,
                                stdin=subprocess.DEVNULL, text=True, timeout=600)
        self.assertIn(result.returncode, accept, result.stderr)
        return result.stdout

    def write(self, name, text):
        with open(self.path(name), "w") as file:
            file.write(text)
        return self.path(name)

    def interrupted_batch(self):
        """The lines of a batch ended by SIGINT while its calls hang: a partial summary."""
        command = self.vek_command("batch", "--track", SCRIPTED_TRACK, "--seeds", "4", "--jobs",
                                   "1", "--json", "--quiet", "--module",
                                   harness.ARGS.scripted_module, "--hyperparameters", "hang")
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   stdin=subprocess.DEVNULL, text=True)
        time.sleep(1.0)
        process.send_signal(signal.SIGINT)
        stdout, stderr = process.communicate(timeout=60)
        self.assertNotEqual(process.returncode, 0, stderr)
        return stdout

    def written_lines(self):
        """(what wrote it, the line) for every kind of line and ending the tool writes."""
        cnf = self.write("small.cnf", SMALL_CNF)
        unreadable = self.write("cut.cnf", "p cnf 3 2\n1 2 0\n")
        challenge = self.path("drawn.json")
        self.vek("generate", "--track", TRACK, "--format", "json", "--output", challenge)
        outputs = []
        for name, shard in (("sweep", []), ("sweep shard", ["--shard", "1/2"])):
            sweep = self.path(name + ".jsonl")
            self.vek("sweep", "--variables", "20", "--ratios", "4000,4300", "--seeds", "3",
                     "--quiet", "--timeout", "30", "--output", sweep, *shard)
            with open(sweep) as file:
                outputs.append((name, file.read()))
        for args in (("--track", TRACK), (cnf,), ("--challenge", challenge),
                     ("--track", TRACK, "--fuel", "1000"),
                     ("--track", TRACK, "--hyperparameters", "nope")):
            outputs.append((f"solve {args}", self.vek("solve", *args, "--json", accept=(0, 1, 3))))
        outputs.append(("batch over files",
                        self.vek("batch", cnf, unreadable, "--seeds", "2", "--json", "--quiet",
                                 "--memory-limit", "512M", "--hyperparameters", "{}")))
        shards = [self.vek("batch", "--track", TRACK, "--seeds", "5", "--shard", f"{i}/2",
                           "--json", "--quiet", "--timeout", "20") for i in range(2)]
        outputs += [("shard", shard) for shard in shards]
        shard_files = [self.write(f"shard{i}.jsonl", shard) for i, shard in enumerate(shards)]
        outputs.append(("merge", self.vek("merge", *shard_files, "--json")))
        batch_output = self.path("batch.jsonl")
        self.vek("batch", "--track", TRACK, "--seeds", "3", "--quiet", "--output", batch_output)
        with open(batch_output) as file:
            outputs.append(("batch --output", file.read()))
        for script in ("exhaust", "crash", "fail", "short-report", "allocate-huge", "hang"):
            outputs.append((f"scripted {script}",
                            self.vek("batch", "--track", SCRIPTED_TRACK, "--seeds", "2", "--json",
                                     "--quiet", "--module", harness.ARGS.scripted_module,
                                     "--hyperparameters", script, "--timeout", "0.5")))
        outputs.append(("interrupted batch", self.interrupted_batch()))
        return [(source, json.loads(line)) for source, output in outputs
                for line in output.splitlines()]

    def test_every_line_validates(self):
        lines = self.written_lines()
        kinds, statuses = set(), set()
        for source, line in lines:
            with self.subTest(source=source, line=line):
                errors = sorted(self.validator.iter_errors(line), key=lambda e: e.path)
                self.assertEqual([], [f"{list(e.absolute_path)}: {e.message}" for e in errors])
            kinds.add(line["record"])
            statuses.add(line.get("status"))
            if line["record"] == "summary" and line["summary"].get("partial"):
                kinds.add("partial summary")
        # Every kind of line, every ending: a writer that skipped a field anywhere fails above.
        self.assertEqual(kinds, {"call", "solve", "summary", "sweep", "partial summary"})
        self.assertTrue(STATUSES <= statuses, statuses)

    def test_the_schema_refuses_what_readers_refuse(self):
        line = json.loads(self.vek("solve", "--track", TRACK, "--json"))
        self.assertTrue(self.validator.is_valid(line))
        for field, value in (("runtime_signature", 16160087130908429106),
                             ("runtime_signature", "0123"),
                             ("schema_version", 3), ("status", "unknown"), ("surplus", 1)):
            with self.subTest(field=field, value=value):
                self.assertFalse(self.validator.is_valid({**line, field: value}))

    def test_the_readme_recipe_reads_exact_integers(self):
        batch = self.vek("batch", "--track", TRACK, "--seeds", "3", "--json", "--quiet",
                         )
        path = self.write("batch.jsonl", batch)
        with open(harness.ARGS.readme) as file:
            recipe = re.search(r"```python\n(import json, pandas.*?)```", file.read(), re.S)
        self.assertIsNotNone(recipe, "the README has no pandas recipe")
        code = recipe.group(1)
        self.assertEqual(len(code.strip().splitlines()), 3, code)
        scope = {}
        exec(code.replace('"batch.jsonl"', repr(path)), scope)
        calls = scope["calls"]
        expected = [json.loads(line) for line in batch.splitlines()][:-1]
        self.assertEqual(len(calls), len(expected))
        self.assertEqual(list(calls["index"]), [call["index"] for call in expected])
        self.assertEqual([int(value) for value in calls["runtime_signature"]],
                         [int(call["runtime_signature"]) for call in expected])
        self.assertEqual([int(value) for value in calls["fuel.remaining"]],
                         [int(call["fuel"]["remaining"]) for call in expected])
        self.assertEqual(str(calls["runtime_signature"].dtype), "UInt64")


if __name__ == "__main__":
    sys.exit(harness.run_test_class(globals(), extra_options=("--schema", "--readme")))
