#!/usr/bin/env python3
"""What a call costs around the module's own work, for one or more builds of vek-host in one run.

For each build (a vek-host with its module beside it), and for a build that serves calls both
with its calls served one after another and with --fresh-process (a process per call), it
reports:

  - batch, 1 job, n = 1000 and n = 20: the core time per call beyond the module call itself, that
    is the batch's whole core time (every process of it) less the calls' own times, per call;
  - batch, 8 jobs against 1 job, n = 1000: calls per second, and against 8 loops of the module's
    call in process run at once, one pinned to each of the 8 CPUs (vek_call_loop, on the
    batch's own challenges; their calls per second added up), measured just before the batch;
    8 over the in-process call's time follows for comparison only;
  - batch, 1 job, n = 20: calls per second;
  - `vek-host solve` as a process of its own, n = 1000, against the module's call in process
    (the latter from vek_host_bench, which loads the module and calls it).

Every process runs pinned to the CPUs given: this script pins itself and starts vek-host directly,
so that the figures are vek-host's own, without a launcher's process (taskset, a shell) of their
own in every run. A solve's time runs from its start to the moment it has been reaped. There are
--rounds rounds, each every batch of every build and way in turn, so that a change in the
machine's load meets all of them alike; every round's figure is printed, the fastest round kept
(for 8 jobs, with the loops run just before it). The solves run --rounds times too, each round
taking the builds in turn; --solve-only leaves the batches out. On a shared machine only the
ratios between builds measured in the same run hold.
"""

import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import time

CLAUSE_RATIO = 4200


def track(num_variables):
    return f"num_variables={num_variables},clause_ratio={CLAUSE_RATIO}"


def cpu_list(text):
    """The CPUs of a list such as 0-7 or 1,3,5-6."""
    cpus = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        cpus.update(range(int(first), int(last or first) + 1))
    return cpus


def pin(cpus):
    """Pins this process, and so every process it starts from here on, to the CPUs."""
    os.sched_setaffinity(0, cpu_list(cpus))


def children_core_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run_batch(vek_host, mode, cpus, num_variables, seeds, jobs):
    """(core seconds of every process, seconds of the calls themselves, elapsed seconds)."""
    pin(cpus)
    command = [vek_host, "batch", "--track", track(num_variables), "--seeds", str(seeds),
               "--jobs", str(jobs), "--json", "--quiet", *mode]
    before = children_core_seconds()
    start = time.perf_counter()
    result = subprocess.run(command, capture_output=True, text=True, check=False)
    elapsed = time.perf_counter() - start
    core = children_core_seconds() - before
    if result.returncode != 0:
        sys.exit(f"{' '.join(command)} failed: {result.stderr}")
    calls = [json.loads(line) for line in result.stdout.splitlines()]
    call_seconds = sum(call["wall_time_ms"] for call in calls if "index" in call) * 1e-3
    return core, call_seconds, elapsed


def best_of(every, by=0):
    """The round with the least core time (by=0) or elapsed time (by=2)."""
    return min(every, key=lambda figures: figures[by])


def rounds_text(every, figure):
    return "rounds: " + ", ".join(figure(round_figures) for round_figures in every)


def serves_calls(vek_host):
    """Whether the build serves calls one after another (and so takes --fresh-process)."""
    result = subprocess.run([vek_host, "batch", "--help"], capture_output=True, text=True,
                            check=False)
    return "--fresh-process" in result.stdout


def overhead_row(num_variables, seeds, figures):
    core, call_seconds, _ = figures
    beyond_ms = (core - call_seconds) / seeds * 1e3
    return (f"n={num_variables}, 1 job: {beyond_ms:.3f} ms per call beyond the module call, of "
            f"{core / seeds * 1e3:.3f} ms ({100 * (core - call_seconds) / core:.1f} %)")


def beyond_ms(seeds, figures):
    return f"{(figures[0] - figures[1]) / seeds * 1e3:.3f} ms"


def ratio_row(num_variables, seeds, one_job, eight_jobs, in_process_ms):
    """eight_jobs: the batch's figures and the loops' calls per second just before it."""
    one = seeds / one_job[2]
    eight = seeds / eight_jobs[0][2]
    loops = eight_jobs[1]
    one_call = 8 / (in_process_ms * 1e-3)
    return (f"n={num_variables}, 8 jobs against 1: {eight:.0f} against {one:.0f} calls/s, "
            f"{eight / one:.2f}x; against 8 loops of the call in process at once, run just "
            f"before ({loops:.0f} calls/s): {100 * eight / loops:.1f} % (8 over one call's "
            f"time, {one_call:.0f} calls/s: {100 * eight / one_call:.1f} %)")


def rate_row(num_variables, seeds, figures):
    return f"n={num_variables}, 1 job: {seeds / figures[2]:.0f} calls/s"


def solve_row(vek_host, cpu, num_variables, runs):
    """The median time of a solve from its start to its reaping, in ms."""
    pin(cpu)
    command = [vek_host, "solve", "--track", track(num_variables), "--quiet"]
    null = os.open(os.devnull, os.O_WRONLY)
    times = []
    try:
        for _ in range(runs):
            start = time.perf_counter()
            pid = os.posix_spawn(vek_host, command, os.environ,
                                 file_actions=[(os.POSIX_SPAWN_DUP2, null, 1)])
            os.waitpid(pid, 0)
            times.append(time.perf_counter() - start)
    finally:
        os.close(null)
    return statistics.median(times) * 1e3


def solve_rounds(vek_hosts, cpu, num_variables, runs, rounds):
    """Each build's solve times (solve_row), one a round, the builds in turn within each round."""
    every = {vek_host: [] for vek_host in vek_hosts}
    for _ in range(rounds):
        for vek_host in vek_hosts:
            every[vek_host].append(solve_row(vek_host, cpu, num_variables, runs))
    return every


def call_in_process_ms(host_bench, cpu):
    pin(cpu)
    result = subprocess.run(
        [host_bench, "--benchmark_filter=BM_SolveProcessAgainstCallInProcess",
         "--benchmark_format=json"],
        capture_output=True, text=True, check=True)
    return json.loads(result.stdout)["benchmarks"][0]["call_in_process_ms"]


def loops_at_once(call_loop, cpus, num_variables, seeds):
    """The calls per second of one vek_call_loop on each of the CPUs, all started together (each
    waits until every one has loaded the module), added up."""
    loops = []
    for cpu in sorted(cpu_list(cpus)):
        pin(str(cpu))
        loops.append(subprocess.Popen([call_loop, str(num_variables), str(seeds)],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True))
    for loop in loops:
        if loop.stdout.readline() != "ready\n":
            sys.exit(f"{call_loop} did not start")
    for loop in loops:
        loop.stdin.write("go\n")
        loop.stdin.flush()
    total = 0
    for loop in loops:
        figures = json.loads(loop.stdout.readline())
        if loop.wait() != 0:
            sys.exit(f"{call_loop} failed")
        total += figures["calls"] / figures["call_seconds"]
    return total


def batch_round(vek_host, mode, args, cpus):
    """One round of a build's batches in one way: n = 1000 and n = 20 on one job, n = 1000 on 8,
    the last with the 8 loops' calls per second measured just before it."""
    large = run_batch(vek_host, mode, args.cpu, 1000, args.seeds, 1)
    small = run_batch(vek_host, mode, args.cpu, 20, args.seeds, 1)
    loops = loops_at_once(args.call_loop, cpus, 1000, args.seeds)
    return {"large": large, "small": small,
            "eight": (run_batch(vek_host, mode, cpus, 1000, args.seeds, 8), loops)}


def mode_rows(rounds, args, in_process):
    every = {size: [figures[size] for figures in rounds] for size in rounds[0]}
    large = best_of(every["large"])
    small = best_of(every["small"])
    eight = min(every["eight"], key=lambda figures: figures[0][2])
    print("  " + overhead_row(1000, args.seeds, large))
    print("    " + rounds_text(every["large"], lambda figures: beyond_ms(args.seeds, figures)))
    print("  " + overhead_row(20, args.seeds, small))
    print("    " + rounds_text(every["small"], lambda figures: beyond_ms(args.seeds, figures)))
    print("  " + ratio_row(1000, args.seeds, large, eight, in_process))
    print("    " + rounds_text(every["eight"], lambda figures: (
        f"{args.seeds / figures[0][2]:.0f} against {figures[1]:.0f} calls/s "
        f"({100 * args.seeds / figures[0][2] / figures[1]:.1f} %)")))
    print("  " + rate_row(20, args.seeds, small))
    print("    " + rounds_text(every["small"],
                               lambda figures: f"{args.seeds / figures[2]:.0f} calls/s"))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--vek-host", action="append", required=True,
                        help="a build's vek-host, its module beside it (repeat to compare)")
    parser.add_argument("--host-bench", required=True, help="vek_host_bench, for the call in "
                        "process")
    parser.add_argument("--call-loop", required=True, help="vek_call_loop, for the 8 loops of "
                        "the call in process at once")
    parser.add_argument("--cpu", default=str(min(os.sched_getaffinity(0))),
                        help="the CPU of the one-job figures")
    parser.add_argument("--cpus", default=None, help="the 8 CPUs of the 8-jobs figure, e.g. 0-7")
    parser.add_argument("--seeds", type=int, default=3000)
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--solve-runs", type=int, default=40)
    parser.add_argument("--solve-only", action="store_true",
                        help="only the call in process and the solves as processes")
    args = parser.parse_args()
    cpus = args.cpus or ",".join(str(cpu) for cpu in sorted(os.sched_getaffinity(0))[:8])

    in_process = call_in_process_ms(args.host_bench, args.cpu)
    print(f"module call in process, n=1000: {in_process:.2f} ms")
    ways = []
    for vek_host in [] if args.solve_only else args.vek_host:
        modes = [("served", []), ("a process per call", ["--fresh-process"])]
        if not serves_calls(vek_host):
            modes = [("a process per call", [])]
        ways.extend((vek_host, name, mode) for name, mode in modes)
    rounds = {way[:2]: [] for way in ways}
    for _ in range(args.rounds):
        for vek_host, name, mode in ways:
            rounds[vek_host, name].append(batch_round(vek_host, mode, args, cpus))
    for vek_host in args.vek_host:
        for way, way_rounds in rounds.items():
            if way[0] == vek_host:
                print(f"{vek_host}, {way[1]}")
                mode_rows(way_rounds, args, in_process)
    solves = solve_rounds(args.vek_host, args.cpu, 1000, args.solve_runs, args.rounds)
    for vek_host, every in solves.items():
        solve = min(every)
        print(f"{vek_host}\n  solve as a process, n=1000: {solve:.2f} ms, {solve / in_process:.2f}x "
              "the call in process")
        print("    " + rounds_text(every, lambda figure: f"{figure:.2f} ms"))


if __name__ == "__main__":
    main()
