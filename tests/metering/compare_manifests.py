#!/usr/bin/env python3
"""Fails unless two presets' builds of the module have the same metering manifests.

usage: compare_manifests.py THIS_BUILD OTHER_BUILD

Each build directory holds the manifests (metering-manifest/*.manifest.tsv, one line per block:
function, index, cost, constant) and their digest (metering-manifest.sha256). The manifests of the
two builds must be byte for byte the same, file by file, and so must the digests. A difference is
reported by function: how many functions are the same, then each that differs with its block costs
in both builds. When the other build has no manifests yet, the comparison is skipped (status 77).
"""

import collections
import pathlib
import sys

SKIPPED = 77
SHOWN_DIFFERENCES = 10


def manifests(build):
    return {path.name: path.read_bytes() for path in (build / "metering-manifest").glob("*.manifest.tsv")}


def blocks_by_function(files):
    functions = collections.defaultdict(list)
    for name, text in sorted(files.items()):
        for line in text.decode().splitlines():
            function, _, rest = line.partition("\t")
            functions[(name, function)].append(rest)
    return functions


def report(this, other, this_files, other_files):
    ours, theirs = blocks_by_function(this_files), blocks_by_function(other_files)
    keys = sorted(set(ours) | set(theirs))
    differing = [key for key in keys if ours.get(key) != theirs.get(key)]
    names = {function for _, function in keys}
    same = names - {function for _, function in differing}
    print(f"{len(same)} of {len(names)} functions have the same blocks in {this} and {other}")
    for name, function in differing[:SHOWN_DIFFERENCES]:
        costs = [[block.split("\t")[1] for block in side.get((name, function), [])] for side in (ours, theirs)]
        print(f"  {function} ({name}): costs {' '.join(costs[0]) or 'none'} against {' '.join(costs[1]) or 'none'}")
    if len(differing) > SHOWN_DIFFERENCES:
        print(f"  and {len(differing) - SHOWN_DIFFERENCES} more")


def main(arguments):
    if len(arguments) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    this, other = (pathlib.Path(argument) for argument in arguments)
    this_files, other_files = manifests(this), manifests(other)
    if not this_files:
        print(f"{this} has no metering manifests", file=sys.stderr)
        return 1
    if not other_files:
        print(f"skipped: {other} has not been built")
        return SKIPPED
    if this_files != other_files:
        report(this, other, this_files, other_files)
        return 1
    digests = [(build / "metering-manifest.sha256").read_text().strip() for build in (this, other)]
    if digests[0] != digests[1]:
        print(f"the manifests are the same but the digests differ: {digests[0]} against {digests[1]}")
        return 1
    print(f"{len(this_files)} manifests the same in {this} and {other}, digest {digests[0]}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
