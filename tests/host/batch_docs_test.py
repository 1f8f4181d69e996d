#!/usr/bin/env python3
"""The guide to batches across machines, run as a reader pastes it: its GNU parallel blocks on
this machine (the ssh one through a stand-in for ssh that runs each host's jobs here), and its
Slurm job array on a one-node Slurm cluster of the test's own, with one task failed on purpose
and recovered as the guide says. Each run's merged output must be that of one batch of the same
seeds, call by call, but for the wall times. A shard that its time limit ends keeps its finished
calls, and its task run again runs only the others. The image recipe of its Kubernetes section
must install every shared library the installed tools load.

    batch_docs_test.py --vek-host PATH --scripted-module PATH --work-dir DIR --source-dir DIR
                       --build-dir DIR CLASS

The shards run an installed package (cmake --install of --build-dir into a scratch prefix), on
the PATH as the guide asks.
"""

import json
import os
import re
import shlex
import subprocess
import sys
import time

import vek_host_harness as harness
from slurm_cluster import SlurmCluster

GUIDE = os.path.join("docs", "batches-across-machines.md")
# What two runs of the same seeds may differ in: how long each call and the whole run took.
WALL_TIME_KEYS = {"wall_time_ms", "elapsed_ms"}
TEXT_TIMING_LINES = ("batch ", "elapsed ", "wall time ")
SLURM_SECONDS = 120
# Libraries that every Debian image has: the C library and the GCC runtime beneath libstdc++.
BASE_IMAGE_PACKAGES = {"libc6", "libgcc-s1"}
# What a shard's command gives that the whole batch's does not, each with its value.
SHARD_OPTIONS = ("--shard", "--jobs", "--output")
REPORTED_JOB_FIELDS = ("JobId", "Name", "ArrayJobId", "ArrayTaskId", "JobState", "ProcCnt",
                       "SubmitTime", "StartTime", "EndTime", "ExitCode")

# Runs a host's job on this machine as ssh would on the host: the words after the host name,
# joined, by the shell. Each job's start and end are logged with its host, so that a test sees
# how many jobs ran on a host at once.
SSH_STAND_IN = """#!/bin/sh
host=$1
shift
if [ "$1" = "--" ]; then shift; fi
echo "start $host $$" >> "$SSH_LOG"
sh -c "$*"
status=$?
echo "end $host $$" >> "$SSH_LOG"
exit $status
"""


def guide_blocks(heading, language):
    """The fenced blocks in one language of the guide's section under `heading`, in order."""
    with open(os.path.join(harness.ARGS.source_dir, GUIDE)) as file:
        text = file.read()
    sections = re.split(r"^## ", text, flags=re.M)
    section = next(part for part in sections if part.startswith(heading))
    return re.findall(r"^```" + language + r"\n(.*?)^```", section, re.S | re.M)


def guide_block(heading, language, holding):
    """The one block of the section that holds the text `holding`."""
    found = [block for block in guide_blocks(heading, language) if holding in block]
    if len(found) != 1:
        raise AssertionError(f"{len(found)} {language} blocks under {heading} hold {holding!r}")
    return found[0]


def command_words(block, program):
    """The words of the block's command line that runs `program`, continuation lines joined."""
    for line in block.replace("\\\n", " ").splitlines():
        words = shlex.split(line, comments=True)
        if program in words:
            return words
    raise AssertionError(f"no {program} command in:\n{block}")


def whole_batch_arguments(words):
    """The arguments of the one batch that a shard's vek-host batch command is part of: its
    own, without --shard, --jobs and --output, and without what follows the command."""
    arguments = words[words.index("batch") + 1:]
    for end in (">", ":::"):
        if end in arguments:
            arguments = arguments[:arguments.index(end)]
    whole = []
    skip = False
    for word in arguments:
        if not skip and word not in SHARD_OPTIONS:
            whole.append(word)
        skip = not skip and word in SHARD_OPTIONS
    return whole


def without_wall_times(lines):
    """The JSON lines of a batch output, without the times they took."""
    records = []
    for line in lines:
        record = json.loads(line)
        if "summary" in record:
            record["summary"] = {key: value for key, value in record["summary"].items()
                                 if key not in WALL_TIME_KEYS}
        records.append({key: value for key, value in record.items()
                        if key not in WALL_TIME_KEYS})
    return records


def text_batch_arguments(words):
    """The whole batch's arguments for its text summary, which merge prints without --json."""
    return [word for word in whole_batch_arguments(words) if word != "--json"]


def timeless_text(text):
    return [line for line in text.splitlines() if not line.startswith(TEXT_TIMING_LINES)]


class GuideTestCase(harness.ScratchTestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = os.path.abspath(os.path.join(harness.ARGS.work_dir, "prefix-" + cls.__name__))
        installed = subprocess.run(["cmake", "--install", harness.ARGS.build_dir, "--prefix",
                                    cls.prefix], capture_output=True, text=True, timeout=300)
        if installed.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + installed.stderr)

    def setUp(self):
        super().setUp()
        # The blocks run in the scratch directory and hand its paths on to other processes.
        self.work = os.path.abspath(self.work)

    def installed_path(self, *directories):
        """PATH with these directories and the installed package's bin/ first."""
        return ":".join([*directories, os.path.join(self.prefix, "bin"), os.environ["PATH"]])

    def installed_vek(self, *args, cwd=None):
        return subprocess.run([os.path.join(self.prefix, "bin", "vek-host"), *args],
                              capture_output=True, text=True, timeout=600, cwd=cwd)

    def run_block(self, block, env, cwd=None):
        result = subprocess.run(["bash", "-euo", "pipefail", "-c", block],
                                cwd=cwd or self.work, env=env, capture_output=True, text=True,
                                timeout=600)
        self.assertEqual(result.returncode, 0, f"{block}\n{result.stdout}\n{result.stderr}")
        return result


class ParallelTest(GuideTestCase):
    def link_checkout(self):
        """The build's vek-host and the examples where the blocks name them, as a checkout
        has them."""
        build = os.path.join(self.work, "build", "native")
        os.makedirs(build)
        for name in ("vek-host", "libtalvex.so"):
            os.symlink(os.path.join(os.path.dirname(os.path.abspath(harness.ARGS.vek_host)),
                                    name), os.path.join(build, name))
        os.symlink(os.path.join(harness.ARGS.source_dir, "examples"), self.path("examples"))

    def test_the_local_blocks_merge_into_one_batch(self):
        self.link_checkout()
        for holding in ("build/native/vek-host batch --track", "--files-from"):
            with self.subTest(holding):
                block = guide_block("GNU parallel", "sh", holding)
                merged = self.run_block(block, dict(os.environ, TMPDIR=self.work))
                whole = self.installed_vek("batch", *text_batch_arguments(
                    command_words(block, "parallel")), cwd=self.work)
                self.assertEqual(whole.returncode, 0, whole.stderr)
                self.assertEqual(timeless_text(merged.stdout), timeless_text(whole.stdout))

    def test_the_ssh_block_runs_one_job_per_host_at_a_time(self):
        block = guide_block("GNU parallel", "sh", "-S 1/")
        stand_in = os.path.join(self.work, "bin")
        os.makedirs(stand_in)
        with open(os.path.join(stand_in, "ssh"), "w") as file:
            file.write(SSH_STAND_IN)
        os.chmod(os.path.join(stand_in, "ssh"), 0o755)
        log = self.path("ssh.log")
        # parallel runs a remote job in the shell that $SHELL names here, and without one it runs
        # nothing and reports success; a reader's terminal always has it, a CI runner may not.
        environment = dict(os.environ, PATH=self.installed_path(stand_in), SSH_LOG=log)
        environment.setdefault("SHELL", "/bin/sh")
        merged = self.run_block(block, environment)
        words = command_words(block, "parallel")
        whole = self.installed_vek("batch", *text_batch_arguments(words))
        self.assertEqual(whole.returncode, 0, whole.stderr)
        self.assertEqual(timeless_text(merged.stdout), timeless_text(whole.stdout))

        hosts = [entry.split("/", 1)[1] for entry in words[words.index("-S") + 1].split(",")]
        self.assertEqual(words[words.index("-S") + 1],
                         ",".join("1/" + host for host in hosts))
        with open(log) as file:
            events = [line.split() for line in file]
        running = {host: 0 for host in hosts}
        for event, host, _ in events:
            running[host] += 1 if event == "start" else -1
            self.assertLessEqual(running[host], 1, events)
        inputs = words[words.index(":::") + 1:]
        shards = len(inputs[:inputs.index("|")] if "|" in inputs else inputs)
        self.assertEqual(sum(event == "start" for event, _, _ in events), shards)
        self.assertEqual({host for _, host, _ in events}, set(hosts))


# The test's hook that fails one array task on purpose (the guide names it): a stand-in for
# vek-host, first on the job's PATH. The first run of the task TALVEX_TEST_FAILING_TASK ends as a
# task killed part way through its shard would: its file cut after its first KEPT_LINES lines and
# part of the next, and the task failed. Every other run is the installed vek-host's.
KEPT_LINES = 13
FAILING_STAND_IN = """#!/bin/sh
if [ "${SLURM_ARRAY_TASK_ID:-}" != "${TALVEX_TEST_FAILING_TASK:-}" ] ||
    ! mkdir "$TALVEX_TEST_FAILED_ONCE" 2>/dev/null; then
    exec "$TALVEX_TEST_VEK_HOST" "$@"
fi
"$TALVEX_TEST_VEK_HOST" "$@"
while [ $# -gt 0 ]; do
    if [ "$1" = --output ]; then output=$2; fi
    shift
done
head -n %d "$output" > "$output.cut"
sed -n %dp "$output" | head -c 100 >> "$output.cut"
mv "$output.cut" "$output"
exit 137
""" % (KEPT_LINES, KEPT_LINES + 1)
# The longer batch of the time-limit case: its calls each run until a timeout ends them, so that
# its task can finish no more of them than its processes and the limit allow, whatever the
# machine, and it runs past the limit.
HANGING_CALLS = ("--hyperparameters", "hang", "--timeout", "0.5")
HANGING_SEEDS = 2400
# A task's state when it ended by itself, and when its time limit ended it.
ENDED = ("COMPLETED", "FAILED", "TIMEOUT")


def shard_count(script):
    """The script's own N, checked against its array's size."""
    count = int(re.search(r"^shards=(\d+)", script, re.M).group(1))
    last = int(re.search(r"--array=0-(\d+)", script).group(1))
    if count != last + 1:
        raise AssertionError(f"the script's shards={count} is not its array's size {last + 1}")
    return count


def job_line(line):
    """A controller's line for a job, its fields of interest only."""
    fields = dict(re.findall(r"(\S+?)=(\S*)", line))
    return " ".join(f"{key}={fields[key]}" for key in REPORTED_JOB_FIELDS if key in fields)


class SlurmTest(GuideTestCase):
    def setUp(self):
        super().setUp()
        self.script = guide_block("Slurm", "bash", "--job-name=talvex-batch")
        self.shards = shard_count(self.script)
        with open(self.path("talvex-batch.sh"), "w") as file:
            file.write(self.script)
        os.makedirs(self.path("shards"))

    def cluster_environment(self, cluster, **extra):
        return cluster.environment(PATH=self.installed_path(), **extra)

    def shard_lines(self, index):
        with open(self.path(f"shards/shard-{index}.jsonl")) as file:
            return file.read().splitlines(keepends=True)

    def task_log(self, job, index):
        with open(self.path(f"shards/{job}_{index}.log")) as file:
            return file.read()

    def test_a_failed_task_is_run_again_and_the_merge_gives_one_batch(self):
        submission = guide_block("Slurm", "bash", "--dependency=afterok")
        recovery = guide_block("Slurm", "bash", "scontrol update")
        failing = re.search(r"^failed=(\d+)", recovery, re.M).group(1)
        hook = self.path("hook")
        os.makedirs(hook)
        with open(os.path.join(hook, "vek-host"), "w") as file:
            file.write(FAILING_STAND_IN)
        os.chmod(os.path.join(hook, "vek-host"), 0o755)
        started = time.monotonic()
        with SlurmCluster(self.path("cluster")) as cluster:
            environment = cluster.environment(
                PATH=self.installed_path(hook), TALVEX_TEST_FAILING_TASK=failing,
                TALVEX_TEST_FAILED_ONCE=self.path("failed-once"),
                TALVEX_TEST_VEK_HOST=os.path.join(self.prefix, "bin", "vek-host"))
            submitted = self.run_block(submission + '\necho "${job} ${merge}"\n', environment)
            job, merge = submitted.stdout.split()
            tasks = cluster.wait_for_job(job, SLURM_SECONDS)
            states = {task["ArrayTaskId"]: task["JobState"] for task in tasks}
            self.assertEqual(states, {str(i): "FAILED" if str(i) == failing else "COMPLETED"
                                      for i in range(self.shards)})
            harness.wait_until(lambda: cluster.job_fields(merge)[0].get("Reason") ==
                               "DependencyNeverSatisfied", "the merge job waits for ever")
            waiting = subprocess.run(["squeue", f"--jobs={merge}"], capture_output=True,
                                     text=True, env=environment).stdout
            held = self.shard_lines(failing)[:KEPT_LINES]

            self.run_block(recovery, dict(environment, job=job, merge=merge))
            merged = cluster.wait_for_job(merge, SLURM_SECONDS)[0]
            finished = cluster.finished_jobs()
        print(f"the Slurm recovery took {time.monotonic() - started:.1f} s, cluster start and "
              "stop included; the merge job waited:\n" + waiting.rstrip())
        print("the controller's lines of the failed task, the task run again and the merge:")
        failed_task = next(line for line in finished if "JobState=FAILED" in line)
        again = next(line for line in finished if f"ArrayTaskId={failing}" in line
                     and f"ArrayJobId={job} " not in line)
        merge_line = next(line for line in finished if line.startswith(f"JobId={merge} "))
        for line in (failed_task, again, merge_line):
            print(job_line(line))
        self.assertEqual((merged["JobState"], merged["ExitCode"]), ("COMPLETED", "0:0"),
                         "\n".join(finished))
        self.assertIn("JobState=COMPLETED", again)
        again_job = re.search(r"ArrayJobId=(\d+)", again).group(1)
        calls = re.search(r"^calls .*$", self.task_log(again_job, failing), re.M).group(0)
        print(f"shard {failing}/{self.shards} run again: {calls}")
        per_shard = len(range(int(failing), 200, self.shards))
        self.assertEqual(calls, f"calls          {per_shard - len(held)} run now, {len(held)} "
                                f"found in 'shards/shard-{failing}.jsonl'")
        resumed = self.shard_lines(failing)
        for line in held:
            self.assertIn(line, resumed)

        with open(self.path("batch.jsonl")) as file:
            merged = file.read().splitlines()
        summary = json.loads(merged[-1])["summary"]
        whole = self.installed_vek("batch", *whole_batch_arguments(
            command_words(self.script, "vek-host")), "--json", "--jobs", str(summary["jobs"]))
        self.assertEqual(whole.returncode, 0, whole.stderr)
        self.assertEqual(len(merged), summary["seeds"] + 1)
        self.assertGreater(summary["solved"], 0)
        self.assertEqual(without_wall_times(merged),
                         without_wall_times(whole.stdout.splitlines()))
        print(f"batch.jsonl: its {summary['seeds']} calls and summary equal one batch --json "
              f"of the same seeds but for the wall times; solved {summary['solved']} of "
              f"{summary['seeds']}")
        with open(self.path("summary.txt")) as file:
            self.assertIn(f"solved         {summary['solved']} of {summary['seeds']}",
                          file.read())

    def test_a_shard_killed_at_its_time_limit_keeps_its_finished_calls(self):
        # The guide's script for a longer batch, on the scripted module.
        longer = re.sub(r"--seeds \d+", f"--seeds {HANGING_SEEDS}", self.script)
        longer = longer.replace("--output ", " ".join(
            ["--module", harness.ARGS.scripted_module, *HANGING_CALLS, "--output "]))
        with open(self.path("longer.sh"), "w") as file:
            file.write(longer)
        task = self.shards - 1
        shard_calls = len(range(task, HANGING_SEEDS, self.shards))
        with SlurmCluster(self.path("cluster")) as cluster:
            environment = self.cluster_environment(cluster)

            def submit(*options):
                result = subprocess.run(["sbatch", "--parsable", f"--array={task}", *options,
                                         "longer.sh"], cwd=self.work, env=environment,
                                        capture_output=True, text=True, timeout=60)
                self.assertEqual(result.returncode, 0, result.stderr)
                job = result.stdout.strip()
                return job, cluster.wait_for_job(job, 4 * SLURM_SECONDS)[0]
            limited, limited_task = submit("--time=1")
            self.assertEqual(limited_task["JobState"], "TIMEOUT", limited_task)
            lines = self.shard_lines(task)
            held = [line for line in lines if '"record":"call"' in line]
            summary = json.loads(lines[-1])["summary"]
            self.assertEqual((summary["partial"], summary["interrupted_by"]), (True, "SIGTERM"))
            self.assertTrue(0 < len(held) < shard_calls, len(held))
            again, again_task = submit("--cpus-per-task=8")
            finished = cluster.finished_jobs()
        print("the controller's lines of the task its time limit ended and of the task run "
              "again:")
        for line in finished:
            print(job_line(line))
        self.assertEqual(again_task["JobState"], "COMPLETED", again_task)
        calls = re.search(r"^calls .*$", self.task_log(again, task), re.M).group(0)
        print(f"shard {task}/{self.shards} run again: {calls}")
        self.assertEqual(calls, f"calls          {shard_calls - len(held)} run now, "
                                f"{len(held)} found in 'shards/shard-{task}.jsonl'")
        resumed = self.shard_lines(task)
        for line in held:
            self.assertIn(line, resumed)
        calls = [json.loads(line) for line in resumed[:-1]]
        self.assertEqual([call["index"] for call in calls],
                         list(range(task, HANGING_SEEDS, self.shards)))
        # The signal that the limit sent to every process ended no call before the batch.
        self.assertEqual({call["status"] for call in calls}, {"timed_out"})
        self.assertNotIn("partial", json.loads(resumed[-1])["summary"])


def owning_package(library):
    """The Debian package that installed a library, found by any of the paths it has (with a
    merged /usr, /lib/x/libz.so.1 is /usr/lib/x/libz.so.1 too)."""
    names = {library, os.path.realpath(library)}
    names |= {"/usr" + name for name in set(names) if name.startswith("/lib")}
    names |= {name.removeprefix("/usr") for name in set(names) if name.startswith("/usr/lib")}
    for name in sorted(names):
        found = subprocess.run(["dpkg-query", "--search", name], capture_output=True, text=True)
        if found.returncode == 0:
            return found.stdout.split(":", 1)[0]
    raise AssertionError(f"no Debian package holds {library}")


class KubernetesImageTest(GuideTestCase):
    def test_the_image_installs_every_library_the_tools_load(self):
        recipe = guide_blocks("Kubernetes", "dockerfile")[0]
        words = command_words(recipe, "apt-get")
        installed = words[words.index("--no-install-recommends") + 1:]
        installed = set(installed[:installed.index("&&")] if "&&" in installed else installed)
        loaded = subprocess.run(["ldd", os.path.join(self.prefix, "bin", "vek-host"),
                                 os.path.join(self.prefix, "lib", "libtalvex.so")],
                                capture_output=True, text=True, check=True).stdout
        libraries = set(re.findall(r"=> (/\S+)", loaded))
        self.assertTrue(libraries, loaded)
        needed = {owning_package(library) for library in libraries} - BASE_IMAGE_PACKAGES
        self.assertEqual(needed - installed, set(), loaded)


if __name__ == "__main__":
    sys.exit(harness.run_test_class(globals(), ["--source-dir", "--build-dir"]))
