#!/usr/bin/python3
"""Draws the report of vek-host sweep, batch --json or merge --json output: one self-contained
HTML page (the images embedded as PNG) and a few lines on standard output that name each
experiment, what differs between them and what is flagged about the inputs.

    sweep-report.py INPUT.jsonl... --output REPORT.html [--label NAME=INPUT]... [--csv FILE]
                    [--curve-png FILE] [--table-md FILE] [--figures-dir DIR]

One experiment: for tracks, the solve rate against the clause ratio per size, with Wilson 95%
error bars; fuel and wall time per call against the ratio (median and p90, and the fuel at
which the search's fixed budget of 35 flips per variable ran out); and the table of figures they
are drawn from. For batches over files: the run-length distribution, the fraction of a file's
runs solved within a given fuel against that fuel (per family of files when there are many),
and a table per file. Two or more experiments are drawn side by side: the solve rate per track
or file (Wilson 95% intervals, a series per experiment), a cactus plot (calls solved against
fuel consumed and against wall time, a line per experiment), each experiment's median fuel per
track or file against the first's, and a table with a row per experiment and track or file.
Every figure names its sample size and budget. The module reports only its all-false start
and, when it finds one, a satisfying assignment, so the report draws no figure of how close an
unsolved call came.

Experiments: a call belongs to the experiment of its build (module_sha256), fuel budget,
hyperparameters, timeout_s and memory_limit, and within it is known by its track (or its file
and the formula's SHA-256) and its seed. A call found twice in one experiment (e.g. in two
overlapping files) counts once; calls of different experiments are never merged. Each input is
labelled with its file name without its last suffix, or NAME by --label NAME=INPUT; an input
that holds calls of several experiments labels them NAME/1, NAME/2, ... in the order they first
appear in it, and an experiment found in several inputs is labelled with their labels joined
by "+". Two experiments may not share a label.

Flagged on the page and on standard output: a batch interrupted (its summary says partial), a
batch or sweep with fewer calls than its summary or header names, a sweep's shard (sweep
--shard) whose sweep's other shards are not among the inputs (read together, the shards are the
sweep), a last line cut short, and an input that mixes experiments. Records are read in either form: with no schema_version (64-bit
figures as JSON numbers) or schema_version 2 (a record kind on every line, 64-bit figures as
decimal strings), both exactly. Percentiles are by nearest rank, as vek-host's own summaries
are. --csv writes the table of experiments and tracks or files (also for one experiment),
--curve-png the first figure as PNG and as SVG and PDF beside it, --figures-dir every figure
as PNG, SVG and PDF, and --table-md the tables.

The interpreter is Debian's, whose python3-matplotlib draws the plots.
"""

import argparse
import base64
import csv
import html
import io
import json
import math
import os
import pathlib
import re
import sys

import matplotlib
import matplotlib.ticker

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (the backend is chosen first)

WILSON_Z = 1.959963984540054  # the two-sided 95% normal quantile
PHASE_TRANSITION = 4.26
# The forms a figure is written in, the page's own (PNG) first, each with the metadata that
# leaves out creation time and software version; the SVG's element ids come from a fixed salt:
# the same input draws the same bytes.
FIGURE_FORMS = {"png": {"Software": None}, "svg": {"Date": None, "Creator": None},
                "pdf": {"CreationDate": None, "Creator": None, "Producer": None}}
matplotlib.rcParams["svg.hashsalt"] = "vek-host report"
# The solver's fixed search budget; the module takes no setting that changes it.
FLIPS_PER_VARIABLE = 35
NO_FUEL_LIMIT = (1 << 63) - 1
FUEL_MEANING = ("fuel: the metered cost of the call, the sum of the costs of the basic blocks it "
                "ran (not flips, not time)")
# An unsolved call's last report is the module's all-false start, whatever its search reached:
# a count of what that assignment leaves unsatisfied says nothing of the call.
REPORTS_NOTE = ("The module reports only its all-false start and, when it finds one, a "
                "satisfying assignment, so no figure of how close an unsolved call came exists.")
# The package's version, the one vek-host --version prints: the build writes it in here for the
# installed copy. Run from a source tree, the script reads the version the project declares.
INSTALLED_VERSION = "@PROJECT_VERSION@"
# More files than this are drawn per family, one curve each.
MAX_FILE_CURVES = 10
# The dashes of the cactus plot's lines, one experiment after another.
CACTUS_DASHES = ("-", "--", "-.", ":")
# More tracks or files than this are drawn side by side without a label each.
MAX_LABELLED_UNITS = 40
# A log axis ticks each of up to this many decades; no figure's range comes near it.
DECADES_TICKED = 64

SCHEMA_VERSION = 2
STATUSES = ("solved", "not_solved", "timed_out", "out_of_fuel", "out_of_memory", "error")
U64_RANGE = (0, (1 << 64) - 1)
I64_RANGE = (-(1 << 63), (1 << 63) - 1)
BUDGET_RANGE = (0, NO_FUEL_LIMIT)
CANONICAL_INTEGER = re.compile(r"0|-?[1-9][0-9]*")
# What makes two calls comparable: an experiment is the calls that agree on all of these.
IDENTITY_FIELDS = ("build", "fuel budget", "hyperparameters", "timeout_s", "memory_limit")
SHORT_DIGEST = 12


class ReportError(Exception):
    """Bad input: a file that cannot be read or a line that is not a call of a batch or sweep."""


def counted(number, word):
    return f"{number} {word}" if number == 1 else f"{number} {word}s"


# Reading the records.

def exact_integer(value, field, bounds, where):
    """A figure that may exceed 2^53: a JSON integer, or a string of its canonical decimal
    value. null stays None."""
    if value is None:
        return None
    if isinstance(value, str) and CANONICAL_INTEGER.fullmatch(value):
        number = int(value)
    elif isinstance(value, int) and not isinstance(value, bool):
        number = value
    else:
        raise ReportError(f"{where}: the record's {field} {json.dumps(value)} is neither an "
                          "integer nor a string of its decimal value")
    low, high = bounds
    if not low <= number <= high:
        raise ReportError(f"{where}: the record's {field} {number} is outside {low}..{high}")
    return number


def optional_number(value, field, where, whole=False):
    """A count or a measure: a JSON number from 0 up, or null."""
    if value is None:
        return None
    if (isinstance(value, bool) or not isinstance(value, (int, float)) or value < 0
            or (whole and not isinstance(value, int))):
        kind = "a whole number" if whole else "a number"
        raise ReportError(f"{where}: the record's {field} {json.dumps(value)} is not {kind} "
                          "from 0 up, nor null")
    return value


def optional_text(line, key, where):
    value = line.get(key)
    if value is not None and not isinstance(value, str):
        raise ReportError(f"{where}: the record's {key} is neither text nor null")
    return value


def refuse_constant(name):
    raise ValueError(f"{name} is not a JSON number")


def parsed_json(text, where):
    try:
        return json.loads(text, parse_constant=refuse_constant)
    except RecursionError as error:
        raise ReportError(f"{where} is nested too deep") from error
    except ValueError as error:
        raise ReportError(f"{where} is not JSON: {error}") from error


def parsed_lines(path):
    """The input's lines as (number, where, JSON value), and a flag when its last line was cut
    short: a writer stopped mid-line leaves one without its newline that is not JSON."""
    try:
        with open(path, encoding="utf-8") as file:
            text = file.read()
    except (OSError, UnicodeDecodeError) as error:
        raise ReportError(f"cannot read '{path}': {error}") from error
    # Split at newlines only: a JSON string may hold other line separators.
    texts = text.split("\n")
    if texts[-1] == "":
        texts.pop()
    lines, flags = [], []
    for number, line_text in enumerate(texts, 1):
        where = f"line {number} of '{path}'"
        try:
            lines.append((number, where, parsed_json(line_text, where)))
        except ReportError:
            if number < len(texts) or text.endswith("\n"):
                raise
            flags.append(f"{os.path.basename(path)}: partial: line {number}, the last, is cut "
                         "short")
    return lines, flags


def is_call(line):
    return isinstance(line.get("status"), str) and "seed" in line and "fuel" in line


def shape_kind(line):
    """What a line written before records named their kind is, by its fields."""
    if "sweep" in line:
        return "sweep"
    if isinstance(line.get("summary"), dict):
        return "summary"
    return "call"


def record_kind(line, where):
    """'call', 'summary' or 'sweep'; a schema version above the report's is refused."""
    if not isinstance(line, dict):
        raise ReportError(f"{where} is not a JSON object")
    version = line.get("schema_version", 1)
    if isinstance(version, bool) or not isinstance(version, int) or version < 1:
        raise ReportError(f"{where}: its schema_version {json.dumps(version)} is not a whole "
                          "number from 1 up")
    if version > SCHEMA_VERSION:
        raise ReportError(f"{where} was written by a newer vek-host: schema version {version}")
    kind = line["record"] if "record" in line else shape_kind(line)
    if kind == "solve":
        raise ReportError(f"{where} is a solve --json document, not a line of batch, sweep or "
                          "merge output")
    if kind not in ("call", "summary", "sweep") or (kind != "call"
                                                    and not isinstance(line.get(kind), dict)):
        raise ReportError(f"{where} is neither a call, a summary nor a sweep header")
    return kind


def call_of(line, where):
    """The figures of one call line that the report reads, checked; its experiment is the
    tuple of IDENTITY_FIELDS."""
    if not is_call(line):
        raise ReportError(f"{where} is neither a call, a summary nor a sweep header")
    if line["status"] not in STATUSES:
        raise ReportError(f"{where}: the call's status '{line['status']}' is none of "
                          f"{', '.join(STATUSES)}")
    if not isinstance(line["seed"], str):
        raise ReportError(f"{where}: the call's seed is not text")
    fuel = line["fuel"]
    if not isinstance(fuel, dict):
        raise ReportError(f"{where}: the call's fuel is not an object")
    budget = exact_integer(fuel.get("budget"), "fuel.budget", BUDGET_RANGE, where)
    exact_integer(fuel.get("remaining"), "fuel.remaining", I64_RANGE, where)
    exact_integer(line.get("runtime_signature"), "runtime_signature", U64_RANGE, where)
    call = {
        "where": where, "status": line["status"], "seed": line["seed"],
        "experiment": (optional_text(line, "module_sha256", where), budget,
                       optional_text(line, "hyperparameters", where),
                       optional_number(line.get("timeout_s"), "timeout_s", where),
                       optional_number(line.get("memory_limit"), "memory_limit", where, True)),
        "fuel_budget": budget,
        "fuel_consumed": optional_number(fuel.get("consumed"), "fuel.consumed", where, True),
        "wall_time_ms": optional_number(line.get("wall_time_ms"), "wall_time_ms", where),
    }
    if "file" in line:
        if not isinstance(line["file"], str):
            raise ReportError(f"{where} names no file")
        call["file"] = line["file"]
        call["formula_sha256"] = optional_text(line, "formula_sha256", where)
    elif "track" in line:
        call["track"] = line["track"]
    return call


def checked_summary(summary, where):
    summary = dict(summary)
    summary["fuel_budget"] = exact_integer(summary.get("fuel_budget"), "summary.fuel_budget",
                                           BUDGET_RANGE, where)
    return summary


def whole(value):
    return isinstance(value, int) and not isinstance(value, bool) and value >= 0


def shard_share(record, count, where, what):
    """The calls of `count` that the shard a summary or sweep header names runs, all of them
    when it names none."""
    shard = record.get("shard")
    if shard is None:
        return count
    match = re.fullmatch(r"([0-9]+)/([0-9]+)", shard) if isinstance(shard, str) else None
    if not match or int(match[1]) >= int(match[2]):
        raise ReportError(f"{where}: the {what}'s shard {json.dumps(shard)} is not I/N with I "
                          "below N")
    return len(range(int(match[1]), count, int(match[2])))


def batch_call_count(summary, where):
    """How many calls the batch of this summary ran: its seeds, times its files, or a shard's
    share of them; None when the summary does not say."""
    if not whole(summary.get("seeds")):
        return None
    files = summary.get("files")
    count = summary["seeds"] * (len(files) if isinstance(files, list) else 1)
    return shard_share(summary, count, where, "summary")


def sweep_call_count(header, where):
    """The calls of a sweep's grid: its seeds for every size and ratio, or a shard's share of
    the seeds of each. The shards of a sweep read together are the whole sweep's calls."""
    variables, ratios = header.get("variables"), header.get("ratios")
    if whole(header.get("seeds")) and isinstance(variables, list) and isinstance(ratios, list):
        share = shard_share(header, header["seeds"], where, "sweep header")
        return share * len(variables) * len(ratios)
    return None


def count_text(calls, expected):
    return f"{calls} of {expected} calls" if expected is not None else counted(calls, "call")


def closed_batch_flag(name, segment):
    """Names the batch's calls by the summary's track, where they name none (as batch lines
    did before they named it), and flags a batch that was interrupted or lacks calls."""
    number, where, summary = segment["summary"]
    for call in segment["calls"]:
        if "file" not in call and "track" not in call:
            call["track"] = summary.get("track")
    calls = len(segment["calls"])
    expected = batch_call_count(summary, where)
    if summary.get("partial") is True:
        signal = summary.get("interrupted_by")
        how = f"interrupted by {signal}" if isinstance(signal, str) else "interrupted"
        return f"{name} line {number}: partial: {how}, {count_text(calls, expected)}"
    if expected is not None and calls < expected:
        return f"{name} line {number}: partial: {calls} of {expected} calls of its batch"
    return None


def segment_flag(path, segment):
    """What is flagged about one batch or sweep of an input."""
    name = os.path.basename(path)
    calls = len(segment["calls"])
    if segment["sweep"] is not None:
        expected = sweep_call_count(segment["sweep"], segment["sweep_where"])
        if expected is not None and calls < expected:
            return f"{name}: partial: {calls} of {expected} calls of the sweep's grid"
        return None
    if segment["summary"] is not None:
        return closed_batch_flag(name, segment)
    if any("file" not in call and "track" not in call for call in segment["calls"]):
        raise ReportError(f"'{path}' ends with calls of a batch but no summary line naming "
                          "their track")
    return (f"{name}: partial: {counted(calls, 'call')} with no summary line of their batch "
            "after them")


def new_segment(sweep=None, where=None):
    return {"sweep": sweep, "sweep_where": where, "summary": None, "calls": []}


def read_input(path):
    """The calls of one input and what is flagged about it. An input is batches, each its
    calls and then its summary line, or sweeps, each a header and then its calls and track
    summaries."""
    lines, flags = parsed_lines(path)
    segments, segment = [], new_segment()
    for number, where, line in lines:
        kind = record_kind(line, where)
        if kind == "sweep":
            segments.append(segment)
            header = line["sweep"]
            exact_integer(header.get("fuel_budget"), "sweep.fuel_budget", BUDGET_RANGE, where)
            segment = new_segment(header, where)
        elif kind == "summary":
            summary = checked_summary(line["summary"], where)
            if segment["sweep"] is None:
                segment["summary"] = (number, where, summary)
                segments.append(segment)
                segment = new_segment()
        else:
            segment["calls"].append(call_of(line, where))
    segments.append(segment)
    calls, runs = [], set()
    for segment in segments:
        if segment["calls"] or segment["sweep"] is not None or segment["summary"] is not None:
            flags.append(segment_flag(path, segment))
            calls += segment["calls"]
            runs.add("sweep" if segment["sweep"] is not None else "batch")
    shards = [segment["sweep"] for segment in segments
              if segment["sweep"] is not None and segment["sweep"].get("shard") is not None]
    return {"name": os.path.basename(path), "calls": calls, "runs": runs,
            "flags": [flag for flag in flags if flag], "sweep_shards": shards}


def flag_missing_shards(readings):
    """Flags the shards of a sweep whose other shards are not among the inputs: read together,
    a sweep's shards are its calls, and any one of them alone is a part of it."""
    sweeps = {}
    for reading in readings:
        for header in reading["sweep_shards"]:
            index, count = (int(part) for part in header["shard"].split("/"))
            whole = json.dumps({key: value for key, value in header.items() if key != "shard"},
                               sort_keys=True)
            shards = sweeps.setdefault((whole, count), {})
            shards.setdefault(index, reading)
    for (_, count), shards in sweeps.items():
        missing = [f"{index}/{count}" for index in range(count) if index not in shards]
        for index, reading in sorted(shards.items()):
            if missing:
                reading["flags"].append(
                    f"{reading['name']}: partial: shard {index}/{count} of a sweep whose shards "
                    f"{', '.join(missing)} are not among the inputs")


# Experiments.

def input_labels(inputs, options):
    """Each input's label: its file name without the last suffix, or the NAME of a --label
    NAME=INPUT that names it."""
    labels = [pathlib.Path(path).stem or path for path in inputs]
    named = set()
    for option in options:
        name, equals, path = option.partition("=")
        if not equals or not name or not path:
            raise ReportError(f"--label '{option}' is not NAME=INPUT")
        matches = [index for index, given in enumerate(inputs)
                   if given == path or os.path.realpath(given) == os.path.realpath(path)]
        if not matches:
            raise ReportError(f"--label {option}: '{path}' is none of the inputs")
        for index in matches:
            if index in named:
                raise ReportError(f"--label {option}: '{path}' is labelled twice")
            labels[index] = name
            named.add(index)
    return labels


def differing(identities):
    """The IDENTITY_FIELDS in which these experiments differ."""
    return [name for index, name in enumerate(IDENTITY_FIELDS)
            if len({identity[index] for identity in identities}) > 1]


def budget_shown(budget):
    if budget is None:
        return "unknown"
    return "no limit" if budget == NO_FUEL_LIMIT else str(budget)


def identity_texts(identity):
    module, budget, hyperparameters, timeout, memory = identity
    return {"build": module[:SHORT_DIGEST] if module else "unknown",
            "fuel budget": budget_shown(budget),
            "hyperparameters": "none" if hyperparameters is None else hyperparameters,
            "timeout_s": "none" if timeout is None else str(timeout),
            "memory_limit": "default" if memory is None else str(memory)}


def identity_text(identity):
    return ", ".join(f"{name} {text}" for name, text in identity_texts(identity).items())


def new_experiment(identity):
    return {"identity": identity, "labels": [], "inputs": [], "tracks": {}, "files": {},
            "repeated": 0}


def experiments_of(readings, labels):
    """The experiments of the inputs' calls, in the order they first appear, each with its
    label and its calls by key; an input that mixes experiments is flagged."""
    experiments = {}
    for reading, label in zip(readings, labels):
        identities = list(dict.fromkeys(call["experiment"] for call in reading["calls"]))
        names = ([label] if len(identities) == 1 else
                 [f"{label}/{number}" for number in range(1, len(identities) + 1)])
        for identity, name in zip(identities, names):
            experiment = experiments.setdefault(identity, new_experiment(identity))
            for values, value in ((experiment["labels"], name),
                                  (experiment["inputs"], reading["name"])):
                if value not in values:
                    values.append(value)
        if len(identities) > 1:
            reading["flags"].append(
                f"{reading['name']}: mixed: calls of {len(identities)} experiments "
                f"({', '.join(names)}), which differ in {', '.join(differing(identities))}")
        for call in reading["calls"]:
            add_call(experiments[call["experiment"]], call)
    check_labels(experiments.values())
    for experiment in experiments.values():
        experiment["label"] = "+".join(experiment["labels"])
    return list(experiments.values())


def check_labels(experiments):
    holders = {}
    for experiment in experiments:
        for label in experiment["labels"]:
            holders.setdefault(label, []).append(experiment["identity"])
    for label, identities in holders.items():
        if len(identities) > 1:
            raise ReportError(f"the label '{label}' names {len(identities)} experiments, which "
                              f"differ in {', '.join(differing(identities))}: give their inputs "
                              "labels of their own with --label NAME=INPUT")


def parse_track(text):
    fields = {}
    for part in text.split(","):
        key, _, value = part.partition("=")
        if not (value.isascii() and value.isdigit()):
            raise ValueError(text)
        fields[key] = int(value)
    if set(fields) != {"num_variables", "clause_ratio"}:
        raise ValueError(text)
    return fields["num_variables"], fields["clause_ratio"]


def add_call(experiment, call):
    """A call under its track, or its file and formula, and its seed; a call already there
    counts once. A file's digests must agree within an experiment (a file read once, then
    changed, is two formulas)."""
    if "file" in call:
        seeds = experiment["files"].setdefault(call["file"], {})
        digests = {other["formula_sha256"] for other in seeds.values()} - {None}
        digest = call["formula_sha256"]
        if digest is not None and digests and digest not in digests:
            raise ReportError(f"{call['where']}: '{call['file']}' has another formula_sha256 "
                              "than in the calls before")
        key = (digest, call["seed"])
    else:
        try:
            track = parse_track(call["track"])
        except (AttributeError, ValueError) as error:
            raise ReportError(f"{call['where']} names no track of the form "
                              "num_variables=N,clause_ratio=R") from error
        seeds = experiment["tracks"].setdefault(track, {})
        key = call["seed"]
    if key in seeds:
        experiment["repeated"] += 1
    else:
        seeds[key] = call


def calls_of(experiment):
    return [call for units in (experiment["tracks"], experiment["files"])
            for seeds in units.values() for call in seeds.values()]


# Figures.

def nearest_rank(values, percent):
    values = sorted(values)
    return values[max(1, math.ceil(percent * len(values) / 100)) - 1] if values else None


def wilson_interval(successes, trials):
    z2 = WILSON_Z * WILSON_Z
    centre = (successes + z2 / 2) / (trials + z2)
    half = (WILSON_Z / (trials + z2)) * math.sqrt(successes * (trials - successes) / trials + z2 / 4)
    return max(0.0, centre - half), min(1.0, centre + half)


def call_counts(calls):
    """The calls' count per status, solve rate with its Wilson interval, and the percentiles
    of fuel and wall time over the calls that returned."""
    statuses = {status: 0 for status in STATUSES}
    for call in calls:
        statuses[call["status"]] += 1
    fuel = [call["fuel_consumed"] for call in calls if call["fuel_consumed"] is not None]
    wall = [call["wall_time_ms"] for call in calls if call["wall_time_ms"] is not None]
    low, high = wilson_interval(statuses["solved"], len(calls))
    return {
        "calls": len(calls), "solved": statuses["solved"], "not_solved": statuses["not_solved"],
        "timed_out": statuses["timed_out"], "out_of_fuel": statuses["out_of_fuel"],
        "out_of_memory": statuses["out_of_memory"], "errors": statuses["error"],
        "solve_rate": statuses["solved"] / len(calls), "wilson_low": low, "wilson_high": high,
        "fuel_p50": nearest_rank(fuel, 50), "fuel_p90": nearest_rank(fuel, 90),
        "fuel_max": max(fuel) if fuel else None,
        "wall_ms_p50": nearest_rank(wall, 50), "wall_ms_p90": nearest_rank(wall, 90),
    }


def budget_text(calls):
    """The fuel budget of the calls, and the search's own, for a figure's note."""
    budgets = {call["fuel_budget"] for call in calls} - {None}
    if not budgets or budgets == {NO_FUEL_LIMIT}:
        fuel = "no fuel limit"
    else:
        fuel = "fuel budget " + ", ".join(str(budget) for budget in sorted(budgets))
    return f"{fuel}; search budget {FLIPS_PER_VARIABLE} flips per variable, no restarts"


def exhausted_fuel(calls):
    """The fuel of the calls that returned unsolved, which ran their whole search: 35 flips
    per variable."""
    return [call["fuel_consumed"] for call in calls
            if call["status"] == "not_solved" and call["fuel_consumed"] is not None]


def track_figures(num_variables, ratio, calls):
    calls = list(calls)
    return {**call_counts(calls), "num_variables": num_variables, "clause_ratio": ratio,
            "fuel_exhausted_p50": nearest_rank(exhausted_fuel(calls), 50),
            "budget": budget_text(calls)}


def figures_of(tracks):
    return [track_figures(n, ratio, tracks[(n, ratio)].values())
            for n, ratio in sorted(tracks)]


def by_size(rows):
    sizes = {}
    for row in rows:
        sizes.setdefault(row["num_variables"], []).append(row)
    return sizes


def size_label(num_variables):
    exponent = math.log10(num_variables)
    if exponent == int(exponent):
        return f"n = $10^{{{int(exponent)}}}$"
    return f"n = {num_variables}"


def column_of(rows, key):
    """The values of one figure, None (no call returned) as a gap in the line."""
    return [math.nan if row[key] is None else row[key] for row in rows]


def ratios_of(rows):
    return [row["clause_ratio"] / 1000 for row in rows]


def sample_text(rows):
    """How many calls each point stands on, and the budgets, for a figure's note."""
    counts = sorted({row["calls"] for row in rows})
    each = (f"{counts[0]} calls per track" if len(counts) == 1
            else f"{counts[0]}–{counts[-1]} calls per track")
    budgets = sorted({row["budget"] for row in rows})
    return f"{each}, {sum(row['calls'] for row in rows)} in all; " + " | ".join(budgets)


def whole_decades(axes, which):
    """A log axis that spans whole decades, with a labelled tick at every one and unlabelled
    ticks at 2..9 times each between: a range within one decade would otherwise show one
    labelled tick or none, and a range of many decades would skip some."""
    low, high = getattr(axes, f"get_{which}lim")()
    first, last = math.floor(math.log10(low)), math.ceil(math.log10(high))
    getattr(axes, f"set_{which}lim")(10.0 ** first, 10.0 ** max(last, first + 1))
    axis = getattr(axes, f"{which}axis")
    axis.set_major_locator(matplotlib.ticker.LogLocator(base=10, numticks=DECADES_TICKED))
    axis.set_minor_locator(matplotlib.ticker.LogLocator(base=10, subs=range(2, 10),
                                                        numticks=DECADES_TICKED))
    axis.set_minor_formatter(matplotlib.ticker.NullFormatter())


def note(figure, text):
    figure.text(0.01, 0.005, text, fontsize=7.5, color="dimgrey", va="bottom", wrap=True)


def dodged(x, index, count, span):
    """The x values shifted a little per series, so that error bars of neighbouring series
    stand side by side instead of on top of each other."""
    offset = (index - (count - 1) / 2) * span / max(count, 1)
    return [value + offset for value in x]


def ratio_step(rows):
    ratios = sorted({row["clause_ratio"] / 1000 for row in rows})
    steps = [b - a for a, b in zip(ratios, ratios[1:])]
    return min(steps) if steps else 0.1


def rate_errors(rows):
    """The Wilson interval's reach below and above each solve rate, clamped: rounding may put an
    end of the interval a hair past the rate itself."""
    return [[max(0.0, row["solve_rate"] - row["wilson_low"]) for row in rows],
            [max(0.0, row["wilson_high"] - row["solve_rate"]) for row in rows]]


def solve_rate_figure(rows):
    figure, axes = plt.subplots(figsize=(8, 5.4))
    sizes = by_size(rows)
    for index, (n, size_rows) in enumerate(sizes.items()):
        x = dodged(ratios_of(size_rows), index, len(sizes), 0.3 * ratio_step(rows))
        axes.errorbar(x, [row["solve_rate"] for row in size_rows], yerr=rate_errors(size_rows),
                      marker="o", markersize=4, capsize=3, linewidth=1.2, elinewidth=0.9,
                      label=size_label(n))
    axes.axvline(PHASE_TRANSITION, color="grey", linestyle=":", label="ratio 4.26")
    axes.set(xlabel="clause ratio m/n", ylabel="solve rate", ylim=(-0.02, 1.02),
             title="Solve rate of random 3-SAT (error bars: Wilson 95% interval)")
    axes.text(0.99, 0.97, f"the search stops after {FLIPS_PER_VARIABLE}·n flips (no restarts):\n"
              "a formula it has not solved by then counts as not solved",
              transform=axes.transAxes, ha="right", va="top", fontsize=8, color="dimgrey")
    axes.grid(alpha=0.3)
    axes.legend(loc="lower left")
    figure.subplots_adjust(bottom=0.16)
    note(figure, sample_text(rows))
    return figure


def percentile_figure(rows, p50_key, p90_key, ylabel, title, cap_key=None):
    """Median and p90 per size; with `cap_key`, also the median fuel of the calls that ran
    their whole search, the level at which the flip budget caps the percentiles."""
    figure, axes = plt.subplots(figsize=(8, 5.4))
    for n, size_rows in by_size(rows).items():
        x = ratios_of(size_rows)
        (line,) = axes.plot(x, column_of(size_rows, p50_key), marker="o",
                            label=f"{size_label(n)}, median")
        axes.plot(x, column_of(size_rows, p90_key), marker="^", linestyle="--",
                  color=line.get_color(), label=f"{size_label(n)}, p90")
        if cap_key and any(row[cap_key] is not None for row in size_rows):
            axes.plot(x, column_of(size_rows, cap_key), marker="_", markersize=14,
                      linestyle=":", color=line.get_color(),
                      label=f"{size_label(n)}, {FLIPS_PER_VARIABLE}·n flips used up "
                            "(median of the unsolved)")
    axes.set(xlabel="clause ratio m/n", ylabel=ylabel, yscale="log", title=title)
    whole_decades(axes, "y")
    axes.grid(alpha=0.3, which="both")
    axes.legend(fontsize=8)
    figure.subplots_adjust(bottom=0.16)
    note(figure, sample_text(rows) + ("; " + FUEL_MEANING if cap_key else ""))
    return figure


def family_of(path):
    """A file's family: its name without directory, compression and .cnf suffixes and a
    trailing number (uf20-01.cnf.xz and uf20-02.cnf are both uf20)."""
    name = os.path.basename(path)
    name = re.sub(r"(\.(gz|xz|bz2|zst))$", "", name)
    name = re.sub(r"\.(cnf|dimacs)$", "", name)
    return re.sub(r"[-_.]?\d+$", "", name) or name


def file_figures(path, calls):
    calls = list(calls)
    digests = {call["formula_sha256"] for call in calls} - {None}
    return {
        **call_counts(calls), "file": path, "family": family_of(path),
        "formula_sha256": digests.pop() if digests else None, "runs": len(calls),
        "solved_fuel": sorted(call["fuel_consumed"] for call in calls
                              if call["status"] == "solved" and call["fuel_consumed"] is not None),
        "exhausted_fuel": exhausted_fuel(calls), "budget": budget_text(calls),
    }


def natural_key(name):
    """A file name's sort key: its runs of digits by their value, so that gen-2 comes before
    gen-10; the name itself breaks the tie between gen-2 and gen-02."""
    parts = re.split(r"([0-9]+)", name)
    return [int(part) if index % 2 else part for index, part in enumerate(parts)], name


def file_rows_of(files):
    return [file_figures(path, files[path].values()) for path in sorted(files, key=natural_key)]


def run_length_curves(file_rows):
    """One curve per file, or per family when there are more files than MAX_FILE_CURVES: its
    label, its runs, the sorted fuel of its solved runs and the fuel of its runs that used up
    the flip budget."""
    if len(file_rows) <= MAX_FILE_CURVES:
        groups = {row["file"]: [row] for row in file_rows}
    else:
        groups = {}
        for row in file_rows:
            groups.setdefault(row["family"], []).append(row)
    curves = []
    for label, rows in groups.items():
        if len(rows) > 1:
            label = f"{label} ({len(rows)} files)"
        curves.append({
            "label": label, "runs": sum(row["runs"] for row in rows),
            "solved_fuel": sorted(value for row in rows for value in row["solved_fuel"]),
            "exhausted_fuel": [value for row in rows for value in row["exhausted_fuel"]],
        })
    return curves


def run_length_figure(file_rows):
    curves = run_length_curves(file_rows)
    figure, axes = plt.subplots(figsize=(8, 5.4))
    for curve in curves:
        fuel = curve["solved_fuel"]
        if fuel:
            fraction = [(i + 1) / curve["runs"] for i in range(len(fuel))]
            (line,) = axes.step([fuel[0]] + fuel, [0.0] + fraction, where="post",
                                label=f"{curve['label']}: {len(fuel)} of {curve['runs']}")
        else:
            (line,) = axes.plot([], [], label=f"{curve['label']}: 0 of {curve['runs']}")
        if curve["exhausted_fuel"]:
            axes.axvline(nearest_rank(curve["exhausted_fuel"], 50), color=line.get_color(),
                         linestyle=":", linewidth=1)
    axes.set(xscale="log", ylim=(-0.02, 1.02),
             xlabel="fuel consumed (metered cost units, log scale)",
             ylabel="fraction of runs solved within that fuel",
             title="Run-length distribution (dotted: median fuel of the runs that used up "
                   f"{FLIPS_PER_VARIABLE}·n flips)")
    whole_decades(axes, "x")
    axes.title.set_fontsize(10)
    axes.grid(alpha=0.3, which="both")
    axes.legend(fontsize=8, loc="upper left")
    figure.subplots_adjust(bottom=0.17)
    runs = sorted({row["runs"] for row in file_rows})
    each = f"{runs[0]} runs per file" if len(runs) == 1 else f"{runs[0]}–{runs[-1]} runs per file"
    budgets = " | ".join(sorted({row["budget"] for row in file_rows}))
    note(figure, f"{len(file_rows)} files, {each}; {budgets}; {FUEL_MEANING}")
    return figure, curves


# Experiments side by side.

def comparison_rows(experiments):
    """A row per experiment and track or file: the experiment's label and identity, and the
    figures of the unit's calls. Tracks come first by size and ratio, then files by name."""
    rows = []
    for experiment in experiments:
        for (n, ratio) in sorted(experiment["tracks"]):
            rows.append({**track_figures(n, ratio, experiment["tracks"][(n, ratio)].values()),
                         "experiment": experiment,
                         "unit": f"num_variables={n},clause_ratio={ratio}",
                         "unit_key": ("track", n, ratio), "short": f"n={n} r={ratio / 1000:g}"})
        for path in sorted(experiment["files"], key=natural_key):
            row = file_figures(path, experiment["files"][path].values())
            rows.append({**row, "experiment": experiment, "unit": path,
                         "unit_key": ("file", path, row["formula_sha256"]),
                         "short": os.path.basename(path)})
    return rows


def unit_order(row):
    """Tracks by size and ratio, then files by name (in natural order) and digest (None, an
    unread file, first)."""
    kind, *key = row["unit_key"]
    if kind == "file":
        path, digest = key
        return True, natural_key(path), digest or ""
    return False, key


def unit_word(rows):
    kinds = {row["unit_key"][0] for row in rows}
    return "track or file" if len(kinds) > 1 else kinds.pop()


def experiments_note(experiments):
    """Each experiment's calls and budget, for a figure's note."""
    return " | ".join(f"{experiment['label']}: {counted(len(calls_of(experiment)), 'call')}, "
                      f"fuel budget {budget_shown(experiment['identity'][1])}"
                      for experiment in experiments) + f"; {FUEL_MEANING}"


def solve_rate_by_experiment_figure(experiments, rows):
    units = list(dict.fromkeys(row["unit_key"] for row in sorted(rows, key=unit_order)))
    short = {row["unit_key"]: row["short"] for row in rows}
    position = {unit: index for index, unit in enumerate(units)}
    figure, axes = plt.subplots(figsize=(min(16, max(8, 3 + 0.45 * len(units))), 5.4))
    for index, experiment in enumerate(experiments):
        mine = [row for row in rows if row["experiment"] is experiment]
        x = dodged([position[row["unit_key"]] for row in mine], index, len(experiments), 0.6)
        axes.errorbar(x, [row["solve_rate"] for row in mine], yerr=rate_errors(mine), marker="o",
                      markersize=4, capsize=3, linestyle="none", elinewidth=0.9,
                      label=experiment["label"])
    if len(units) <= MAX_LABELLED_UNITS:
        axes.set_xticks(range(len(units)), [short[unit] for unit in units], rotation=45,
                        ha="right", fontsize=8)
    else:
        axes.set_xticks([])
        axes.set_xlabel(f"{len(units)} in the order of the table below")
    word = unit_word(rows)
    axes.set(ylabel="solve rate", ylim=(-0.02, 1.02), xlim=(-0.7, len(units) - 0.3),
             title=f"Solve rate per {word} by experiment (error bars: Wilson 95% interval)")
    axes.title.set_fontsize(10)
    axes.grid(alpha=0.3, axis="y")
    axes.legend(fontsize=8, loc="lower left")
    figure.subplots_adjust(bottom=0.3)
    note(figure, experiments_note(experiments))
    return figure


def cactus_panel(axes, experiments, value, xlabel):
    """Per experiment, how many of its calls were solved within each value of a measure. The
    same calls solve with the same fuel under any budget that lets them, so lines may lie on
    one another: each is drawn thinner and in another dash than the one before."""
    positive = True
    for index, experiment in enumerate(experiments):
        calls = calls_of(experiment)
        values = sorted(call[value] for call in calls
                        if call["status"] == "solved" and call[value] is not None)
        label = f"{experiment['label']}: {len(values)} of {len(calls)} calls solved"
        if values:
            axes.step([values[0]] + values, range(len(values) + 1), where="post", label=label,
                      linestyle=CACTUS_DASHES[index % len(CACTUS_DASHES)],
                      linewidth=1 + 2 * 0.6 ** index)
            positive = positive and values[0] > 0
        else:
            axes.plot([], [], label=label)
    if positive:
        axes.set_xscale("log")
        whole_decades(axes, "x")
    axes.set(xlabel=xlabel, ylabel="calls solved within that much")
    axes.grid(alpha=0.3, which="both")
    axes.legend(fontsize=8, loc="upper left")


def cactus_figure(experiments):
    figure, (fuel_axes, wall_axes) = plt.subplots(1, 2, figsize=(12, 5.4))
    cactus_panel(fuel_axes, experiments, "fuel_consumed", "fuel consumed (metered cost units)")
    cactus_panel(wall_axes, experiments, "wall_time_ms", "wall time (ms)")
    figure.suptitle("Cactus plot: calls solved against fuel consumed and against wall time",
                    fontsize=11)
    figure.subplots_adjust(bottom=0.17)
    note(figure, experiments_note(experiments))
    return figure


def fuel_scatter_figure(experiments, rows):
    """Each experiment's median fuel per track or file against the first experiment's."""
    first = experiments[0]
    base = {row["unit_key"]: row["fuel_p50"] for row in rows
            if row["experiment"] is first and row["fuel_p50"] is not None}
    word = unit_word(rows)
    figure, axes = plt.subplots(figsize=(7, 6.4))
    drawn = []
    for experiment in experiments[1:]:
        pairs = [(base[row["unit_key"]], row["fuel_p50"]) for row in rows
                 if row["experiment"] is experiment and row["unit_key"] in base
                 and row["fuel_p50"] is not None]
        axes.plot([x for x, _ in pairs], [y for _, y in pairs], marker="o", linestyle="none",
                  label=f"{experiment['label']}: {counted(len(pairs), word)}")
        drawn += [value for pair in pairs for value in pair]
    if drawn:
        # The same range across and up, a little wider than the points, so that the diagonal
        # of equal fuel halves the square.
        logarithmic = min(drawn) > 0
        ends = ([min(drawn) / 1.25, max(drawn) * 1.25] if logarithmic else
                [min(drawn) - 1, max(drawn) + 1])
        axes.set(xlim=ends, ylim=ends)
        if logarithmic:
            axes.set(xscale="log", yscale="log")
            whole_decades(axes, "x")
            whole_decades(axes, "y")
        axes.plot(axes.get_xlim(), axes.get_ylim(), color="grey", linestyle=":",
                  label="equal fuel")
    else:
        axes.text(0.5, 0.5, f"no {word} has a median fuel in two experiments", ha="center",
                  transform=axes.transAxes)
    axes.set(xlabel=f"median fuel per {word}, {first['label']}",
             ylabel=f"median fuel per {word}, the other experiment",
             title=f"Median fuel per {word} against {first['label']}")
    axes.grid(alpha=0.3, which="both")
    axes.legend(fontsize=8, loc="best")
    figure.subplots_adjust(bottom=0.17)
    note(figure, "over the calls that returned; " + experiments_note(experiments))
    return figure


def rendered(figure):
    """The figure as PNG, SVG and PDF."""
    images = {}
    for kind, metadata in FIGURE_FORMS.items():
        buffer = io.BytesIO()
        figure.savefig(buffer, format=kind, dpi=100, metadata=metadata)
        images[kind] = buffer.getvalue()
    plt.close(figure)
    return images


# Tables.

def number_text(value, digits=0):
    if value is None:
        return "none"
    return f"{value:.{digits}f}"


TABLE_COLUMNS = [
    ("n", lambda row: str(row["num_variables"])),
    ("ratio", lambda row: f"{row['clause_ratio'] / 1000:.3f}"),
    ("calls", lambda row: str(row["calls"])),
    ("solved", lambda row: str(row["solved"])),
    ("solve rate", lambda row: f"{row['solve_rate']:.3f}"),
    ("Wilson 95%", lambda row: f"{row['wilson_low']:.3f}–{row['wilson_high']:.3f}"),
    ("fuel p50", lambda row: number_text(row["fuel_p50"])),
    ("fuel p90", lambda row: number_text(row["fuel_p90"])),
    ("wall p50 (ms)", lambda row: number_text(row["wall_ms_p50"], 2)),
    ("wall p90 (ms)", lambda row: number_text(row["wall_ms_p90"], 2)),
]

FILE_COLUMNS = [
    ("file", lambda row: row["file"]),
    ("formula sha256", lambda row: (row["formula_sha256"] or "unread")[:16]),
    ("runs", lambda row: str(row["runs"])),
    ("solved", lambda row: str(row["solved"])),
    ("solve rate", lambda row: f"{row['solve_rate']:.3f}"),
    ("out of fuel", lambda row: str(row["out_of_fuel"])),
    ("errors", lambda row: str(row["errors"])),
    ("fuel p50", lambda row: number_text(row["fuel_p50"])),
    ("fuel p90", lambda row: number_text(row["fuel_p90"])),
    ("fuel max", lambda row: number_text(row["fuel_max"])),
    ("wall p50 (ms)", lambda row: number_text(row["wall_ms_p50"], 2)),
]


def identity_column(index):
    return lambda row: identity_texts(row["experiment"]["identity"])[IDENTITY_FIELDS[index]]


COMPARISON_COLUMNS = [
    ("experiment", lambda row: row["experiment"]["label"]),
    *((name, identity_column(index)) for index, name in enumerate(IDENTITY_FIELDS)),
    ("track or file", lambda row: row["unit"]),
    *((name, lambda row, key=key: str(row[key])) for name, key in (
        ("calls", "calls"), ("solved", "solved"))),
    ("solve rate", lambda row: f"{row['solve_rate']:.3f}"),
    ("Wilson low", lambda row: f"{row['wilson_low']:.3f}"),
    ("Wilson high", lambda row: f"{row['wilson_high']:.3f}"),
    *((name, lambda row, key=key: str(row[key])) for name, key in (
        ("not solved", "not_solved"), ("timed out", "timed_out"), ("out of fuel", "out_of_fuel"),
        ("out of memory", "out_of_memory"), ("errors", "errors"))),
    ("fuel p50", lambda row: number_text(row["fuel_p50"])),
    ("fuel p90", lambda row: number_text(row["fuel_p90"])),
    ("wall p50 (ms)", lambda row: number_text(row["wall_ms_p50"], 2)),
]

EXPERIMENT_COLUMNS = [
    ("experiment", lambda experiment: experiment["label"]),
    ("build (module sha256)", lambda experiment: experiment["identity"][0] or "unknown"),
    *((name, lambda experiment, name=name: identity_texts(experiment["identity"])[name])
      for name in IDENTITY_FIELDS[1:]),
    ("inputs", lambda experiment: ", ".join(experiment["inputs"])),
    ("calls", lambda experiment: str(len(calls_of(experiment)))),
    ("solved", lambda experiment: str(sum(call["status"] == "solved"
                                          for call in calls_of(experiment)))),
    ("repeated calls counted once", lambda experiment: str(experiment["repeated"])),
]


def csv_value(value):
    """Integers exactly; no figure is rounded but the derived rates."""
    return "" if value is None else str(value)


CSV_COLUMNS = [
    ("experiment", lambda row: row["experiment"]["label"]),
    # The whole digest: a row names its build exactly, whatever the page shortens.
    ("module_sha256", lambda row: row["experiment"]["identity"][0] or ""),
    ("fuel_budget", lambda row: csv_value(row["experiment"]["identity"][1])),
    ("hyperparameters", lambda row: csv_value(row["experiment"]["identity"][2])),
    ("timeout_s", lambda row: csv_value(row["experiment"]["identity"][3])),
    ("memory_limit", lambda row: csv_value(row["experiment"]["identity"][4])),
    ("track_or_file", lambda row: row["unit"]),
    *((key, lambda row, key=key: str(row[key])) for key in ("calls", "solved")),
    *((key, lambda row, key=key: f"{row[key]:.6f}")
      for key in ("solve_rate", "wilson_low", "wilson_high")),
    *((key, lambda row, key=key: str(row[key])) for key in (
        "not_solved", "timed_out", "out_of_fuel", "out_of_memory", "errors")),
    *((key, lambda row, key=key: csv_value(row[key])) for key in (
        "fuel_p50", "fuel_p90", "wall_ms_p50")),
]


def csv_text(rows):
    buffer = io.StringIO()
    writer = csv.writer(buffer, lineterminator="\n")
    writer.writerow(name for name, _ in CSV_COLUMNS)
    writer.writerows([show(row) for _, show in CSV_COLUMNS] for row in rows)
    return buffer.getvalue()


def markdown_table(rows, columns):
    lines = ["| " + " | ".join(name for name, _ in columns) + " |",
             "|" + "---:|" * len(columns)]
    lines += ["| " + " | ".join(show(row) for _, show in columns) + " |" for row in rows]
    return "\n".join(lines) + "\n"


def html_table(rows, columns, table_id):
    head = "".join(f"<th>{html.escape(name)}</th>" for name, _ in columns)
    body = "".join("<tr>" + "".join(f"<td>{html.escape(show(row))}</td>"
                                    for _, show in columns) + "</tr>\n" for row in rows)
    return (f'<table id="{table_id}">\n<thead><tr>{head}</tr></thead>\n<tbody>\n{body}</tbody>\n'
            "</table>")


# The page.

# Marks the page once every image has decoded, for a browser check to read back.
LOAD_CHECK = """<script>
window.addEventListener("load", () => {
  const images = Array.from(document.images);
  const loaded = images.filter((image) => image.complete && image.naturalWidth > 0).length;
  document.body.dataset.imagesLoaded = loaded + "/" + images.length;
});
</script>"""

STYLE = """<style>
body { font-family: sans-serif; margin: 2em; max-width: 70em; }
img { max-width: 100%; display: block; margin: 1em 0; }
table { border-collapse: collapse; font-size: 0.9em; }
th, td { border: 1px solid #ccc; padding: 0.2em 0.5em; text-align: right; }
#flags { color: #a00; }
</style>"""


def curve_list(curves):
    """The run-length curves as a list the page carries beside the image."""
    items = "".join(f"<li>{html.escape(curve['label'])}: {len(curve['solved_fuel'])} of "
                    f"{curve['runs']} runs solved</li>\n" for curve in curves)
    return f'<ul id="run-length-curves">\n{items}</ul>\n'


def image_sections(images):
    return "".join(
        f"<h2>{html.escape(image['title'])}</h2>\n<p>{html.escape(image['caption'])}</p>\n"
        f'<img id="{image["name"]}" alt="{html.escape(image["title"])}" '
        f'src="data:image/png;base64,{base64.b64encode(image["png"]).decode("ascii")}">\n'
        f'{image.get("html", "")}'
        for image in images)


def flag_list(flags):
    if not flags:
        return ""
    items = "".join(f"<li>{html.escape(flag)}</li>\n" for flag in flags)
    return f'<p>Flagged inputs:</p>\n<ul id="flags">\n{items}</ul>\n'


def units_text(tracks, files):
    return ", ".join(part for part in (counted(tracks, "track") if tracks else "",
                                       counted(files, "file") if files else "") if part)


def html_page(title, summary, flags, images, tables):
    return f"""<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>{title}</title>
{STYLE}
</head>
<body>
<h1>{title}</h1>
<p>{summary} A call is solved when the host's check accepts its last report. Error bars are
Wilson 95% intervals; percentiles are by nearest rank. {html.escape(FUEL_MEANING)}; the search
stops after {FLIPS_PER_VARIABLE} flips per variable and never restarts.</p>
<p id="reports-note">{html.escape(REPORTS_NOTE)}</p>
{flag_list(flags)}{image_sections(images)}{tables}{LOAD_CHECK}
</body>
</html>
"""


def track_images(rows):
    return [
        {"name": "solve-rate", "title": "Solve rate against clause ratio",
         "caption": "The share of calls per track whose answer the host accepted.",
         **rendered(solve_rate_figure(rows))},
        {"name": "fuel", "title": "Fuel per call",
         "caption": "Over the calls that returned; dotted, the fuel of the calls that used up "
                    "the search's budget of 35 flips per variable without solving, where it caps "
                    "the percentiles.",
         **rendered(percentile_figure(rows, "fuel_p50", "fuel_p90",
                                      "fuel consumed (metered cost units)",
                                      "Fuel per call (median and p90)", "fuel_exhausted_p50"))},
        {"name": "wall-time", "title": "Wall time per call",
         "caption": "The child process's whole call, as the host timed it.",
         **rendered(percentile_figure(rows, "wall_ms_p50", "wall_ms_p90", "wall time (ms)",
                                      "Wall time per call (median and p90)"))},
    ]


def file_images(file_rows):
    figure, curves = run_length_figure(file_rows)
    per = "file" if len(file_rows) <= MAX_FILE_CURVES else "family of files"
    return [{"name": "run-length", "title": "Run-length distribution",
             "caption": f"Per {per}: the fraction of its runs (one per seed) solved within a "
                        "given fuel, against that fuel on a log axis. A curve ends at its solve "
                        "rate: the runs not solved never reach it.",
             **rendered(figure), "html": curve_list(curves)}]


def comparison_images(experiments, rows):
    word = unit_word(rows)
    return [
        {"name": "solve-rate-by-experiment", "title": f"Solve rate per {word} by experiment",
         "caption": f"The share of calls per {word} whose answer the host accepted, a series "
                    "per experiment side by side.",
         **rendered(solve_rate_by_experiment_figure(experiments, rows))},
        {"name": "cactus", "title": "Cactus plot: calls solved against fuel and wall time",
         "caption": "Per experiment, how many of its calls were solved within a given fuel "
                    "(left) and within a given wall time (right); a line ends at the "
                    "experiment's solved calls.",
         **rendered(cactus_figure(experiments))},
        {"name": "fuel-scatter", "title": f"Median fuel per {word} against the first experiment",
         "caption": f"A point per {word} that two experiments share: its median fuel in the "
                    f"first experiment, {experiments[0]['label']}, across, and in another "
                    "experiment up; below the dotted line the other took less.",
         **rendered(fuel_scatter_figure(experiments, rows))},
    ]


def experiment_line(experiment):
    """An experiment on standard output: its label, identity and calls."""
    calls = calls_of(experiment)
    solved = sum(call["status"] == "solved" for call in calls)
    units = units_text(len(experiment["tracks"]), len(experiment["files"]))
    repeated = experiment["repeated"]
    return (f"experiment {experiment['label']}: {identity_text(experiment['identity'])}; {units}, "
            f"{counted(len(calls), 'call')}, {solved} solved" +
            (f", {repeated} repeated calls counted once" if repeated else ""))


class Report:
    """The images, tables and summary of one experiment, or of several side by side."""

    def __init__(self, experiments, readings):
        self.experiments = experiments
        self.inputs = ", ".join(html.escape(reading["name"]) for reading in readings)
        self.flags = [flag for reading in readings for flag in reading["flags"]]
        self.runs = set().union(*(reading["runs"] for reading in readings))
        self.rows = comparison_rows(experiments)
        units = {row["unit_key"] for row in self.rows}
        self.units = units_text(sum(key[0] == "track" for key in units),
                                sum(key[0] == "file" for key in units))
        if len(experiments) == 1:
            self.single(experiments[0])
        else:
            self.side_by_side()

    def single(self, experiment):
        rows = figures_of(experiment["tracks"])
        file_rows = file_rows_of(experiment["files"])
        self.images = (track_images(rows) if rows else []) + (
            file_images(file_rows) if file_rows else [])
        self.markdown = ((markdown_table(rows, TABLE_COLUMNS) if rows else "") +
                         ("\n" if rows and file_rows else "") +
                         (markdown_table(file_rows, FILE_COLUMNS) if file_rows else ""))
        self.tables = ""
        if rows:
            self.tables += ("<h2>Figures</h2>\n" + html_table(rows, TABLE_COLUMNS, "figures") +
                            "\n")
        if file_rows:
            self.tables += ("<h2>Files</h2>\n<p>Fuel percentiles over the runs that returned; "
                            "the digest is the SHA-256 of the file's decoded formula.</p>\n" +
                            html_table(file_rows, FILE_COLUMNS, "files") + "\n")
        repeated = experiment["repeated"]
        self.headline = self.units
        self.summary = (f"{html.escape(self.units)}, {len(calls_of(experiment))} calls, from "
                        f"{self.inputs}"
                        f"{f'; {repeated} repeated calls counted once' if repeated else ''}. "
                        f"Experiment {html.escape(experiment['label'])}: "
                        f"{html.escape(identity_text(experiment['identity']))}.")

    def side_by_side(self):
        experiments = self.experiments
        self.images = comparison_images(experiments, self.rows)
        self.markdown = markdown_table(self.rows, COMPARISON_COLUMNS)
        word = unit_word(self.rows)
        self.tables = (
            "<h2>Experiments</h2>\n" + html_table(experiments, EXPERIMENT_COLUMNS, "experiments") +
            f"\n<h2>Figures per experiment and {word}</h2>\n<p>Fuel percentiles over the calls "
            "that returned.</p>\n" + html_table(self.rows, COMPARISON_COLUMNS, "comparison") +
            "\n")
        calls = sum(len(calls_of(experiment)) for experiment in experiments)
        self.headline = f"{len(experiments)} experiments, {self.units}"
        self.summary = (f"{len(experiments)} experiments over {html.escape(self.units)}, {calls} "
                        f"calls, from {self.inputs}; they differ in "
                        f"{html.escape(self.differences())}.")

    def differences(self):
        return ", ".join(differing([experiment["identity"] for experiment in self.experiments]))

    def title(self):
        """What the page shows: the runs it draws (sweeps, batches or both) and over what, or
        the experiments it sets side by side."""
        calls = counted(sum(len(calls_of(experiment)) for experiment in self.experiments), "call")
        if len(self.experiments) > 1:
            return f"Comparison of {len(self.experiments)} experiments: {self.units}, {calls}"
        runs = " and ".join(run for run in ("sweep", "batch") if run in self.runs)
        return f"{runs.capitalize()} report: {self.units}, {calls}"

    def page(self):
        return html_page(html.escape(self.title()), self.summary, self.flags, self.images,
                         self.tables)

    def text(self, output):
        """What the report says on standard output: where it went, each experiment, how they
        differ, what is flagged."""
        lines = [f"vek-report: {self.headline}; report written to {output}"]
        lines += [experiment_line(experiment) for experiment in self.experiments]
        if len(self.experiments) > 1:
            lines.append(f"the experiments differ in {self.differences()}")
        lines += [f"flagged: {flag}" for flag in self.flags]
        lines.append(REPORTS_NOTE)
        return "\n".join(lines) + "\n"


def write_file(path, data):
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(path, mode, **({} if mode == "wb" else {"encoding": "utf-8", "newline": ""})) as file:
        file.write(data)


def write_outputs(args, report):
    write_file(args.output, report.page())
    if args.curve_png:
        write_file(args.curve_png, report.images[0]["png"])
        for kind in list(FIGURE_FORMS)[1:]:
            write_file(f"{os.path.splitext(args.curve_png)[0]}.{kind}", report.images[0][kind])
    if args.table_md:
        write_file(args.table_md, report.markdown)
    if args.csv:
        write_file(args.csv, csv_text(report.rows))
    if args.figures_dir:
        os.makedirs(args.figures_dir, exist_ok=True)
        for image in report.images:
            for kind in FIGURE_FORMS:
                write_file(os.path.join(args.figures_dir, f"{image['name']}.{kind}"),
                           image[kind])


def version():
    if not INSTALLED_VERSION.startswith("@"):
        return INSTALLED_VERSION
    project = pathlib.Path(__file__).resolve().parent.parent / "CMakeLists.txt"
    try:
        declared = re.search(r"^project\(talvex VERSION (\S+)", project.read_text(), re.M)
    except OSError:
        declared = None
    return declared.group(1) if declared else "unknown (neither installed nor in a source tree)"


def arguments():
    description, _usage, *rest = __doc__.split("\n\n")
    parser = argparse.ArgumentParser(description=description, epilog="\n\n".join(rest[:-1]),
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--version", action="version", version=f"vek-report {version()}",
                        help="print the version, the one vek-host --version prints, and exit")
    parser.add_argument("inputs", nargs="+",
                        help="JSON lines of vek-host sweep, batch --json or merge --json")
    parser.add_argument("--output", required=True, metavar="FILE", help="the HTML page to write")
    parser.add_argument("--label", action="append", default=[], metavar="NAME=INPUT",
                        help="label the calls of INPUT NAME (repeatable; by default an input's "
                             "label is its file name without the last suffix)")
    parser.add_argument("--csv", metavar="FILE",
                        help="also write the table of experiments and tracks or files as this "
                             "CSV file")
    parser.add_argument("--curve-png", metavar="FILE",
                        help="also write the first figure (the solve-rate curve; for files the "
                             "run-length distribution) as this PNG, and as SVG and PDF beside it")
    parser.add_argument("--table-md", metavar="FILE",
                        help="also write the figures as this Markdown table")
    parser.add_argument("--figures-dir", metavar="DIR",
                        help="also write every figure into this directory, as PNG, SVG and PDF")
    return parser.parse_args()


def main():
    args = arguments()
    try:
        labels = input_labels(args.inputs, args.label)
        readings = [read_input(path) for path in args.inputs]
        flag_missing_shards(readings)
        experiments = experiments_of(readings, labels)
        if not experiments:
            raise ReportError("the input holds no calls")
    except ReportError as error:
        print(f"vek-report: {error}", file=sys.stderr)
        return 2
    report = Report(experiments, readings)
    try:
        write_outputs(args, report)
    except OSError as error:
        print(f"vek-report: cannot write: {error}", file=sys.stderr)
        return 2
    sys.stdout.write(report.text(args.output))
    return 0


if __name__ == "__main__":
    sys.exit(main())
