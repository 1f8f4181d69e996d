#!/usr/bin/env python3
"""Records anyone can check, end to end on the real module: batches over DIMACS files (every
call line names its file and the digest of its decoded text, agrees with a single solve, and the
shards merge back), and audit, which replays records with the same build and compares them
exactly: agreement on real records of every kind, each tampered field reported as itself, records
of another build or input refused, the seeded sample, a file's lines checked against one another
and against its summary, records that are none of vek-host's refused, replays bounded in time and
audit interrupted.

    vek_host_records_test.py --vek-host PATH --scripted-module PATH --work-dir DIR
                             [--emulator ARG]... CLASS
"""

import hashlib
import json
import lzma
import os
import shutil
import signal
import subprocess
import sys
import threading

import vek_host_harness as harness

TRACK = "num_variables=100,clause_ratio=3500"
FIRST_SEED = "05" + "0" * 62
SMALL_CNF = "c four variables\np cnf 4 5\n3 -1 -4 0\n2 -3 0\n1 -4 3 0\n-1 3 4 0\n2 0\n"
# Small enough that a batch of it takes no time, hard enough that only some of its calls solve.
CLAIMS_TRACK = "num_variables=50,clause_ratio=4200"
# What two calls on the same challenge need not share: timing, the kind of record, and where the
# challenge came from and how large it is, which a solve names in its "challenge" and a call line
# in its head.
ORIGIN_AND_TIMING = {"record", "wall_time_ms", "challenge", "index", "seed", "track", "file",
                     "formula_sha256", "num_variables", "num_clauses", "timeout_s",
                     "memory_limit"}


def comparable(record):
    return {key: value for key, value in record.items() if key not in ORIGIN_AND_TIMING}


def json_lines(text):
    return [json.loads(line) for line in text.splitlines()]


def with_figures(text, convert):
    """Batch --json lines with their 64-bit figures passed through `convert`: str for the
    strings of their digits that vek-host writes, int for the numbers it wrote before."""
    lines = []
    for line in json_lines(text):
        places = ([(line["summary"], "fuel_budget")] if "summary" in line else
                  [(line["fuel"], "budget"), (line["fuel"], "remaining"),
                   (line, "runtime_signature")])
        for place, key in places:
            if place[key] is not None:
                place[key] = convert(place[key])
        lines.append(json.dumps(line))
    return "\n".join(lines) + "\n"


def described(text):
    """Batch --json lines that name their kind and version and carry the fields of schema
    version 2 that readers pass over, as vek-host writes them; lines that have them keep
    theirs."""
    lines = []
    for line in json_lines(text):
        kind = "summary" if "summary" in line else "call"
        extra = ({"hyperparameters": None, "timeout_s": None, "memory_limit": None,
                  "timed_out": 0} if kind == "summary" else
                 {"num_variables": 100, "num_clauses": 350, "clause_ratio": 3500,
                  "timeout_s": None, "memory_limit": None})
        place = line["summary"] if kind == "summary" else line
        for key, value in extra.items():
            place.setdefault(key, value)
        lines.append(json.dumps(dict({"record": kind, "schema_version": 2}, **line)))
    return "\n".join(lines) + "\n"


def compact(value):
    """A value as audit shows it."""
    return json.dumps(value, separators=(",", ":"))


def nearest_ranks(values):
    """A summary's percentiles: the p-th of n values is the ceil(p/100 * n)-th smallest."""
    if not values:
        return None
    values = sorted(values)
    return {"p50": values[max(-(-50 * len(values) // 100), 1) - 1],
            "p90": values[max(-(-90 * len(values) // 100), 1) - 1], "max": values[-1]}


def summary_figures(calls):
    """The figures a summary of these call lines has, worked out here on their own."""
    statuses = [call["status"] for call in calls]
    figures = {"solved": statuses.count("solved"),
               "solve_rate": statuses.count("solved") / len(calls)}
    for key, status in (("not_solved", "not_solved"), ("timed_out", "timed_out"),
                        ("out_of_fuel", "out_of_fuel"), ("out_of_memory", "out_of_memory"),
                        ("errors", "error")):
        figures[key] = statuses.count(status)
    figures["fuel_consumed"] = nearest_ranks([call["fuel"]["consumed"] for call in calls
                                              if call["fuel"]["consumed"] is not None])
    figures["wall_time_ms"] = nearest_ranks([call["wall_time_ms"] for call in calls])
    return figures


def figure_faults(line, summary, calls):
    """audit's lines for each figure of `summary`, on line `line`, that the calls have not."""
    faults = []
    for key, counted in summary_figures(calls).items():
        claimed = summary[key]
        pairs = ([("%s.%s" % (key, rank), claimed[rank], counted[rank]) for rank in counted]
                 if isinstance(claimed, dict) and isinstance(counted, dict)
                 else [(key, claimed, counted)])
        faults += ["line %d: %s: the summary has %s, the lines %s"
                   % (line, name, compact(was), compact(now))
                   for name, was, now in pairs if was != now]
    return faults


class RecordsTestCase(harness.ScratchTestCase):
    def vek(self, *args, stdin=None, timeout=900):
        return subprocess.run(self.vek_command(*args), capture_output=True, text=True,
                              timeout=timeout, input=stdin)

    def write(self, name, data):
        with open(self.path(name), "wb") as file:
            file.write(data if isinstance(data, bytes) else data.encode())
        return self.path(name)

    def formula_files(self):
        """A plain file, one with a '%' trailer, one with CRLF line ends and an xz file, with
        the SHA-256 of each one's decoded text."""
        generated = self.vek("generate", "--track", TRACK, "--seed", FIRST_SEED)
        self.assertEqual(generated.returncode, 0, generated.stderr)
        texts = {
            "small.cnf": SMALL_CNF,
            "trailer.cnf": generated.stdout + "%\n0\n",
            "crlf.cnf": SMALL_CNF.replace("\n", "\r\n"),
        }
        files = {self.write(name, text): hashlib.sha256(text.encode()).hexdigest()
                 for name, text in texts.items()}
        files[self.write("random.cnf.xz", lzma.compress(generated.stdout.encode()))] = \
            hashlib.sha256(generated.stdout.encode()).hexdigest()
        return files

    def file_batch(self, files, *args):
        result = self.vek("batch", *files, "--seeds", "3", "--first-seed", FIRST_SEED,
                          "--jobs", "3", "--json", "--quiet", *args)
        self.assertIn(result.returncode, (0, 1), result.stderr)
        return result

    def audit(self, *args, stdin=None, timeout=900):
        return self.vek("audit", "--jobs", "3", *args, stdin=stdin, timeout=timeout)

    def module(self):
        """The module vek-host loads by default, as --version names it."""
        return self.vek("--version").stdout.split()[3]

    def jq(self, program, text):
        if shutil.which("jq") is None:
            self.skipTest("jq is not installed (scripts/setup.sh installs it)")
        result = subprocess.run(["jq", "-c", program], capture_output=True, text=True,
                                input=text, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def assert_all_agree(self, result, count):
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout.count(": agrees\n"), count, result.stdout)
        self.assertIn(f"agree          {count}\n", result.stdout)


class FileBatchTest(RecordsTestCase):
    def test_call_lines_name_their_file_and_agree_with_single_solves(self):
        files = self.formula_files()
        paths = list(files) + [self.path("missing.cnf")]
        result = self.file_batch(paths)
        self.assertEqual(result.returncode, 1, "the missing file's calls are errors")
        lines = json_lines(result.stdout)
        calls, summary = lines[:-1], lines[-1]["summary"]
        self.assertEqual([call["index"] for call in calls], list(range(3 * len(paths))))
        for call in calls:
            path = paths[call["index"] // 3]
            with self.subTest(index=call["index"], file=path):
                self.assertEqual(call["file"], path)
                self.assertEqual(call["seed"], harness.batch_seed(FIRST_SEED, call["index"] % 3))
                if path not in files:
                    self.assertEqual(call["status"], "error")
                    self.assertIn("cannot open " + path, call["error"])
                    self.assertEqual([call["formula_sha256"], call["num_variables"],
                                      call["num_clauses"]], [None, None, None])
                    continue
                self.assertEqual(call["formula_sha256"], files[path])
                single = json.loads(self.vek("solve", path, "--seed", call["seed"],
                                             "--json").stdout)
                self.assertEqual(single["challenge"]["formula_sha256"], files[path])
                self.assertEqual(comparable(call), comparable(single))
                self.assertEqual((call["num_variables"], call["num_clauses"]),
                                 (single["challenge"]["num_variables"],
                                  single["challenge"]["num_clauses"]))
        self.assertEqual(summary["files"], paths)
        for entry, path in zip(summary["per_file"], paths):
            solved = sum(call["solved"] for call in calls if call["file"] == path)
            self.assertEqual((entry["file"], entry["solved"]), (path, solved))
        self.assertEqual(summary["errors"], 3)

    def test_shards_merge_to_the_whole_batch(self):
        files = list(self.formula_files())
        whole = self.file_batch(files)
        listed = "\n".join(files) + "\n"
        shards = []
        for index in range(2):
            shard = self.vek("batch", "--files-from", "-", "--seeds", "3", "--first-seed",
                             FIRST_SEED, "--jobs", "2", "--json", "--quiet", "--shard",
                             f"{index}/2", stdin=listed)
            self.assertEqual(shard.returncode, 0, shard.stderr)
            shards.append(self.write(f"shard-{index}", shard.stdout))
        merged = self.vek("merge", "--json", *reversed(shards))
        self.assertEqual(merged.returncode, 0, merged.stderr)

        def without_timing(text):
            lines = json_lines(text)
            summary = lines[-1]["summary"]
            for key in ("elapsed_ms", "jobs", "wall_time_ms"):
                summary.pop(key)
            for entry in summary["per_file"]:
                entry.pop("wall_time_ms")
            return [{k: v for k, v in call.items() if k != "wall_time_ms"}
                    for call in lines[:-1]], summary
        self.assertEqual(without_timing(merged.stdout), without_timing(whole.stdout))

        with open(shards[1]) as file:
            other_build = file.read().replace(json_lines(whole.stdout)[0]["module_sha256"],
                                              "ab" * 32)
        refused = self.vek("merge", shards[0], self.write("other-build", other_build))
        self.assertEqual(refused.returncode, 2)
        self.assertIn("module build", refused.stderr)


    def test_standard_input_and_a_fifo_are_read_once_for_every_seed(self):
        generated = self.vek("generate", "--track", TRACK, "--seed", FIRST_SEED).stdout
        plain = self.write("random.cnf", generated)
        packed = lzma.compress(generated.encode())
        fifo = self.path("fifo")
        os.mkfifo(fifo)

        def batch(source, **stdin):
            return subprocess.run(self.vek_command("batch", source, "--seeds", "4",
                                                   "--first-seed", FIRST_SEED, "--jobs", "4",
                                                   "--json", "--quiet"),
                                  capture_output=True, timeout=120, **stdin)

        def calls(result, source):
            """The call lines but for their file and time, and each file's digest and solved
            count."""
            self.assertEqual(result.returncode, 0, result.stderr.decode())
            lines = json_lines(result.stdout.decode())
            per_file = lines[-1]["summary"]["per_file"]
            self.assertEqual([entry["file"] for entry in per_file], [source])
            return ([{key: value for key, value in call.items()
                      if key not in ("file", "wall_time_ms")} for call in lines[:-1]],
                    [(entry["formula_sha256"], entry["solved"]) for entry in per_file])

        def write_fifo():
            with open(fifo, "wb") as writer:
                writer.write(packed)

        expected = calls(batch(plain), plain)
        self.assertEqual(len(expected[0]), 4)
        with self.subTest(stdin="a redirected file"), open(plain, "rb") as redirected:
            self.assertEqual(calls(batch("-", stdin=redirected), "-"), expected)
        with self.subTest(stdin="a pipe of xz data"):
            self.assertEqual(calls(batch("-", input=packed), "-"), expected)
        with self.subTest(fifo=fifo):
            writer = threading.Thread(target=write_fifo, daemon=True)
            writer.start()
            self.assertEqual(calls(batch(fifo), fifo), expected)
            writer.join(timeout=60)


class AuditTest(RecordsTestCase):
    def test_real_records_of_every_kind_agree(self):
        files = self.formula_files()
        batch = self.vek("batch", "--track", TRACK, "--seeds", "4", "--jobs", "2", "--json",
                         "--quiet")
        sweep = self.vek("sweep", "--variables", "50", "--ratios", "3000,4200", "--seeds", "2",
                         "--jobs", "2", "--output", self.path("sweep.jsonl"))
        self.assertEqual(sweep.returncode, 0, sweep.stderr)
        shards = [self.write(f"shard-{i}", self.file_batch(files, "--shard", f"{i}/2").stdout)
                  for i in range(2)]
        merged = self.vek("merge", "--json", *shards)
        solves = [self.vek("solve", path, "--json").stdout
                  for path in (self.path("small.cnf"), self.path("random.cnf.xz"))]
        cases = [
            ("batch", [self.write("batch.json", batch.stdout)], 4),
            ("sweep", [self.path("sweep.jsonl")], 4),
            ("merged shards", ["-"], 12),
            ("plain and compressed DIMACS solves",
             [self.write("plain.json", solves[0]), self.write("xz.json", solves[1])], 2),
        ]
        for name, inputs, count in cases:
            with self.subTest(name):
                self.assert_all_agree(self.audit(*inputs, stdin=merged.stdout), count)

    def test_a_tampered_field_is_reported_as_itself(self):
        self.formula_files()
        path = self.path("random.cnf.xz")
        solve = self.vek("solve", path, "--json", "--seed", FIRST_SEED)
        self.assertEqual(solve.returncode, 0, solve.stderr)
        record = json.loads(solve.stdout)

        def changed_digit(number):  # a number, or a 64-bit figure's string
            text = str(number)
            return type(number)(text[:-1] + str((int(text[-1]) + 1) % 10))

        def tamper(edit):
            copy = json.loads(solve.stdout)
            edit(copy)
            return json.dumps(copy)

        solution = record["solution"]
        flipped = solution[:10] + ("A" if solution[10] != "A" else "B") + solution[11:]
        cases = [
            ("signature", lambda r: r.update(runtime_signature=changed_digit(
                r["runtime_signature"])), 1, "runtime_signature: the record has"),
            ("fuel consumed", lambda r: r["fuel"].update(consumed=changed_digit(
                r["fuel"]["consumed"])), 1, "fuel.consumed: the record has"),
            ("memory counter", lambda r: r["memory"].update(peak=changed_digit(
                r["memory"]["peak"])), 1, "memory.peak: the record has"),
            ("solution byte", lambda r: r.update(solution=flipped), 1,
             "solution: the record has"),
            ("seed", lambda r: r["challenge"].update(seed="06" + "0" * 62), 1,
             "runtime_signature: the record has"),
            ("file content", lambda r: r["challenge"].update(file=self.path("small.cnf")), 2,
             "is another input than the record's"),
            ("build and metering digests", lambda r: r.update(module_sha256="ab" * 32,
                                                              metering_sha256="cd" * 32), 2,
             "was made by the module build " + "ab" * 32 + " of metering " + "cd" * 32),
        ]
        for name, edit, status, message in cases:
            with self.subTest(name):
                result = self.audit(self.write("tampered.json", tamper(edit)))
                self.assertEqual(result.returncode, status, result.stdout + result.stderr)
                self.assertIn(message, result.stdout + result.stderr)
                if status == 1 and name != "seed":  # another seed is another search
                    reported = [line for line in result.stdout.splitlines()
                                if line.startswith("    ")]
                    self.assertEqual(len(reported), 1, result.stdout)
        # Named with --module, another build's record is checked against it, and says so.
        other = self.audit(self.write("other.json", tamper(
            lambda r: r.update(module_sha256="ab" * 32, metering_sha256="cd" * 32))),
            "--module", self.module())
        self.assertEqual(other.returncode, 0, other.stdout + other.stderr)
        self.assertIn("1 of the records name another build", other.stdout)

    def test_each_compared_field_altered_alone_differs(self):
        # Every field audit compares, written out: a field it skipped would pass its row.
        self.formula_files()
        solve = self.vek("solve", self.path("random.cnf.xz"), "--json", "--seed", FIRST_SEED)
        self.assertEqual(solve.returncode, 0, solve.stderr)
        record = json.loads(solve.stdout)
        solution = record["solution"]
        alterations = [
            ("status", ["status"], "not_solved"),
            ("reports", ["reports"], record["reports"] + 1),
            ("last_report", ["last_report"], dict(record["last_report"], satisfies=False)),
            ("fuel.consumed", ["fuel", "consumed"], record["fuel"]["consumed"] + 1),
            ("fuel.remaining", ["fuel", "remaining"], str(int(record["fuel"]["remaining"]) - 1)),
            ("runtime_signature", ["runtime_signature"],
             str(int(record["runtime_signature"]) ^ 1)),
            ("memory.current", ["memory", "current"], record["memory"]["current"] + 1),
            ("memory.peak", ["memory", "peak"], record["memory"]["peak"] + 1),
            ("memory.total", ["memory", "total"], record["memory"]["total"] + 1),
            ("solution", ["solution"], solution[:-5] + ("A" if solution[-5] != "A" else "B")
             + solution[-4:]),
        ]
        # As audit prints a value: compact JSON, and a 64-bit figure as its digits whichever
        # form the record gives it in.
        def compact(value):
            return value if isinstance(value, str) and value.isdigit() else json.dumps(
                value, separators=(",", ":"))
        for field, path, value in alterations:
            with self.subTest(field):
                altered = json.loads(solve.stdout)
                *parents, key = path
                place = altered
                for parent in parents:
                    place = place[parent]
                was = place[key]
                place[key] = value
                result = self.audit(self.write("altered.json", json.dumps(altered)))
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn("differ         1\n", result.stdout)
                self.assertEqual([line for line in result.stdout.splitlines()
                                  if line.startswith("    ")],
                                 ["    %s: the record has %s, the replay %s"
                                  % (field, compact(value), compact(was))])

    def test_records_of_a_build_of_the_same_metering_replay(self):
        # Another file of the same metering: the module with a byte more at its end.
        with open(self.module(), "rb") as file:
            other = self.write("other.so", file.read() + b"\0")
        made = self.vek("batch", "--track", TRACK, "--seeds", "3", "--json", "--quiet",
                        "--module", other)
        self.assertEqual(made.returncode, 0, made.stderr)
        records = json_lines(made.stdout)
        if records[0]["metering_sha256"] is None:
            self.skipTest("a build without the metering pass names no metering")
        other_build = records[0]["module_sha256"]
        replayed = self.audit(self.write("other.json", made.stdout))
        self.assert_all_agree(replayed, 3)
        self.assertIn("3 of the records name another build of this metering: replayed with a "
                      "build of the same metering", replayed.stdout)

        def tampered(edit):
            lines = json_lines(made.stdout)
            edit(lines[1])
            return self.write("tampered.json", "".join(json.dumps(line) + "\n" for line in lines))
        cases = [
            ("a figure", lambda r: r["fuel"].update(consumed=r["fuel"]["consumed"] + 1), 1,
             "fuel.consumed: the record has"),
            ("another metering", lambda r: r.update(metering_sha256="cd" * 32), 2,
             "line 2 (%s, index 1) was made by the module build %s of metering %s"
             % (TRACK, other_build, "cd" * 32)),
            ("no metering named", lambda r: r.pop("metering_sha256"), 2,
             "was made by the module build %s naming no metering" % other_build),
        ]
        for name, edit, status, message in cases:
            with self.subTest(name):
                result = self.audit(tampered(edit))
                self.assertEqual(result.returncode, status, result.stdout + result.stderr)
                self.assertIn(message, result.stdout + result.stderr)

    def test_an_out_of_fuel_record_replays_as_out_of_fuel(self):
        solve = self.vek("solve", "--track", TRACK, "--fuel", "20000", "--json")
        record = json.loads(solve.stdout)
        if record["status"] != "out_of_fuel":
            self.skipTest("the module's fuel does not move (a build without the metering pass)")
        self.assertIsNotNone(record["runtime_signature"])
        self.assert_all_agree(self.audit(self.write("fuel.json", solve.stdout)), 1)
        record["runtime_signature"] = str(int(record["runtime_signature"]) + 1)
        differs = self.audit(self.write("fuel-tampered.json", json.dumps(record)))
        self.assertEqual(differs.returncode, 1)
        self.assertIn("runtime_signature: the record has", differs.stdout)

    def test_figures_in_either_form_and_through_jq_audit_and_merge(self):
        batch = self.vek("batch", "--track", TRACK, "--seeds", "4", "--json", "--quiet")
        self.assertEqual(batch.returncode, 0, batch.stderr)
        # The lines of schema version 2: the figures as digits, the new fields passed over.
        digits = described(with_figures(batch.stdout, str))
        self.assertIn('"budget": "9223372036854775807"', digits)
        forms = [("numbers", with_figures(batch.stdout, int)), ("digits", digits),
                 # Strings pass through jq as they are, where it rounds numbers beyond 2^53.
                 ("digits through jq", self.jq(".", digits))]
        solved = json_lines(batch.stdout)[-1]["summary"]["solved"]
        for name, text in forms:
            with self.subTest(name):
                path = self.write(name.replace(" ", "-") + ".json", text)
                self.assert_all_agree(self.audit(path), 4)
                merged = self.vek("merge", "--json", path)
                self.assertEqual(merged.returncode, 0, merged.stderr)
                self.assertEqual(json_lines(merged.stdout)[-1]["summary"]["solved"], solved)

    def test_a_budget_rounded_by_jq_is_refused(self):
        # No --fuel: the budget is 2^63-1, which jq 1.6 turns into the nearest double.
        batch = self.vek("batch", "--track", TRACK, "--seeds", "6", "--json", "--quiet")
        self.assertEqual(batch.returncode, 0, batch.stderr)
        rounded = self.jq("select(.index != null and .index < 5)",
                          with_figures(batch.stdout, int))
        if '"budget":9223372036854776000' not in rounded:
            self.skipTest("this jq keeps integers beyond 2^53 as they are written")
        path = self.write("rounded.json", rounded)
        refusal = "fuel.budget 9223372036854776000 is outside 0..9223372036854775807"
        for command, message in [
                (["audit", path], path + " line 1: the record's " + refusal),
                (["merge", path], path + " line 1: the call's " + refusal)]:
            with self.subTest(command[0]):
                result = self.vek(*command)
                self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
                self.assertIn(message, result.stderr)
                self.assertEqual(result.stdout, "")

    def test_each_mutation_of_a_batch_file_has_its_verdict(self):
        batch = self.vek("batch", "--track", CLAIMS_TRACK, "--seeds", "20", "--first-seed",
                         FIRST_SEED, "--json", "--quiet")
        self.assertEqual(batch.returncode, 0, batch.stderr)
        texts = batch.stdout.splitlines()
        calls, summary = [json.loads(text) for text in texts[:-1]], json.loads(texts[-1])
        figures = summary["summary"]
        solved = [call for call in calls if call["solved"]]
        unsolved = [call["index"] for call in calls if not call["solved"]]
        self.assertTrue(0 < len(solved) < 10, "only a few of the calls solve")
        fifo = self.path("formula.fifo")
        os.mkfifo(fifo)

        def lines_of(lines, **claimed):
            """Call lines as texts, then the summary with the figures it is made to claim."""
            edited = json.loads(texts[-1])
            edited["summary"].update(claimed)
            return [line if isinstance(line, str) else json.dumps(line) for line in lines] + [
                json.dumps(edited)]

        def replaced(index, call):
            return lines_of(calls[:index] + [call] + calls[index + 1:])

        def edited(index, **fields):
            return dict(calls[index], **fields)

        def as_file(index, name):
            call = {}
            for key, value in calls[index].items():
                if key == "track":
                    call.update(file=name, formula_sha256="ab" * 32)
                elif key != "clause_ratio":
                    call[key] = value
            return call

        def place(index):
            return "@ line %d (%s, index %d)" % (index + 1, CLAIMS_TRACK, index)

        def seed_fault(index, seed):
            return ("line %d: the seed of index %d is not the batch's seed rule's: the line has "
                    "\"%s\", the rule gives \"%s\"" % (index + 1, index, seed,
                                                       harness.batch_seed(FIRST_SEED, index)))

        # Every unsolved line replaced by a copy of a solved one, its index kept, and the
        # summary made to claim 20 of 20.
        twenty = {"solved": 20, "solve_rate": 1.0, "not_solved": 0}
        copies = {index: solved[n % len(solved)] for n, index in enumerate(unsolved)}
        forged = [dict(copies[call["index"]], index=call["index"])
                  if call["index"] in copies else call for call in calls]
        other_seed = "09" + "0" * 62
        other = self.vek("batch", "--track", CLAIMS_TRACK, "--seeds", "20", "--first-seed",
                         other_seed, "--json", "--quiet")
        foreign = calls[:5] + [json.loads(other.stdout.splitlines()[5])] + calls[6:]
        wrapped = texts[1].replace('"budget":"9223372036854775807"',
                                   '"budget":18446744073709551615')
        self.assertNotEqual(wrapped, texts[1])
        escape, shown = CLAIMS_TRACK + "\x1b[8m", CLAIMS_TRACK + "\\x1b[8m"
        contradicted = unsolved[0]
        whole = "claims agree (20 call lines, 1 summary)"
        forgery = "claims differ (20 call lines, 1 summary)"
        # Each case: the file's lines, audit's status, the verdicts that are not "agrees" (a
        # record's, the file's claims, each difference under it) or what stands in for them.
        cases = [
            ("as the batch wrote it", texts, 0, [whole], []),
            ("solved lines copied over the others, 20 of 20 claimed",
             lines_of(forged, **twenty), 1,
             [forgery] + [seed_fault(index, copies[index]["seed"]) for index in unsolved]
             + figure_faults(21, dict(figures, **twenty), forged), []),
            ("only the summary forged", lines_of(calls, **twenty), 1,
             [forgery] + figure_faults(21, dict(figures, **twenty), calls), []),
            ("a line dropped", texts[:7] + texts[8:], 1,
             ["claims differ (19 call lines, 1 summary)",
              "line 20: the summary covers 20 calls, and no line has index 7"]
             + figure_faults(20, figures, calls[:7] + calls[8:]), []),
            ("a line given twice", texts[:4] + texts[3:], 1,
             ["claims differ (21 call lines, 1 summary)",
              "line 5: index 3 is given twice, first on line 4"], []),
            ("another batch's line with its seed", lines_of(foreign), 1,
             [forgery, seed_fault(5, harness.batch_seed(other_seed, 5))]
             + figure_faults(21, figures, foreign), []),
            ("solved beside not_solved", replaced(contradicted, edited(contradicted, solved=True)),
             1, [place(contradicted) + ": differs:",
                 "solved: the record has true, the replay false", whole], []),
            ("10^6 variables on a 50-variable track",
             replaced(1, edited(1, num_variables=1000000)), 1,
             [place(1) + ": differs:", "num_variables: the record has 1000000, the replay 50",
              whole], []),
            ("escape bytes in a track", replaced(1, edited(1, track=escape)), 2,
             ["@ line 2 (%s, index 1): refused: --track: invalid track '%s': expected a string "
              "of the form 'key=value,key=value', but the value '4200\\x1b[8m' of clause_ratio "
              "is not an unsigned decimal number" % (shown, shown), forgery,
              "line 2: the call 1 names another track than the summary has for it"], []),
            ("a FIFO for a file", replaced(1, as_file(1, fifo)), 2,
             ["@ line 2 (%s, index 1): refused: %s: it is a FIFO, not a regular file"
              % (fifo, fifo), forgery,
              "line 2: the call 1 names another track than the summary has for it"], []),
            # Records that are none of vek-host's: refused before anything is replayed.
            ("a budget beyond 2^63-1", [texts[0], wrapped] + texts[2:], 2, [],
             ["@ line 2: the record's fuel.budget 18446744073709551615 is outside "
              "0..9223372036854775807"]),
            ("a key given twice", [texts[0], texts[1][:-1] + ',"status":"solved"}'] + texts[2:],
             2, [], ['@ line 2: the line gives the key "status" twice: not a record of vek-host, '
                     'whose readers may take either']),
            ("an empty seed", replaced(1, edited(1, seed="")), 2, [],
             ['@ line 2: the record\'s seed "" is not a seed, 64 hexadecimal digits']),
            ("a NUL in a file's name", replaced(1, as_file(1, "formula\0.cnf")), 2, [],
             ['@ line 2: the record\'s file "formula\\u0000.cnf" is not a name without a NUL '
              'byte: a path is read only up to one']),
        ]
        for name, lines, status, verdicts, refusals in cases:
            with self.subTest(name):
                path = self.write("mutated.jsonl", "\n".join(lines) + "\n")
                # Bounded: a FIFO opened for reading would wait for a writer without end.
                result = self.audit(path, timeout=120)
                self.assertEqual(result.returncode, status, result.stdout + result.stderr)
                self.assertNotIn("\x1b", result.stdout + result.stderr)
                self.assertEqual(result.stderr.splitlines(),
                                 ["vek-host: " + text.replace("@", path) for text in refusals])
                if refusals:
                    self.assertEqual(result.stdout, "")
                    continue
                expected = [text.replace("@", path) if text.startswith("@") else
                            path + ": " + text if text.startswith("claims") else "    " + text
                            for text in verdicts]
                reported = result.stdout.split("\naudit ")[0].splitlines()
                self.assertEqual([text for text in reported if not text.endswith(": agrees")],
                                 expected)
                differ = int(any(text.startswith("claims differ") for text in verdicts))
                self.assertIn("claims         of 1 file: %d agree, %d differ\n"
                              % (1 - differ, differ), result.stdout)

    def test_replays_and_inputs_that_would_hang_are_bounded(self):
        scripted = ["--module", harness.ARGS.scripted_module]
        small = "num_variables=10,clause_ratio=4200"
        hang = self.vek("solve", "--track", small, *scripted, "--hyperparameters", "hang",
                        "--timeout", "0.5", "--json")
        self.assertEqual(json.loads(hang.stdout)["status"], "timed_out", hang.stderr)
        hanging = self.write("hang.json", hang.stdout)
        fifo = self.path("no-writer.fifo")
        os.mkfifo(fifo)
        cases = [
            (["--timeout", "0.5", *scripted, hanging], 1,
             hanging + " line 1: not replayed: timed out (--timeout 0.5)\n"),
            (["--timeout", "0.5", *scripted, hanging], 1,
             "timed out      1 (not replayed within --timeout 0.5)\n"),
            (["--sample", "0", hanging], 2,
             "--sample: expected a decimal count in 1..18446744073709551615, found '0'"),
            (["--module", fifo, hanging], 2,
             "vek-host: cannot load the module %s: it is a FIFO, not a regular file\n" % fifo),
            (["--module", "/dev/zero", hanging], 2, "vek-host: cannot load the module /dev/zero: "
             "it is a character device, not a regular file\n"),
            ([fifo], 2, "vek-host: cannot open %s: it is a FIFO, not a regular file\n" % fifo),
        ]
        for args, status, text in cases:
            with self.subTest(args=args):
                result = self.audit(*args, timeout=120)
                self.assertEqual(result.returncode, status, result.stdout + result.stderr)
                self.assertIn(text, result.stdout + result.stderr)

    def test_an_interrupted_audit_prints_the_summary_of_what_it_replayed(self):
        scripted = ["--module", harness.ARGS.scripted_module]
        small = ["--track", "num_variables=10,clause_ratio=4200"]
        quick = self.vek("solve", *small, *scripted, "--json")
        hang = self.vek("solve", *small, *scripted, "--hyperparameters", "hang", "--timeout",
                        "0.5", "--json")
        records = self.write("two.jsonl", quick.stdout + hang.stdout)
        process = subprocess.Popen(self.vek_command("audit", "--jobs", "1", *scripted, records),
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        # The first record agrees while the second one's replay hangs.
        self.assertEqual(process.stdout.readline(), records + " line 1: agrees\n")
        process.send_signal(signal.SIGTERM)
        rest, errors = process.communicate(timeout=60)
        self.assertEqual(process.returncode, -signal.SIGTERM, errors)
        self.assertIn("partial        interrupted by SIGTERM: the figures are those of the 1 "
                      "replay that ended before\n", rest)
        self.assertIn("agree          1\n", rest)


    def test_a_sample_draws_the_same_records_for_the_same_seed(self):
        batch = self.write("batch.json", self.vek("batch", "--track", TRACK, "--seeds", "8",
                                                  "--json", "--quiet").stdout)

        def drawn(seed):
            result = self.audit(batch, "--sample", "3", "--seed", seed)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertIn("3 of 8 records replayed, drawn with --seed " + seed, result.stdout)
            return [line for line in result.stdout.splitlines() if line.endswith(": agrees")]
        self.assertEqual(drawn("11"), drawn("11"))
        self.assertEqual(len(drawn("12")), 3)


if __name__ == "__main__":
    sys.exit(harness.run_test_class(globals()))
