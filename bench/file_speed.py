#!/usr/bin/env python3
"""vek-host's file paths at full size, for one or more builds in one run (on a shared machine
only their ratio holds):

  - `generate --format dimacs --output FILE` of a large track: MB/s, and the process's peak
    resident memory against the size of the file it wrote;
  - that file read back as DIMACS: MB/s of `verify --dimacs FILE` with a solution of the wrong
    length, which reads and decodes the whole formula (its digest included), then finds at once
    that the solution does not fit it (exit status 1).

    file_speed.py [--variables N] [--rounds R] [--scratch DIR] VEK_HOST...

The files go to --scratch (default: the system's temporary directory), never into the source
tree, and are deleted at the end. Pin the run to a quiet core with taskset; each figure is the
best of its rounds, the page cache warm.
"""

import argparse
import base64
import os
import subprocess
import sys
import tempfile
import time


def solution_of_three_values():
    """The text form of a 3-value solution: base64 of a zstd frame (one raw block, no content
    size) of its binary serialisation."""
    serialised = bytes([1]) + (3).to_bytes(8, "little") + bytes([0])
    header = (1 | 0 << 1 | len(serialised) << 3).to_bytes(3, "little")
    frame = b"\x28\xb5\x2f\xfd" + bytes([0x00, 0x38]) + header + serialised
    return base64.b64encode(frame).decode()


def run(command):
    """Wall seconds and peak resident bytes of one run; its output is discarded."""
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.monotonic() - start
    error = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    return seconds, usage.ru_maxrss * 1024, os.waitstatus_to_exitcode(status), error


def measure(vek_host, track, scratch, rounds):
    path = os.path.join(scratch, "file-speed-%d.cnf" % os.getpid())
    best_write = best_read = None
    resident = None
    try:
        for _ in range(rounds):
            seconds, peak, status, error = run(
                [vek_host, "generate", "--track", track, "--output", path])
            if status != 0:
                sys.exit("generate failed: " + error)
            if best_write is None or seconds < best_write:
                best_write, resident = seconds, peak
            seconds, _, status, error = run(
                [vek_host, "verify", "--dimacs", path, "--solution", solution_of_three_values()])
            if status != 1:
                sys.exit("the read did not end in the verdict on the solution's length: " + error)
            best_read = seconds if best_read is None else min(best_read, seconds)
        size = os.path.getsize(path)
    finally:
        if os.path.exists(path):
            os.remove(path)
    return size, size / best_write / 1e6, resident / size, size / best_read / 1e6


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--variables", type=int, default=10_000_000)
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--scratch", default=tempfile.gettempdir())
    parser.add_argument("vek_host", nargs="+")
    args = parser.parse_args()
    track = "num_variables=%d,clause_ratio=4200" % args.variables
    print("%-40s %12s %14s %18s %12s" % ("build", "file bytes", "generate MB/s",
                                           "resident / file", "read MB/s"))
    for vek_host in args.vek_host:
        size, write_rate, resident_ratio, read_rate = measure(vek_host, track, args.scratch,
                                                              args.rounds)
        print("%-40s %12d %14.0f %18.2f %12.0f" % (vek_host[-40:], size, write_rate,
                                                   resident_ratio, read_rate))


if __name__ == "__main__":
    main()
