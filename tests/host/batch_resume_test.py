#!/usr/bin/env python3
"""batch --output: the batch writes its lines to the file as its calls end, and run again with
the same arguments keeps every whole call line the file holds, drops a line cut short and a
partial summary, runs only the calls it lacks and ends with the file in index order and one
summary: line for line what one uninterrupted batch --json prints, but for wall times. A file
of another batch, or of anything else, is refused and left as it is.

    batch_resume_test.py --vek-host PATH --scripted-module PATH --work-dir DIR
                         [--emulator ARG]... CLASS
"""

import fcntl
import json
import os
import re
import shutil
import signal
import subprocess
import sys

import vek_host_harness as harness

FIRST_SEED = "0b" + "00" * 7 + "5a" * 24
OTHER_SEED = "0c" + "00" * 7 + "5a" * 24
# Small enough for the scripted module to search every assignment; some calls solve, some not.
TRACK = "num_variables=8,clause_ratio=4000"
OTHER_TRACK = "num_variables=8,clause_ratio=4500"
SEEDS = 12
# Every call hangs until its timeout ends it: calls end steadily, each timed out.
HANG = ["--hyperparameters", "hang", "--timeout", "0.05"]
CNF = "p cnf 3 2\n1 -2 0\n2 3 0\n"
OTHER_CNF = "p cnf 3 2\n-1 -2 0\n2 3 0\n"
# What two runs of the same calls differ in: how long each call and the whole run took.
WALL_TIME_KEYS = {"wall_time_ms", "elapsed_ms"}


def without_wall_times(record):
    return {key: value for key, value in record.items() if key not in WALL_TIME_KEYS}


def timeless(lines):
    """A batch's lines without what timing changes: the calls' and the summary's wall times,
    the summary's and each file's of it."""
    records = []
    for line in lines:
        record = without_wall_times(json.loads(line))
        if "summary" in record:
            summary = record["summary"] = without_wall_times(record["summary"])
            if "per_file" in summary:
                summary["per_file"] = [without_wall_times(file) for file in summary["per_file"]]
        records.append(record)
    return records


def with_wall_time(line, milliseconds):
    """The call line with another wall time: a line the rerun kept shows it still."""
    return re.sub(r'"wall_time_ms":[0-9.e+-]+', f'"wall_time_ms":{milliseconds}', line, count=1)


class ResumeTestCase(harness.ScratchTestCase):
    def vek(self, *args):
        return subprocess.run(self.vek_command(*args), capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, timeout=600)

    def batch_args(self, *extra, track=TRACK, seeds=SEEDS, first_seed=FIRST_SEED, module=None):
        inputs = [] if any(word.endswith(".cnf") for word in extra) else ["--track", track]
        return ["batch", *inputs, "--seeds", str(seeds), "--first-seed", first_seed, "--jobs",
                "3", "--module", module or harness.ARGS.scripted_module, "--quiet", *extra]

    def whole_lines(self, *extra, **batch):
        result = self.vek(*self.batch_args(*extra, "--json", **batch))
        self.assertIn(result.returncode, (0, 1), result.stderr)
        return result.stdout.splitlines()

    def resume(self, output, *extra, **batch):
        result = self.vek(*self.batch_args(*extra, "--output", output, **batch))
        self.assertIn(result.returncode, (0, 1), result.stderr)
        with open(output) as file:
            return result, file.read()

    def write(self, name, text):
        with open(self.path(name), "w") as file:
            file.write(text)
        return self.path(name)


class ResumeTest(ResumeTestCase):
    def cnf_files(self):
        return [self.write("a.cnf", CNF), self.write("b.cnf", OTHER_CNF)]

    def test_a_rerun_completes_what_was_cut_short(self):
        # Per case: the batch's own arguments, the calls whose lines the earlier run wrote (in
        # the order they ended), whether a line it began is cut short after them, and the
        # summary it ended with: none (killed), partial (interrupted) or the batch's.
        cases = [
            ("killed before its first line ended", [], [], True, None),
            ("killed after one line", [], [0], False, None),
            ("killed after some lines, in the order they ended", [], [5, 0, 3, 1, 2], True, None),
            ("killed after the last call, before its summary", [], list(range(SEEDS)), False,
             None),
            ("interrupted", [], [2, 0, 1, 7], False, "partial"),
            ("of one shard", ["--shard", "1/3"], [4, 1], True, None),
            ("over files", "files", [3, 0], True, "partial"),
            ("complete", [], list(range(SEEDS)), False, "whole"),
        ]
        for name, extra, held, cut, summary in cases:
            with self.subTest(name):
                batch = {"seeds": 3} if extra == "files" else {}
                extra = self.cnf_files() if extra == "files" else extra
                whole = self.whole_lines(*extra, **batch)
                by_index = {json.loads(line)["index"]: line for line in whole[:-1]}
                kept = [with_wall_time(by_index[index], 1000 + index) for index in held]
                text = "".join(line + "\n" for line in kept)
                if summary == "partial":
                    partial = json.loads(whole[-1])
                    partial["summary"].update(partial=True, interrupted_by="SIGTERM")
                    text += json.dumps(partial) + "\n"
                elif summary == "whole":
                    text = "".join(line + "\n" for line in kept) + whole[-1] + "\n"
                if cut:
                    text += whole[0][:len(whole[0]) // 2]
                output = self.write("output.jsonl", text)
                result, resumed = self.resume(output, *extra, **batch)
                self.assertIn(f"calls          {len(by_index) - len(held)} run now, "
                              f"{len(held)} found in '{output}'", result.stdout)
                if summary == "whole":
                    self.assertEqual(resumed, text)
                    continue
                self.assertEqual(timeless(resumed.splitlines()), timeless(whole))
                for line in kept:
                    self.assertIn(line + "\n", resumed)

    def test_a_killed_or_interrupted_batch_resumes(self):
        whole = self.whole_lines(*HANG, seeds=40)
        for how in ("SIGKILL to every process", "SIGTERM to the batch"):
            with self.subTest(how):
                output = self.path("output.jsonl")
                if os.path.exists(output):
                    os.unlink(output)
                process = subprocess.Popen(
                    self.vek_command(*self.batch_args(*HANG, "--output", output, seeds=40)),
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                    start_new_session=True)

                def lines_written():
                    with open(output) as file:
                        return file.read().count("\n")
                harness.wait_until(lambda: os.path.exists(output) and lines_written() >= 6,
                                   "some calls have ended")
                if how.startswith("SIGKILL"):
                    os.killpg(process.pid, signal.SIGKILL)
                else:
                    process.send_signal(signal.SIGTERM)
                process.communicate(timeout=60)
                harness.wait_until(lambda: not harness.session_processes(process.pid),
                                   "nothing the batch started runs")
                with open(output) as file:
                    lines = file.read().splitlines(keepends=True)
                held = [line for line in lines if line.endswith("\n") and '"record":"call"' in line]
                self.assertEqual(lines[-1].startswith('{"record":"summary"'),
                                 how.startswith("SIGTERM"))
                result, resumed = self.resume(output, *HANG, seeds=40)
                self.assertIn(f"calls          {40 - len(held)} run now, {len(held)} found in",
                              result.stdout)
                self.assertEqual(timeless(resumed.splitlines()), timeless(whole))
                for line in held:
                    self.assertIn(line, resumed)

    def test_another_batch_is_refused_and_its_file_left_alone(self):
        other_module = self.path("other-module.so")
        shutil.copyfile(harness.ARGS.scripted_module, other_module)
        with open(other_module, "ab") as file:
            file.write(b"another build")
        whole = self.whole_lines()
        held = "".join(line + "\n" for line in whole[:4])
        # Per case: what the rerun is given otherwise, and what the refusal says of the first
        # call that is not this batch's.
        cases = [
            ([], {"first_seed": OTHER_SEED}, "line 1, the call 0: its seed is "),
            ([], {"track": OTHER_TRACK}, f'line 1, the call 0: its track is "{TRACK}", not '
                                         f'"{OTHER_TRACK}"'),
            (["--hyperparameters", "x"], {}, 'its hyperparameters is null, not "x"'),
            (["--timeout", "5"], {}, "its timeout_s is null, not 5.0"),
            (["--memory-limit", "64M"], {}, "its memory_limit is null, not 67108864"),
            (["--fuel", "500"], {}, 'its fuel.budget is 9223372036854775807, not 500'),
            ([], {"module": other_module}, "its module_sha256 is "),
            (["--shard", "1/2"], {}, "line 1, the call 0, is none of shard 1/2's calls of this "
                                     "batch's 12"),
            ([], {"seeds": 3}, "line 4, the call 3, is none of this batch's 3"),
        ]
        for extra, batch, message in cases:
            with self.subTest(extra=extra, batch=batch):
                output = self.write("output.jsonl", held)
                result = self.vek(*self.batch_args(*extra, "--output", output, **batch))
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(f"'{output}' holds another batch (", result.stderr)
                self.assertIn(message, result.stderr)
                self.assertIn("give another --output, or remove the file to start afresh",
                              result.stderr)
                self.assertEqual(result.stdout, "")
                with open(output) as file:
                    self.assertEqual(file.read(), held)

        # A batch over files is another batch when a file holds another text than its calls
        # read, or when the seeds give its calls to other files.
        files = [self.write("a.cnf", CNF), self.write("b.cnf", OTHER_CNF)]
        lines = self.whole_lines(*files, seeds=2)
        held = "".join(line + "\n" for line in lines[:3])
        for name, seeds, message in [
            ("a file changed", 2, f"its calls of {files[0]} read a text of SHA-256 "),
            ("other seeds", 3, f'line 3, the call 2: its file is "{files[1]}", not '
                               f'"{files[0]}"'),
        ]:
            with self.subTest(name):
                self.write("a.cnf", CNF if name == "other seeds" else CNF + "c changed\n")
                output = self.write("output.jsonl", held)
                result = self.vek(*self.batch_args(*files, "--output", output, seeds=seeds))
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr)
                with open(output) as file:
                    self.assertEqual(file.read(), held)

    def test_what_is_no_batch_s_output_is_refused_and_left_alone(self):
        whole = self.whole_lines()
        call, summary = whole[0] + "\n", whole[-1] + "\n"
        newer = json.dumps(dict(json.loads(whole[0]), schema_version=3)) + "\n"
        sweep = self.path("sweep.jsonl")
        self.assertEqual(self.vek("sweep", "--variables", "8", "--ratios", "4000", "--seeds",
                                  "2", "--module", harness.ARGS.scripted_module, "--quiet",
                                  "--output", sweep).returncode, 0)
        with open(sweep) as file:
            sweep_text = file.read()
        cases = [
            ("notes", "some notes of mine", "line 1 of '%s' is not a whole line, nor the "
             "beginning of one that a batch writes"),
            ("text", "solved 3 of 4\n", "line 1 of '%s' is not a JSON object"),
            ("sweep", sweep_text, "line 1 of '%s' is not a call line of a batch"),
            ("twice", call + call, "line 2 of '%s' repeats the call 0"),
            ("summary first", summary + call, "line 1 of '%s' is a summary before the last "
             "line"),
            ("newer", newer, "line 1 of '%s': written by a newer vek-host: schema version 3"),
        ]
        for name, text, message in cases:
            with self.subTest(name):
                output = self.write(name + ".jsonl", text)
                result = self.vek(*self.batch_args("--output", output))
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message % output, result.stderr)
                with open(output) as file:
                    self.assertEqual(file.read(), text)
        # Another batch writing the file at the same time, and a link planted at the path.
        output = self.write("locked.jsonl", call)
        with open(output) as file:
            fcntl.flock(file, fcntl.LOCK_EX)
            result = self.vek(*self.batch_args("--output", output))
            self.assertEqual(result.returncode, 2, result.stderr)
            self.assertIn(f"'{output}' is being written by another batch", result.stderr)
        link = self.path("link.jsonl")
        os.symlink(output, link)
        result = self.vek(*self.batch_args("--output", link))
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn(f"'{link}' is a symbolic link", result.stderr)
        with open(output) as file:
            self.assertEqual(file.read(), call)
        result = self.vek(*self.batch_args("--output", self.path("new.jsonl"), "--json"))
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("--json excludes --output", result.stderr)


if __name__ == "__main__":
    sys.exit(harness.run_test_class(globals()))
