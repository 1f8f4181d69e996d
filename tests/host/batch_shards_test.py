#!/usr/bin/env python3
"""Batches across machines, end to end: batch --shard I/N runs exactly the seed indexes i with
i mod N = I, and merge puts the shards' --json outputs together into what the batch run in one
go prints; shards run through GNU parallel and merged agree with one batch of the same seeds.
merge refuses what would give a wrong summary: outputs of different batches, a shard twice or
missing, an output cut short or edited.

    batch_shards_test.py --vek-host PATH --scripted-module PATH --work-dir DIR
                         [--real-module] [--emulator ARG]...

With --real-module the GNU parallel run drives the module built next to vek-host; otherwise it
drives the scripted stand-in, as every other test here does.
"""

import argparse
import json
import os
import shlex
import shutil
import subprocess
import sys
import unittest

import vek_host_harness as harness

ARGS = None

FIRST_SEED = "02" + "0" * 62
OTHER_SEED = "03" + "0" * 62
SCRIPTED_TRACK = "num_variables=20,clause_ratio=4000"
REAL_TRACK = "num_variables=100,clause_ratio=4200"
SEED_RULE = ("seed i = first seed with bytes 0..7, read as a little-endian u64, plus i "
             "(wrapping); bytes 8..31 unchanged")

# What differs between two runs of the same seeds: timing, and how many processes ran at once.
TIMING_CALL_KEYS = {"wall_time_ms"}
TIMING_SUMMARY_KEYS = {"wall_time_ms", "elapsed_ms", "jobs"}


def comparable(lines):
    """A --json output without what timing changes."""
    calls = [{key: value for key, value in json.loads(line).items()
              if key not in TIMING_CALL_KEYS} for line in lines[:-1]]
    summary = {key: value for key, value in json.loads(lines[-1])["summary"].items()
               if key not in TIMING_SUMMARY_KEYS}
    return calls, summary


class ShardsTest(unittest.TestCase):
    def setUp(self):
        self.work = os.path.join(ARGS.work_dir, self.id().rsplit(".", 1)[-1])
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)

    def vek(self, *args, stdin=None):
        return subprocess.run(ARGS.emulator + [ARGS.vek_host, *args], capture_output=True,
                              text=True, timeout=900, input=stdin)

    def scripted_batch(self, seeds, *args, first_seed=FIRST_SEED):
        return self.vek("batch", "--track", SCRIPTED_TRACK, "--seeds", str(seeds),
                        "--first-seed", first_seed, "--jobs", "2", "--module",
                        ARGS.scripted_module, "--json", *args)

    def shard_files(self, seeds, count, *args, first_seed=FIRST_SEED):
        """Runs every shard of a scripted batch; the paths of their outputs by shard index."""
        paths = []
        for index in range(count):
            result = self.scripted_batch(seeds, "--shard", f"{index}/{count}", *args,
                                         first_seed=first_seed)
            self.assertIn(result.returncode, (0, 1), result.stderr)
            paths.append(os.path.join(self.work, f"shard-{first_seed[:2]}-{index}-{count}.json"))
            with open(paths[-1], "w") as file:
                file.write(result.stdout)
        return paths

    def assert_refused(self, result, message):
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn(message, result.stderr)
        self.assertEqual(result.stdout, "")

    def test_a_shard_runs_exactly_its_seeds(self):
        for seeds, count in [(10, 3), (4, 8), (1, 1)]:
            with self.subTest(seeds=seeds, count=count):
                for index in range(count):
                    result = self.scripted_batch(seeds, "--shard", f"{index}/{count}")
                    self.assertEqual(result.returncode, 0, result.stderr)
                    lines = result.stdout.splitlines()
                    calls = [json.loads(line) for line in lines[:-1]]
                    expected = [i for i in range(seeds) if i % count == index]
                    self.assertEqual([call["index"] for call in calls], expected)
                    self.assertEqual([call["seed"] for call in calls],
                                     [harness.batch_seed(FIRST_SEED, i) for i in expected])
                    summary = json.loads(lines[-1])["summary"]
                    self.assertEqual(summary["shard"], f"{index}/{count}")
                    self.assertEqual((summary["seeds"], summary["seed_rule"]), (seeds, SEED_RULE))
                    self.assertEqual(summary["solved"] + summary["not_solved"], len(expected))

    def test_merged_shards_are_the_batch(self):
        # "fail" makes every call end in an error: the merged summary names the lowest index's.
        for hyperparameters in [[], ["--hyperparameters", "fail"]]:
            with self.subTest(hyperparameters=hyperparameters):
                whole = self.scripted_batch(11, *hyperparameters)
                paths = self.shard_files(11, 4, *hyperparameters)
                merged = self.vek("merge", "--json", *reversed(paths))
                self.assertEqual(merged.returncode, whole.returncode, merged.stderr)
                self.assertEqual(comparable(merged.stdout.splitlines()),
                                 comparable(whole.stdout.splitlines()))
                summary = json.loads(merged.stdout.splitlines()[-1])["summary"]
                self.assertNotIn("shard", summary)
                self.assertEqual(summary["jobs"], 4 * 2)

    def test_merged_text_summary_is_the_batch_s(self):
        whole = self.vek("batch", "--track", SCRIPTED_TRACK, "--seeds", "9", "--first-seed",
                         FIRST_SEED, "--jobs", "2", "--module", ARGS.scripted_module)
        paths = self.shard_files(9, 2)
        with open(paths[0]) as file:
            first = file.read()
        # Two outputs one after the other, as one stream, and the other shard from a file.
        merged = self.vek("merge", "-", paths[1], stdin=first)
        self.assertEqual(merged.returncode, 0, merged.stderr)

        def timeless(text):
            return [line for line in text.splitlines()
                    if not line.startswith(("batch ", "elapsed ", "wall time "))]
        self.assertEqual(timeless(merged.stdout), timeless(whole.stdout))
        self.assertIn("batch          9 challenges on track " + SCRIPTED_TRACK + ", 4 at a time",
                      merged.stdout)

    def test_merged_elapsed_time_is_the_longest_shard_s(self):
        # The shards ran side by side: the batch took as long as the longest of them, not
        # their sum. Their times are set apart here, so that no two are alike.
        paths = self.shard_files(10, 3)
        for path, elapsed in zip(paths, [250.5, 4000.25, 1000.0]):
            with open(path) as file:
                lines = file.read().splitlines(keepends=True)
            summary = json.loads(lines[-1])
            summary["summary"]["elapsed_ms"] = elapsed
            with open(path, "w") as file:
                file.write("".join(lines[:-1]) + json.dumps(summary) + "\n")
        merged = self.vek("merge", "--json", *paths)
        self.assertEqual(merged.returncode, 0, merged.stderr)
        summary = json.loads(merged.stdout.splitlines()[-1])["summary"]
        self.assertAlmostEqual(summary["elapsed_ms"], 4000.25, places=6)

    def test_merge_refuses_what_is_not_one_whole_batch(self):
        paths = self.shard_files(10, 3)
        other = self.shard_files(10, 3, first_seed=OTHER_SEED)
        with open(paths[1]) as file:
            lines = file.read().splitlines(keepends=True)

        def variant(name, text):
            path = os.path.join(self.work, name)
            with open(path, "w") as file:
                file.write(text)
            return path
        edited_seed = json.loads(lines[0])
        edited_seed["seed"] = harness.batch_seed(FIRST_SEED, 99)
        edited_count = json.loads(lines[-1])
        edited_count["summary"]["solved"] += 1
        edited_rank = json.loads(lines[-1])
        edited_rank["summary"]["fuel_consumed"]["max"] += 1

        def edited_call(edit):
            call = json.loads(lines[0])
            edit(call)
            return json.dumps(call) + "\n" + "".join(lines[1:])
        directory = os.path.join(self.work, "a-directory")
        os.makedirs(directory, exist_ok=True)
        huge_budget = json.loads(lines[-1])
        huge_budget["summary"]["fuel_budget"] = 1 << 63
        partial = json.loads(lines[-1])
        partial["summary"].update(partial=True, interrupted_by="SIGTERM")
        cases = [
            ("overlapping", [paths[0], paths[1], paths[2], paths[1]],
             "shard 1/3 is given twice"),
            ("missing", [paths[2], paths[0]], "missing shards: 1/3 (of 3)"),
            ("the first missing", [paths[2], paths[1]], "missing shards: 0/3 (of 3)"),
            ("the last missing", [paths[0], paths[1]], "missing shards: 2/3 (of 3)"),
            ("another batch", [paths[0], other[1], paths[2]],
             "is of another batch than " + paths[0] + ": first seed " + OTHER_SEED),
            ("another count", [paths[0], paths[1], self.shard_files(10, 2)[1]],
             "shard count 2 where"),
            ("cut short", [paths[0], variant("short", "".join(lines[:-2] + lines[-1:])),
                           paths[2]], "the output is not complete; it lacks the call 7 of the "
                                      "shard's 3"),
            ("interrupted", [paths[0], variant("partial", lines[1] + json.dumps(partial) + "\n"),
                             paths[2]],
             "line 2: the summary of shard 1/3 is partial, of a run that was interrupted: the "
             "output is not complete; it lacks the calls 1 and 7 of the shard's 3"),
            ("a call left out", [paths[0], variant("gap", "".join(lines[1:])), paths[2]],
             "line 1: seed index 4 where shard 1/3 of 10 seeds has 1"),
            ("no summary", [paths[0], variant("headless", "".join(lines[:-1])), paths[2]],
             "call lines without their summary line"),
            ("empty", [paths[0], variant("empty", ""), paths[2]],
             "call lines without their summary line"),
            ("seed edited", [paths[0], variant("seed", json.dumps(edited_seed) + "\n" +
                                               "".join(lines[1:])), paths[2]],
             "line 1: the seed of index 1 is not the batch's seed rule's"),
            ("counts edited", [paths[0], variant("counts", "".join(lines[:-1]) +
                                                 json.dumps(edited_count) + "\n"), paths[2]],
             "the summary's counts differ from the call lines before it: solved: the summary "
             "has"),
            ("a percentile edited", [paths[0], variant("rank", "".join(lines[:-1]) +
                                                       json.dumps(edited_rank) + "\n"), paths[2]],
             "the summary's counts differ from the call lines before it: fuel_consumed.max: the "
             "summary has"),
            ("not json", [paths[0], variant("text", "solved 3 of 4\n"), paths[2]],
             "line 1: not a JSON line of batch --json"),
            ("a key given twice", [paths[0], variant("twice", lines[0].rstrip("\n")[:-1]
                                                     + ',"status":"error"}\n'
                                                     + "".join(lines[1:])), paths[2]],
             'line 1: not a JSON line of batch --json: it gives the key "status" twice'),
            ("not a call", [paths[0], variant("bare", json.dumps(
                {"index": 1, "seed": harness.batch_seed(FIRST_SEED, 1)}) + "\n"
                + "".join(lines[1:])), paths[2]], "line 1: not a call's line of batch --json"),
            ("index not a count", [paths[0], variant("fraction", lines[0].replace(
                '"index":1,', '"index":1.0,', 1) + "".join(lines[1:])), paths[2]],
             "line 1: neither a call's line nor the summary of batch --json"),
            ("summary not a record", [paths[0], variant("summary", "".join(lines[:-1]) +
                                                        '{"summary": 3}\n'), paths[2]],
             'the summary has no valid "track"'),
            ("seeds not a count", [paths[0], variant("seeds", "".join(lines[:-1]) +
                                                     lines[-1].replace('"seeds":10,',
                                                                       '"seeds":10.5,')),
                                   paths[2]], 'the summary has no valid "seeds"'),
            ("nested deep", [paths[0], variant("deep", "[" * 100000 + "]" * 100000 + "\n"
                                               + "".join(lines)), paths[2]],
             "line 1: nested more than 64 deep"),
            ("line beyond the limit", ["--memory-limit", "128K", paths[0], variant(
                "long", '{"index": "%s"}\n' % ("x" * 140000) + "".join(lines)), paths[2]],
             "long line 1 needs 131073 bytes, beyond the memory limit of 131072 bytes"),
            ("budget beyond 2^63-1", [paths[0], variant("budget", "".join(lines[:-1]) +
                                                        json.dumps(huge_budget) + "\n"),
                                      paths[2]],
             "line 4: the summary's fuel_budget 9223372036854775808 is outside "
             "0..9223372036854775807"),
            ("negative fuel", [paths[0], variant("fuel", edited_call(
                lambda call: call["fuel"].update(consumed=-5))), paths[2]],
             "line 1: not a call's line of batch --json: its fuel consumed or wall time is "
             "missing, negative"),
            ("negative wall time", [paths[0], variant("wall", edited_call(
                lambda call: call.update(wall_time_ms=-1.5))), paths[2]],
             "line 1: not a call's line of batch --json: its fuel consumed or wall time is "
             "missing, negative"),
            ("not there", [paths[0], os.path.join(self.work, "absent.json")],
             "cannot open " + os.path.join(self.work, "absent.json")),
            ("a directory", [paths[0], directory], directory + ": cannot read: Is a directory"),
            ("stdin twice", ["-", "-"], "standard input (-) can be read only once"),
        ]
        for name, files, message in cases:
            with self.subTest(name):
                self.assert_refused(self.vek("merge", *files, stdin=""), message)

    def test_merge_refuses_shards_run_with_other_settings(self):
        # Shards that ran their calls otherwise are another experiment, whatever their seeds.
        paths = self.shard_files(4, 2, "--timeout", "30")

        def other_shard(name, *args):
            result = self.scripted_batch(4, "--shard", "1/2", *args)
            self.assertEqual(result.returncode, 0, result.stderr)
            path = os.path.join(self.work, name)
            with open(path, "w") as file:
                file.write(result.stdout)
            return path
        cases = [
            ("another timeout", ["--timeout", "20"], "timeout 20.0 where %s has 30.0"),
            ("no timeout", [], "timeout none where %s has 30.0"),
            ("a memory limit", ["--timeout", "30", "--memory-limit", "64M"],
             "memory limit 67108864 where %s has none"),
            ("hyperparameters", ["--timeout", "30", "--hyperparameters", "{}"],
             'hyperparameters "{}" where %s has none'),
        ]
        for name, args, message in cases:
            with self.subTest(name):
                self.assert_refused(self.vek("merge", paths[0], other_shard(name, *args)),
                                    "is of another batch than %s: " % paths[0]
                                    + message % paths[0])

        # A shard written before summaries named these settings gave none of them.
        plain = self.shard_files(4, 2)
        with open(plain[0]) as file:
            lines = file.read().splitlines()
        old = json.loads(lines[-1])["summary"]
        for key in ("hyperparameters", "timeout_s", "memory_limit"):
            del old[key]
        with open(plain[0], "w") as file:
            file.write("\n".join(lines[:-1] + [json.dumps({"summary": old})]) + "\n")
        merged = self.vek("merge", "--json", *plain)
        self.assertEqual(merged.returncode, 0, merged.stderr)
        summary = json.loads(merged.stdout.splitlines()[-1])["summary"]
        self.assertEqual([summary[key] for key in ("hyperparameters", "timeout_s",
                                                   "memory_limit")], [None, None, None])

    def test_shard_option_refuses_what_is_not_i_of_n(self):
        for text in ["4/4", "1/0", "-1/4", "1", "a/b", "1/4/2", " 1/4", "1/", "/4",
                     "99999999999999999999/1"]:
            with self.subTest(text):
                self.assert_refused(self.scripted_batch(3, "--shard", text),
                                    f'--shard: expected I/N, shard I of N with 0 <= I < N '
                                    f'(e.g. 0/4), got "{text}"')

    def test_gnu_parallel_shards_merge_into_one_batch(self):
        track = REAL_TRACK if ARGS.real_module else SCRIPTED_TRACK
        module = [] if ARGS.real_module else ["--module", ARGS.scripted_module]
        common = ["batch", "--track", track, "--seeds", "24", "--first-seed", FIRST_SEED,
                  "--jobs", "2", *module, "--json"]
        vek_host = " ".join(shlex.quote(word) for word in ARGS.emulator + [ARGS.vek_host])
        outputs = os.path.join(self.work, "shard-{}.json")
        command = (vek_host + " " + " ".join(shlex.quote(word) for word in common) +
                   " --shard {}/4 > " + shlex.quote(outputs))
        ran = subprocess.run(["parallel", "--will-cite", "--halt", "now,fail=1", "--jobs", "4",
                              command, ":::", "0", "1", "2", "3"],
                             capture_output=True, text=True, timeout=900)
        self.assertEqual(ran.returncode, 0, ran.stderr)
        merged = self.vek("merge", "--json", *[outputs.format(i) for i in range(4)])
        self.assertEqual(merged.returncode, 0, merged.stderr)
        whole = self.vek(*common)
        self.assertEqual(whole.returncode, 0, whole.stderr)
        merged_calls, merged_summary = comparable(merged.stdout.splitlines())
        whole_calls, whole_summary = comparable(whole.stdout.splitlines())
        self.assertEqual([call["index"] for call in merged_calls], list(range(24)))
        self.assertEqual(merged_calls, whole_calls)
        self.assertEqual(merged_summary, whole_summary)


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vek-host", required=True)
    parser.add_argument("--scripted-module", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--real-module", action="store_true")
    parser.add_argument("--emulator", action="append", default=[])
    ARGS, rest = parser.parse_known_args()
    program = unittest.main(argv=[sys.argv[0], *rest], exit=False, verbosity=2)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
