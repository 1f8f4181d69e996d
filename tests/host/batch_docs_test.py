#!/usr/bin/env python3
"""The guide to batches across machines, run as a reader pastes it: its GNU parallel blocks on
this machine (the ssh one through a stand-in for ssh that runs each host's jobs here), and its
Slurm job array on a one-node Slurm cluster of the test's own. Each run's merged output must be
that of one batch of the same seeds, call by call, but for the wall times. The image recipe of
its Kubernetes section must install every shared library the installed tools load.

    batch_docs_test.py --vek-host PATH --work-dir DIR --source-dir DIR --build-dir DIR CLASS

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


def command_words(block, program):
    """The words of the block's command line that runs `program`, continuation lines joined."""
    for line in block.replace("\\\n", " ").splitlines():
        words = shlex.split(line, comments=True)
        if program in words:
            return words
    raise AssertionError(f"no {program} command in:\n{block}")


def whole_batch_arguments(words):
    """The arguments of the one batch that a shard's vek-host batch command is part of: its
    own, without --shard and --jobs, and without what follows the command."""
    arguments = words[words.index("batch") + 1:]
    for end in (">", ":::"):
        if end in arguments:
            arguments = arguments[:arguments.index(end)]
    whole = []
    skip = False
    for word in arguments:
        if not skip and word not in ("--shard", "--jobs"):
            whole.append(word)
        skip = not skip and word in ("--shard", "--jobs")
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

    def installed_vek(self, *args):
        return subprocess.run([os.path.join(self.prefix, "bin", "vek-host"), *args],
                              capture_output=True, text=True, timeout=600)

    def run_block(self, block, env, cwd=None):
        result = subprocess.run(["bash", "-euo", "pipefail", "-c", block],
                                cwd=cwd or self.work, env=env, capture_output=True, text=True,
                                timeout=600)
        self.assertEqual(result.returncode, 0, f"{block}\n{result.stdout}\n{result.stderr}")
        return result


class ParallelTest(GuideTestCase):
    def test_the_local_block_merges_into_one_batch(self):
        block = guide_blocks("GNU parallel", "sh")[0]
        # The block names the build's vek-host as a checkout has it.
        build = os.path.join(self.work, "build", "native")
        os.makedirs(build)
        for name in ("vek-host", "libtalvex.so"):
            os.symlink(os.path.join(os.path.dirname(os.path.abspath(harness.ARGS.vek_host)),
                                    name), os.path.join(build, name))
        merged = self.run_block(block, dict(os.environ, TMPDIR=self.work))
        whole = self.installed_vek("batch", *text_batch_arguments(
            command_words(block, "parallel")))
        self.assertEqual(whole.returncode, 0, whole.stderr)
        self.assertEqual(timeless_text(merged.stdout), timeless_text(whole.stdout))

    def test_the_ssh_block_runs_one_job_per_host_at_a_time(self):
        block = guide_blocks("GNU parallel", "sh")[1]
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


class SlurmTest(GuideTestCase):
    def test_the_job_array_and_its_merge_give_one_batch(self):
        script, submission = guide_blocks("Slurm", "bash")
        with open(self.path("talvex-batch.sh"), "w") as file:
            file.write(script)
        started = time.monotonic()
        with SlurmCluster(self.path("cluster")) as cluster:
            submitted = self.run_block(submission, cluster.environment(
                PATH=self.installed_path()))
            jobs = re.findall(r"^Submitted batch job (\d+)$", submitted.stdout, re.M)
            self.assertEqual(len(jobs), 1, submitted.stdout)
            merge = cluster.wait_for_job(jobs[0], SLURM_SECONDS)[0]
            finished = cluster.finished_jobs()
        seconds = time.monotonic() - started
        print(f"the Slurm run took {seconds:.1f} s, cluster start and stop included; its jobs:")
        for line in finished:
            fields = dict(re.findall(r"(\S+?)=(\S*)", line))
            print(" ".join(f"{key}={fields[key]}" for key in REPORTED_JOB_FIELDS if key in fields))
        self.assertEqual((merge["JobState"], merge["ExitCode"]), ("COMPLETED", "0:0"),
                         "\n".join(finished))
        tasks = [line for line in finished if "ArrayTaskId=" in line]
        array_size = int(re.search(r"--array=0-(\d+)", script).group(1)) + 1
        self.assertEqual(len(tasks), array_size, finished)
        for task in tasks:
            self.assertIn("JobState=COMPLETED", task)

        with open(self.path("batch.jsonl")) as file:
            merged = file.read().splitlines()
        summary = json.loads(merged[-1])["summary"]
        whole = self.installed_vek("batch", *whole_batch_arguments(
            command_words(script, "vek-host")), "--jobs", str(summary["jobs"]))
        self.assertEqual(whole.returncode, 0, whole.stderr)
        self.assertEqual(len(merged), summary["seeds"] + 1)
        self.assertGreater(summary["solved"], 0)
        self.assertEqual(without_wall_times(merged),
                         without_wall_times(whole.stdout.splitlines()))
        whole_summary = json.loads(whole.stdout.splitlines()[-1])["summary"]
        print(f"batch.jsonl: its {summary['seeds']} calls and summary equal one batch --json "
              f"of the same seeds but for the wall times; solved {summary['solved']} of "
              f"{summary['seeds']}, shards' longest elapsed {summary['elapsed_ms']:.0f} ms, "
              f"one batch's {whole_summary['elapsed_ms']:.0f} ms")
        with open(self.path("summary.txt")) as file:
            self.assertIn(f"solved         {summary['solved']} of {summary['seeds']}",
                          file.read())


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
