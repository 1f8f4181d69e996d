"""A one-node Slurm cluster of its own, for a test: munged, slurmctld and slurmd in a scratch
directory, on free loopback ports, with a fresh munge key, started as child processes and
stopped by their process ids. Nothing outside the scratch directory is written but munged's
files and slurmd's spool, in a temporary directory of a short path, removed when the cluster
stops: a socket's path is at most 107 bytes long (munged's socket, and each job step's in the
spool), and munged checks every directory above its key and its log.

    with SlurmCluster(directory) as cluster:
        subprocess.run(["sbatch", ...], env=cluster.environment())

Slurm runs its daemons and the jobs as root here, as a one-machine cluster without a Slurm user
does; starting as anyone else is refused with a ClusterError that says so.
"""

import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time

NODE_NAME = "talvexnode"
# The node's processors as the controller counts them, whatever the machine has: enough for the
# tests' jobs to run side by side.
NODE_CPUS = 8
DAEMONS = ("munged", "slurmctld", "slurmd")
START_SECONDS = 30
STOP_SECONDS = 10
FINAL_STATES = {"COMPLETED", "FAILED", "CANCELLED", "TIMEOUT", "NODE_FAIL", "OUT_OF_MEMORY",
                "PREEMPTED", "BOOT_FAIL", "DEADLINE"}
# Why a pending job would wait for ever: a job it depends on failed, or it failed to launch and
# is held.
STUCK_REASONS = {"DependencyNeverSatisfied", "launch_failed_requeued_held", "JobHeldAdmin",
                 "JobHeldUser"}


class ClusterError(Exception):
    """The cluster could not start or did not run a job to its end; the message says why."""


def free_loopback_ports(count):
    """Distinct ports that no one listens on now: all held open at once while they are chosen."""
    probes = [socket.socket(socket.AF_INET, socket.SOCK_STREAM) for _ in range(count)]
    try:
        for probe in probes:
            probe.bind(("127.0.0.1", 0))
        return [probe.getsockname()[1] for probe in probes]
    finally:
        for probe in probes:
            probe.close()


class SlurmCluster:
    def __init__(self, directory):
        self.directory = os.path.abspath(directory)
        self.processes = {}
        self.runtime_directory = None

    def path(self, *parts):
        return os.path.join(self.directory, *parts)

    def environment(self, **extra):
        """The environment that points Slurm's commands at this cluster."""
        return dict(os.environ, SLURM_CONF=self.path("slurm.conf"), **extra)

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exception):
        self.stop()

    def start(self):
        if os.geteuid() != 0:
            raise ClusterError("the Slurm cluster runs its daemons and jobs as root, and this "
                               "test runs as uid %d: run it as root" % os.geteuid())
        missing = [name for name in (*DAEMONS, "sbatch", "scontrol")
                   if shutil.which(name, path=os.environ.get("PATH", "") + ":/usr/sbin")
                   is None]
        if missing:
            raise ClusterError("not installed: %s (scripts/setup.sh installs Debian's "
                               "slurm-wlm and munge)" % ", ".join(missing))
        shutil.rmtree(self.directory, ignore_errors=True)
        for name in ("state", "log"):
            os.makedirs(self.path(name))
        # munged wants its socket's directory open to all and its key readable by root only.
        self.runtime_directory = tempfile.mkdtemp(prefix="talvex-slurm-")
        os.chmod(self.runtime_directory, 0o755)
        os.makedirs(self.runtime("spool"))
        self.write_key()
        self.write_configuration()
        self.launch("munged", "-F", "--socket=" + self.munge_socket(),
                    "--key-file=" + self.runtime("munge.key"),
                    "--pid-file=" + self.runtime("munged.pid"),
                    "--seed-file=" + self.runtime("munged.seed"),
                    "--log-file=" + self.runtime("munged.log"))
        self.wait_for("munged", lambda: os.path.exists(self.munge_socket()))
        self.launch("slurmctld", "-D", "-i", "-f", self.path("slurm.conf"))
        self.wait_for("slurmctld", lambda: self.scontrol("ping").returncode == 0)
        self.launch("slurmd", "-D", "-N", NODE_NAME, "-f", self.path("slurm.conf"))
        self.wait_for("slurmd", self.node_is_idle)

    def runtime(self, name):
        return os.path.join(self.runtime_directory, name)

    def munge_socket(self):
        return self.runtime("munge.socket")

    def write_key(self):
        key = self.runtime("munge.key")
        descriptor = os.open(key, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o400)
        with os.fdopen(descriptor, "wb") as file:
            file.write(os.urandom(1024))

    def write_configuration(self):
        controller_port, node_port = free_loopback_ports(2)
        settings = {
            "ClusterName": "talvextest",
            "SlurmctldHost": "localhost(127.0.0.1)",
            "SlurmctldPort": controller_port,
            "SlurmdPort": node_port,
            "SlurmUser": "root",
            "SlurmdUser": "root",
            "AuthType": "auth/munge",
            "CredType": "cred/munge",
            "AuthInfo": "socket=" + self.munge_socket(),
            "StateSaveLocation": self.path("state"),
            "SlurmdSpoolDir": self.runtime("spool"),
            "SlurmctldPidFile": self.path("slurmctld.pid"),
            "SlurmdPidFile": self.path("slurmd.pid"),
            "SlurmctldLogFile": self.path("log", "slurmctld.log"),
            "SlurmdLogFile": self.path("log", "slurmd.log"),
            # No cgroups: processes are tracked through /proc, and tasks are not confined.
            "ProctrackType": "proctrack/linuxproc",
            "TaskPlugin": "task/none",
            "JobAcctGatherType": "jobacct_gather/none",
            # No accounting database: each finished job is one line of a text file.
            "AccountingStorageType": "accounting_storage/none",
            "JobCompType": "jobcomp/filetxt",
            "JobCompLoc": self.path("log", "jobs.txt"),
            "SwitchType": "switch/none",
            "MpiDefault": "none",
            "SelectType": "select/cons_tres",
            "SelectTypeParameters": "CR_CPU",
            "ReturnToService": "2",
            # The node's processor count is the configuration's, not the hardware's.
            "SlurmdParameters": "config_overrides",
        }
        lines = [f"{key}={value}" for key, value in settings.items()]
        lines.append(f"NodeName={NODE_NAME} NodeAddr=127.0.0.1 CPUs={NODE_CPUS} State=UNKNOWN")
        lines.append(f"PartitionName=test Nodes={NODE_NAME} Default=YES MaxTime=INFINITE "
                     "State=UP")
        with open(self.path("slurm.conf"), "w") as file:
            file.write("\n".join(lines) + "\n")

    def launch(self, daemon, *args):
        output = open(self.path("log", daemon + ".out"), "w")
        with output:
            self.processes[daemon] = subprocess.Popen(
                [shutil.which(daemon, path="/usr/sbin:" + os.environ.get("PATH", "")), *args],
                stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.STDOUT,
                env=self.environment(), start_new_session=True)

    def wait_for(self, daemon, ready):
        deadline = time.monotonic() + START_SECONDS
        while not ready():
            if self.processes[daemon].poll() is not None:
                raise ClusterError(f"{daemon} exited with status "
                                   f"{self.processes[daemon].returncode}:\n" + self.logs())
            if time.monotonic() > deadline:
                raise ClusterError(f"{daemon} was not ready after {START_SECONDS} s:\n" +
                                   self.logs())
            time.sleep(0.1)

    def scontrol(self, *args):
        return subprocess.run(["scontrol", *args], capture_output=True, text=True, timeout=30,
                              env=self.environment())

    def node_is_idle(self):
        shown = self.scontrol("show", "node", NODE_NAME, "--oneliner")
        return shown.returncode == 0 and re.search(r"\bState=IDLE\b", shown.stdout) is not None

    def job_fields(self, job):
        """The fields of `scontrol show job` for a job and, for an array, each of its tasks."""
        shown = self.scontrol("show", "job", str(job), "--oneliner")
        if shown.returncode != 0:
            raise ClusterError(f"scontrol show job {job}: {shown.stderr.strip()}")
        return [dict(re.findall(r"(\S+?)=(\S*)", line)) for line in shown.stdout.splitlines()
                if line.strip()]

    def wait_for_job(self, job, seconds):
        """Waits until a job has ended, and returns its fields. A job that can never start
        (its dependency failed, or it is held after a failed launch) or has not ended in time
        is a ClusterError."""
        deadline = time.monotonic() + seconds
        while True:
            fields = self.job_fields(job)
            if all(task.get("JobState") in FINAL_STATES for task in fields):
                return fields
            stuck = [task for task in fields if task.get("Reason") in STUCK_REASONS]
            if stuck:
                raise ClusterError(f"job {job} can never end: " + str(stuck) + "\n" +
                                   "\n".join(self.finished_jobs()) + "\n" + self.logs())
            if time.monotonic() > deadline:
                raise ClusterError(f"job {job} had not ended after {seconds} s: " +
                                   str(fields) + "\n" + self.logs())
            time.sleep(0.2)

    def finished_jobs(self):
        """The controller's line for each finished job, in the order they ended."""
        try:
            with open(self.path("log", "jobs.txt")) as file:
                return file.read().splitlines()
        except FileNotFoundError:
            return []

    def logs(self):
        text = []
        logs = [self.path("log", name) for name in sorted(os.listdir(self.path("log")))]
        for path in [*logs, self.runtime("munged.log")]:
            if os.path.exists(path):
                with open(path, errors="replace") as file:
                    text.append(f"--- {os.path.basename(path)}\n" +
                                "".join(file.readlines()[-20:]))
        return "\n".join(text)

    def stop(self):
        """Cancels what is still queued or running, then ends the daemons this cluster started,
        the node first and the key service last."""
        if "slurmctld" in self.processes and self.processes["slurmctld"].poll() is None:
            queued = subprocess.run(["squeue", "--noheader", "--format=%A"], capture_output=True,
                                    text=True, timeout=30, env=self.environment())
            jobs = queued.stdout.split()
            if jobs:
                subprocess.run(["scancel", *jobs], capture_output=True, timeout=30,
                               env=self.environment())
        for daemon in reversed(DAEMONS):
            process = self.processes.pop(daemon, None)
            if process is None or process.poll() is not None:
                continue
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(STOP_SECONDS)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        if self.runtime_directory is not None:
            shutil.rmtree(self.runtime_directory, ignore_errors=True)
            self.runtime_directory = None
