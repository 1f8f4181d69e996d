#!/usr/bin/env python3
"""Cache misses per flip of the search, and of YalSAT's on the same file, counted by a cache
simulator instead of timed: the figures do not move with the machine's load.

    misses_per_flip.py --bench VEK_SOLVER_BENCH [--yalsat YALSAT]
                       (--dimacs FILE | --variables N --vek-host VEK_HOST [--seed S])
                       [--flips F] [--base B] [--level L] [--lines K] [--cpu C]
                       [--scratch DIR]

Each solver runs twice under `valgrind --tool=cachegrind`, once for B flips and once for B + F
(F defaults to 10^6, B to F), and the difference of the two runs is flips B + 1 to B + F alone:
reading the file and building the state cost the same in both. Ours is `vek_solver_bench
--dimacs=FILE --flips=K`; YalSAT is `yalsat --dfs -v -n FILE 1 K`, the binary given by --yalsat
(never built here). Each run is pinned to one CPU (--cpu): there the bench's input reader takes
its digest inline instead of on a thread of its own, whose share of the work would differ from
run to run, and two runs then differ by their flips alone. A run that ends at a solution before
its flips says so, and the window is then the flips that were made. With --variables the
instance is written first by `vek-host generate` into --scratch (default: the system's temporary
directory) and deleted at the end.

The simulated caches are this machine's, read from /sys/devices/system/cpu/cpu0/cache: the first
level's instruction and data caches, and as the last level the highest level there, or level L
(cachegrind models two levels, so the levels between are left out). The simulator models no TLB and
no hardware prefetch, and it ignores prefetch instructions: they are executed and counted as
instructions, but read nothing and bring no line into its caches. So a miss counted here is one
the search takes wherever it asked for the line ahead, and the figures say nothing about huge
pages; what a prefetch hides only a timed run shows.

Reported per flip: instructions, first-level data misses, last-level data misses (reads plus
writes), and the last-level misses by array: each source line that cachegrind charges is put on
the array its text names (the tables ARRAYS_OURS and ARRAYS_YALSAT, first match wins), and the K
lines that miss most are listed with their text, to check that mapping. The per-line figures need
debug information: a bench built with -gdwarf-4 (valgrind 3.19 reads no DWARF 5; -g changes no
code) and a YalSAT compiled with -g. An optimised build's code charged to no line (line 0: code
merged from several lines) is shown as such; callgrind with --dump-instr=yes and the same cache
options names its instructions.

Two ways the simulator's counts differ from the machine's beyond that: valgrind counts each
iteration of a rep-prefixed string instruction as one instruction, so a large memcpy in libc
(YalSAT's copies of its best assignments) counts a byte as one; and a load whose value only
forms a prefetch address, and dies in the same block, is dropped with the prefetch by valgrind's
optimiser and so never counted, though the machine makes it.
"""

import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile

REPOSITORY = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EVENTS = ["Ir", "I1mr", "ILmr", "Dr", "D1mr", "DLmr", "Dw", "D1mw", "DLmw"]

# Where a line of our search reads: its text, first match wins. A reference that only computes an
# address (`variables[clause[0]]` reads the clause's literal, not the variable) comes before the
# array it names.
ARRAYS_OURS = [
    (r"variables\[clause|entries \+ variables\[|first\[", "literals"),
    (r"break_count|negative_begin|positive_begin|variables\[", "variables"),
    (r"\*clause_at|clause_at\[|: occurrences\)", "occurrences"),
    (r"entries\[truth", "unsat_list"),
    (r"truth|entry\b|\.word|payload|true_count|count_of", "clause_truth"),
    (r"starts|start\[", "starts"),
    (r"unsat_list|entries", "unsat_list"),
    (r"values\[", "values"),
    (r"clause\[|clause\.data\(\)|clause\.subspan|clause_variables|literals", "literals"),
    (r"noted|leaving|joining", "noted (scratch)"),
    (r"candidates", "candidates (scratch)"),
]
OURS_SOURCES = ["src/satisfiability/", "core/", "bench/"]

# The same for yals.c: crit (per clause, the XOR of its true literals) before the break weights
# that a line updates through it; the occurrence offsets (refs) before the occurrences; the copy
# of links that defragments the queue of unsatisfied clauses with the queue.
ARRAYS_YALSAT = [
    (r"crit\[", "crit"),
    (r"weightedbreak", "weightedbreak"),
    (r"satcnt", "satcnt"),
    (r"yals_refs|yals->refs|return yals->occs \+ occs", "refs (occurrence offsets)"),
    (r"occs|\(occ = \*p\)", "occs"),
    (r"yals->lits\[|cdb\.start", "lits (clause offsets)"),
    (r"\(lit = \*p\)|lits", "clause literals"),
    (r"lnk|Lnk|->next|->prev|queue|\*p = \*q", "unsat queue"),
    (r"flips\[", "flips (per variable)"),
    (r"vals|GETBIT|NOTBIT", "vals"),
    (r"weights\[", "weights"),
]

# Code outside the solvers' sources, by function name.
LIBRARY_FUNCTIONS = [
    (r"memcpy|memmove", "libc memcpy (saved assignments)"),
    (r"memset", "libc memset"),
]


def cache_geometry(index):
    """(size in bytes, ways, line bytes) of one cache of cpu0."""
    def read(name):
        with open(os.path.join(index, name)) as file:
            return file.read().strip()
    size = read("size")
    scale = {"K": 1024, "M": 1024 * 1024, "G": 1024 ** 3}.get(size[-1], 1)
    size_bytes = int(size.rstrip("KMG")) * scale
    return size_bytes, int(read("ways_of_associativity")), int(read("coherency_line_size"))


def machine_caches(level):
    """This machine's I1 and D1 caches, and as the last level its unified cache of `level` (None:
    the highest), from sysfs."""
    root = "/sys/devices/system/cpu/cpu0/cache"
    caches = {}
    last_level = 0
    try:
        for entry in sorted(os.listdir(root)):
            if not entry.startswith("index"):
                continue
            index = os.path.join(root, entry)
            with open(os.path.join(index, "level")) as file:
                cache_level = int(file.read())
            with open(os.path.join(index, "type")) as file:
                kind = file.read().strip()
            if cache_level == 1 and kind in ("Instruction", "Data"):
                caches["I1" if kind == "Instruction" else "D1"] = cache_geometry(index)
            elif kind == "Unified" and (cache_level == level if level else
                                        cache_level > last_level):
                caches["LL"], last_level = cache_geometry(index), cache_level
    except OSError as error:
        sys.exit("cannot read the caches of this machine from %s: %s" % (root, error))
    if set(caches) != {"I1", "D1", "LL"}:
        sys.exit("%s does not describe a first-level instruction and data cache and a unified "
                 "cache of level %s" % (root, level or "2 or more"))
    caches["LL level"] = last_level
    return caches


def describe(geometry):
    size, ways, line = geometry
    if size >= 1024 * 1024:
        return "%d MiB %d-way %d-byte lines" % (size // (1024 * 1024), ways, line)
    return "%d KiB %d-way %d-byte lines" % (size // 1024, ways, line)


def parse_cachegrind(path):
    """The counts of a cachegrind output file: its summary, and {(file, function, line): counts}."""
    lines = collections.defaultdict(lambda: [0] * len(EVENTS))
    summary = None
    source = function = None
    with open(path) as file:
        for text in file:
            if text.startswith("events:") and text.split()[1:] != EVENTS:
                sys.exit("%s counts %s, not %s" % (path, text.split()[1:], EVENTS))
            if text.startswith(("fl=", "fi=", "fe=")):
                source = text[3:].strip()
            elif text.startswith("fn="):
                function = text[3:].strip()
            elif text.startswith("summary:"):
                summary = [int(value) for value in text.split()[1:]]
            elif text[:1].isdigit():
                values = [int(value) for value in text.split()]
                counts = lines[(source, function, values[0])]
                for at, value in enumerate(values[1:]):
                    counts[at] += value
    if summary is None:
        sys.exit("%s has no summary: did the run end?" % path)
    return summary, lines


def counted_run(command, caches, cpu, out_file):
    """Runs `command` under cachegrind, pinned to `cpu`; its standard output and its counts."""
    options = ["--%s=%d,%d,%d" % ((name,) + caches[name]) for name in ("I1", "D1", "LL")]
    process = subprocess.run(["valgrind", "--tool=cachegrind", "--cache-sim=yes"] + options +
                             ["--cachegrind-out-file=" + out_file] + command,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                             preexec_fn=lambda: os.sched_setaffinity(0, {cpu}))
    # YalSAT's exit status is 10 when it finds a solution.
    if process.returncode not in (0, 10) or not os.path.exists(out_file):
        sys.exit("%s failed (exit status %d):\n%s" % (" ".join(command), process.returncode,
                                                     process.stderr[-3000:]))
    summary, lines = parse_cachegrind(out_file)
    os.remove(out_file)
    return process.stdout, summary, lines


def ours_flips(output):
    """(flips made, why the run stopped short of them or None) from the bench's key=value lines."""
    fields = dict(line.split("=", 1) for line in output.splitlines() if "=" in line)
    if "flips" not in fields:
        sys.exit("the bench printed no flip count:\n" + output)
    stopped = fields.get("stopped")
    return int(fields["flips"]), None if stopped == "flips_made" else stopped


def yalsat_flips(output):
    match = re.search(r"^c (\d+) flips,", output, re.MULTILINE)
    if match is None:
        sys.exit("YalSAT printed no flip count (was -v given?):\n" + output[-2000:])
    solved = re.search(r"^s SATISFIABLE", output, re.MULTILINE) is not None
    return int(match.group(1)), "solved" if solved else None


class Solver:
    def __init__(self, name, command, flips_of, arrays, source_root, own_sources):
        self.name = name
        self.command = command  # flips -> argument list
        self.flips_of = flips_of
        self.arrays = [(re.compile(pattern), array) for pattern, array in arrays]
        self.source_root = source_root
        self.own_sources = own_sources  # prefixes, under source_root, of the solver's own files
        self.texts = {}

    def source(self, path):
        """The solver's own file that cachegrind names `path` (the build may have recorded another
        directory), or None: the longest tail of the path that names one of them."""
        parts = path.split("/")
        for start in range(len(parts)):
            tail = "/".join(parts[start:])
            candidate = os.path.join(self.source_root, tail)
            if os.path.isfile(candidate) and any(tail.startswith(own) for own in self.own_sources):
                return tail
        return None

    def text(self, tail, line):
        if tail not in self.texts:
            with open(os.path.join(self.source_root, tail), errors="replace") as file:
                self.texts[tail] = file.read().split("\n")
        lines = self.texts[tail]
        return lines[line - 1].strip() if 0 < line <= len(lines) else ""

    def place(self, path, function, line):
        """(array, where, text) for one charged line."""
        tail = self.source(path) if path else None
        if tail is None:
            for pattern, name in LIBRARY_FUNCTIONS:
                if re.search(pattern, function or ""):
                    return name, function, ""
            return "other", function, ""
        if line == 0:
            return "no source line (merged code)", "%s:0 in %s" % (tail, function[:60]), ""
        text = self.text(tail, line)
        for pattern, array in self.arrays:
            if pattern.search(text):
                return array, "%s:%d" % (tail, line), text
        return "other", "%s:%d" % (tail, line), text


def measure(solver, dimacs, base, flips, caches, cpu, scratch):
    """The per-flip counts of flips base + 1 to base + flips, by line."""
    runs = []
    for count in (base, base + flips):
        out_file = os.path.join(scratch, "cachegrind.%s.%d.%d" % (solver.name, os.getpid(), count))
        output, summary, lines = counted_run(solver.command(dimacs, count), caches, cpu, out_file)
        made, stopped = solver.flips_of(output)
        runs.append((made, stopped, summary, lines))
    (made_first, stopped_first, summary_first, lines_first) = runs[0]
    (made_second, stopped_second, summary_second, lines_second) = runs[1]
    window = made_second - made_first
    if window <= 0:
        return {"window": 0, "stopped": stopped_first}
    per_flip = [(after - before) / window for before, after in zip(summary_first, summary_second)]
    by_line = {}
    for key in set(lines_first) | set(lines_second):
        before = lines_first.get(key, [0] * len(EVENTS))
        after = lines_second.get(key, [0] * len(EVENTS))
        by_line[key] = [(b - a) / window for a, b in zip(before, after)]
    return {"window": window, "stopped": stopped_second, "made": (made_first, made_second),
            "per_flip": per_flip, "by_line": by_line}


def event(counts, *names):
    return sum(counts[EVENTS.index(name)] for name in names)


def by_array(solver, by_line):
    """{array: [LL misses, D1 misses, instructions]} per flip, and each line's figures."""
    arrays = collections.defaultdict(lambda: [0.0, 0.0, 0.0])
    lines = collections.defaultdict(lambda: [0.0, 0.0, "", ""])
    for (path, function, line), counts in by_line.items():
        array, where, text = solver.place(path, function, line)
        for totals in (arrays[array], lines[where]):
            totals[0] += event(counts, "DLmr", "DLmw")
            totals[1] += event(counts, "D1mr", "D1mw")
        arrays[array][2] += event(counts, "Ir")
        lines[where][2:] = [array, text]
    return arrays, lines


def most_missed(figures):
    """Sorting key: last-level misses, then first-level ones, the most first."""
    return -round(figures[1][0], 3), -figures[1][1]


def report(solver, figures, top_lines):
    if figures["window"] == 0:
        print("%s: stopped (%s) within the first run's flips; no flips to count"
              % (solver.name, figures["stopped"]))
        return
    made_first, made_second = figures["made"]
    stop = "flips %d to %d" % (made_first + 1, made_second)
    if figures["stopped"]:
        stop += ", then stopped (%s)" % figures["stopped"]
    per_flip = figures["per_flip"]
    arrays, lines = by_array(solver, figures["by_line"])
    library = sum(arrays[name][2] for _, name in LIBRARY_FUNCTIONS if name in arrays)
    in_library = " (%.1f of them in libc's memcpy and memset, a byte each where they copy with " \
        "rep movsb)" % library if library >= 0.05 else ""
    print("%s: %s (%d flips): %.1f instructions%s, %.2f D1 misses, %.3f LL misses (%.3f read + "
          "%.3f write) per flip"
          % (solver.name, stop, figures["window"], event(per_flip, "Ir"), in_library,
             event(per_flip, "D1mr", "D1mw"), event(per_flip, "DLmr", "DLmw"),
             event(per_flip, "DLmr"), event(per_flip, "DLmw")))
    print("  %-34s %12s %12s %14s" % ("array", "LL miss/flip", "D1 miss/flip", "instr/flip"))
    for array, (last_level, first_level, instructions) in sorted(arrays.items(),
                                                                 key=most_missed):
        if last_level >= 0.0005 or first_level >= 0.005:
            print("  %-34s %12.3f %12.3f %14.1f" % (array, last_level, first_level, instructions))
    print("  the %d lines that miss most (last level, then first):" % top_lines)
    for where, (last_level, first_level, array, text) in sorted(lines.items(),
                                                                key=most_missed)[:top_lines]:
        print("  %8.3f LL %8.3f D1  %-30s %-22s %s" % (last_level, first_level, where[:30],
                                                      array[:22], text[:70]))


def instance(args, scratch):
    """The DIMACS file to run on, and whether it is ours to delete."""
    if args.dimacs:
        if not os.path.isfile(args.dimacs):
            sys.exit("no such file: " + args.dimacs)
        return args.dimacs, False
    if not args.vek_host:
        sys.exit("--variables needs --vek-host to write the instance")
    path = os.path.join(scratch, "misses-per-flip-%d.cnf" % os.getpid())
    track = "num_variables=%d,clause_ratio=4200" % args.variables
    process = subprocess.run([args.vek_host, "generate", "--seed", str(args.seed), "--track",
                              track, "--format", "dimacs", "--output", path],
                             stderr=subprocess.PIPE, text=True)
    if process.returncode != 0:
        sys.exit("vek-host generate failed: " + process.stderr)
    return path, True


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bench", required=True, help="vek_solver_bench, built with -gdwarf-4")
    parser.add_argument("--yalsat", help="a YalSAT binary (compiled with -g for its lines)")
    parser.add_argument("--yalsat-source",
                        help="the directory of yals.c (default: the binary's directory)")
    parser.add_argument("--dimacs", help="the instance")
    parser.add_argument("--variables", type=int, help="or write one with this many variables")
    parser.add_argument("--vek-host", help="vek-host, to write the instance")
    parser.add_argument("--seed", type=int, default=1, help="the instance's seed (default 1)")
    parser.add_argument("--flips", type=int, default=1_000_000, help="flips counted (F)")
    parser.add_argument("--base", type=int, help="flips made before them (B, default F)")
    parser.add_argument("--lines", type=int, default=12, help="lines listed per solver")
    parser.add_argument("--level", type=int,
                        help="the cache level simulated as the last (default: the highest)")
    parser.add_argument("--cpu", type=int, default=min(os.sched_getaffinity(0)),
                        help="the CPU the runs are pinned to (default: the first this may use)")
    parser.add_argument("--scratch", default=tempfile.gettempdir())
    args = parser.parse_args()
    if bool(args.dimacs) == bool(args.variables):
        sys.exit("give either --dimacs FILE or --variables N")
    if args.flips <= 0 or (args.base is not None and args.base < 0):
        sys.exit("--flips must be positive and --base not negative")
    if not os.path.isdir(args.scratch):
        sys.exit("--scratch %s is not a directory" % args.scratch)
    base = args.flips if args.base is None else args.base
    caches = machine_caches(args.level)
    solvers = [Solver("ours", lambda dimacs, count: [args.bench, "--dimacs=" + dimacs,
                                                     "--flips=%d" % count],
                      ours_flips, ARRAYS_OURS, REPOSITORY, OURS_SOURCES)]
    if args.yalsat:
        source = args.yalsat_source or os.path.dirname(os.path.abspath(args.yalsat))
        solvers.append(Solver("yalsat", lambda dimacs, count: [args.yalsat, "--dfs", "-v", "-n",
                                                               dimacs, "1", str(count)],
                              yalsat_flips, ARRAYS_YALSAT, source, ["yals.c", "yils.h"]))
    dimacs, generated = instance(args, args.scratch)
    named = "num_variables=%d,clause_ratio=4200 seed %d" % (args.variables, args.seed) \
        if generated else dimacs
    try:
        print("instance %s; caches simulated: I1 %s, D1 %s, LL (the level-%d cache) %s; no TLB, "
              "no hardware prefetch, prefetch instructions ignored"
              % (named, describe(caches["I1"]),
                 describe(caches["D1"]), caches["LL level"], describe(caches["LL"])))
        for solver in solvers:
            report(solver, measure(solver, dimacs, base, args.flips, caches, args.cpu,
                                   args.scratch), args.lines)
    finally:
        if generated:
            os.remove(dimacs)


if __name__ == "__main__":
    main()
