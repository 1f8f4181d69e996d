#!/usr/bin/python3
"""Draws the report of vek-host sweep or batch --json output: one self-contained HTML page (the
images embedded as PNG). For tracks: the solve rate against the clause ratio per size, with
Wilson 95% error bars; fuel and wall time per call against the ratio (median and p90, and the
fuel at which the search's fixed budget of 35 flips per variable ran out); the unsatisfied
clauses left by the calls that did not solve, as a fraction of the clauses; and the table of
figures they are drawn from. For batches over files: the run-length distribution, the fraction
of a file's runs solved within a given fuel against that fuel (per family of files when there
are many), and a table per file. Every figure names its sample size and budget.

    sweep-report.py INPUT.jsonl... --output REPORT.html [--curve-png FILE] [--table-md FILE]
                    [--figures-dir DIR]

A sweep's lines name their track; the call lines of a batch over a track are those of the
summary line that follows them; the call lines of a batch over files name their file and the
SHA-256 of its formula. A call found twice (the same track or file and seed, e.g. in two
overlapping files) counts once. Percentiles are by nearest rank, as vek-host's own summaries
are. --curve-png writes the solve-rate curve (the run-length distribution for files) as PNG and
SVG beside it; --figures-dir writes every figure as PNG and SVG.

The interpreter is Debian's, whose python3-matplotlib draws the plots.
"""

import argparse
import base64
import html
import io
import json
import math
import os
import re
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (the backend is chosen first)

WILSON_Z = 1.959963984540054  # the two-sided 95% normal quantile
PHASE_TRANSITION = 4.26
# The images carry no creation time or software version, and the SVG's element ids come from a
# fixed salt: the same input draws the same bytes.
PNG_METADATA = {"Software": None}
SVG_METADATA = {"Date": None, "Creator": None}
matplotlib.rcParams["svg.hashsalt"] = "vek-host report"
# The solver's fixed search budget; the module takes no setting that changes it.
FLIPS_PER_VARIABLE = 35
NO_FUEL_LIMIT = (1 << 63) - 1
FUEL_MEANING = ("fuel: the metered cost of the call, the sum of the costs of the basic blocks it "
                "ran (not flips, not time)")
# More files than this are drawn per family, one curve each.
MAX_FILE_CURVES = 10


class ReportError(Exception):
    """Bad input: a file that cannot be read or a line that is not a call of a batch or sweep."""


def parse_track(text):
    fields = {}
    for part in text.split(","):
        key, _, value = part.partition("=")
        if not value.isdigit():
            raise ValueError(text)
        fields[key] = int(value)
    if set(fields) != {"num_variables", "clause_ratio"}:
        raise ValueError(text)
    return fields["num_variables"], fields["clause_ratio"]


def is_call(line):
    return isinstance(line.get("status"), str) and "seed" in line and "fuel" in line


def read_calls(paths):
    """{(num_variables, clause_ratio): {seed: call}}, {file: {seed: call}} and the number of
    repeated calls."""
    tracks = {}
    files = {}
    repeated = 0
    for path in paths:
        try:
            with open(path, encoding="utf-8") as file:
                lines = file.read().splitlines()
        except (OSError, UnicodeDecodeError) as error:
            raise ReportError(f"cannot read '{path}': {error}") from error
        pending = []  # a batch's calls, waiting for the summary that names their track
        for number, text in enumerate(lines, 1):
            where = f"line {number} of '{path}'"
            try:
                line = json.loads(text)
            except json.JSONDecodeError as error:
                raise ReportError(f"{where} is not JSON: {error}") from error
            if not isinstance(line, dict) or "sweep" in line:
                continue
            summary = line.get("summary")
            if isinstance(summary, dict):
                if pending:
                    for call in pending:
                        call["track"] = summary.get("track")
                    repeated += add_calls(tracks, pending, where)
                    pending = []
                continue
            if not is_call(line):
                raise ReportError(f"{where} is neither a call, a summary nor a sweep header")
            if "file" in line:
                repeated += add_file_call(files, line, where)
            elif "track" in line:
                repeated += add_calls(tracks, [line], where)
            else:
                pending.append(line)
        if pending:
            raise ReportError(f"'{path}' ends with calls of a batch but no summary line naming "
                              "their track")
    if not tracks and not files:
        raise ReportError("the input holds no calls")
    return tracks, files, repeated


def add_file_call(files, call, where):
    """A call of a batch over files, under its file; its digest must agree with the file's other
    calls (a file read once, then changed, is two formulas)."""
    if not isinstance(call["file"], str):
        raise ReportError(f"{where} names no file")
    seeds = files.setdefault(call["file"], {})
    digests = {other.get("formula_sha256") for other in seeds.values()} - {None}
    digest = call.get("formula_sha256")
    if digest is not None and digests and digest not in digests:
        raise ReportError(f"{where}: '{call['file']}' has another formula_sha256 than in the "
                          "calls before")
    if call["seed"] in seeds:
        return 1
    seeds[call["seed"]] = call
    return 0


def add_calls(tracks, calls, where):
    repeated = 0
    for call in calls:
        try:
            key = parse_track(call["track"])
        except (TypeError, ValueError) as error:
            raise ReportError(f"{where} names no track of the form "
                              "num_variables=N,clause_ratio=R") from error
        seeds = tracks.setdefault(key, {})
        if call["seed"] in seeds:
            repeated += 1
        else:
            seeds[call["seed"]] = call
    return repeated


def nearest_rank(values, percent):
    values = sorted(values)
    return values[max(1, math.ceil(percent * len(values) / 100)) - 1] if values else None


def wilson_interval(successes, trials):
    z2 = WILSON_Z * WILSON_Z
    centre = (successes + z2 / 2) / (trials + z2)
    half = (WILSON_Z / (trials + z2)) * math.sqrt(successes * (trials - successes) / trials + z2 / 4)
    return max(0.0, centre - half), min(1.0, centre + half)


def fuel_consumed(call):
    fuel = call.get("fuel")
    return fuel.get("consumed") if isinstance(fuel, dict) else None


def budget_text(calls):
    """The fuel budget of the calls, and the search's own, for a figure's note."""
    budgets = {call["fuel"].get("budget") for call in calls if isinstance(call.get("fuel"), dict)}
    budgets.discard(None)
    if not budgets or budgets == {NO_FUEL_LIMIT}:
        fuel = "no fuel limit"
    else:
        fuel = "fuel budget " + ", ".join(str(budget) for budget in sorted(budgets))
    return f"{fuel}; search budget {FLIPS_PER_VARIABLE} flips per variable, no restarts"


def unsatisfied_left(call):
    report = call.get("last_report")
    if isinstance(report, dict) and report.get("verdict") == "unsatisfied":
        return report.get("unsatisfied_clauses")
    return None


def track_figures(num_variables, ratio, calls):
    calls = list(calls)
    solved = sum(call["status"] == "solved" for call in calls)
    fuel = [value for value in map(fuel_consumed, calls) if value is not None]
    # A call that returned unsolved ran its whole search: 35 flips per variable.
    exhausted = [fuel_consumed(call) for call in calls
                 if call["status"] == "not_solved" and fuel_consumed(call) is not None]
    wall = [call["wall_time_ms"] for call in calls if call.get("wall_time_ms") is not None]
    left = [unsatisfied_left(call) for call in calls if call["status"] != "solved"]
    low, high = wilson_interval(solved, len(calls))
    # The generator's clause count, floor(n * ratio / 1000).
    clauses = num_variables * ratio // 1000
    return {
        "num_variables": num_variables, "clause_ratio": ratio, "calls": len(calls),
        "solved": solved, "solve_rate": solved / len(calls), "wilson_low": low,
        "wilson_high": high, "fuel_p50": nearest_rank(fuel, 50), "fuel_p90": nearest_rank(fuel, 90),
        "fuel_exhausted_p50": nearest_rank(exhausted, 50),
        "wall_ms_p50": nearest_rank(wall, 50), "wall_ms_p90": nearest_rank(wall, 90),
        "unsolved": len(left), "unsatisfied_left": [value for value in left if value is not None],
        "clauses": clauses, "budget": budget_text(calls),
    }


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


def note(figure, text):
    figure.text(0.01, 0.005, text, fontsize=7.5, color="dimgrey", va="bottom", wrap=True)


def dodged(x, index, count, span):
    """The x values shifted a little per series, so that error bars of neighbouring sizes stand
    side by side instead of on top of each other."""
    offset = (index - (count - 1) / 2) * span / max(count, 1)
    return [value + offset for value in x]


def ratio_step(rows):
    ratios = sorted({row["clause_ratio"] / 1000 for row in rows})
    steps = [b - a for a, b in zip(ratios, ratios[1:])]
    return min(steps) if steps else 0.1


def solve_rate_figure(rows):
    figure, axes = plt.subplots(figsize=(8, 5.4))
    sizes = by_size(rows)
    for index, (n, size_rows) in enumerate(sizes.items()):
        x = dodged(ratios_of(size_rows), index, len(sizes), 0.3 * ratio_step(rows))
        rate = [row["solve_rate"] for row in size_rows]
        # Clamped: rounding may put an end of the interval a hair past the rate itself.
        errors = [[max(0.0, r - row["wilson_low"]) for r, row in zip(rate, size_rows)],
                  [max(0.0, row["wilson_high"] - r) for r, row in zip(rate, size_rows)]]
        axes.errorbar(x, rate, yerr=errors, marker="o", markersize=4, capsize=3, linewidth=1.2,
                      elinewidth=0.9, label=size_label(n))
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
    axes.grid(alpha=0.3, which="both")
    axes.legend(fontsize=8)
    figure.subplots_adjust(bottom=0.16)
    note(figure, sample_text(rows) + ("; " + FUEL_MEANING if cap_key else ""))
    return figure


def unsatisfied_fractions(row):
    return [left / row["clauses"] for left in row["unsatisfied_left"] if row["clauses"] > 0]


def unsatisfied_figure(rows):
    sizes = by_size(rows)
    figure, all_axes = plt.subplots(1, len(sizes), figsize=(6 * len(sizes), 5), squeeze=False)
    for axes, (n, size_rows) in zip(all_axes[0], sizes.items()):
        with_left = [row for row in size_rows if unsatisfied_fractions(row)]
        if with_left:
            axes.boxplot([unsatisfied_fractions(row) for row in with_left],
                         positions=ratios_of(with_left), widths=0.6 * ratio_step(rows),
                         manage_ticks=False)
        else:
            axes.text(0.5, 0.5, "every call solved", ha="center", transform=axes.transAxes)
        axes.set(xlabel="clause ratio m/n", ylabel="unsatisfied clauses left / clauses",
                 title=f"Unsolved calls, {size_label(n)}")
        axes.set_xlim(min(ratios_of(size_rows)) - ratio_step(rows),
                      max(ratios_of(size_rows)) + ratio_step(rows))
        axes.grid(alpha=0.3)
    figure.tight_layout(rect=(0, 0.06, 1, 1))
    note(figure, sample_text(rows))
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
    solved = [call for call in calls if call["status"] == "solved"]
    fuel = [value for value in map(fuel_consumed, calls) if value is not None]
    wall = [call["wall_time_ms"] for call in calls if call.get("wall_time_ms") is not None]
    digests = {call.get("formula_sha256") for call in calls} - {None}
    return {
        "file": path, "family": family_of(path),
        "formula_sha256": digests.pop() if digests else None,
        "runs": len(calls), "solved": len(solved), "solve_rate": len(solved) / len(calls),
        "out_of_fuel": sum(call["status"] == "out_of_fuel" for call in calls),
        "errors": sum(call["status"] == "error" for call in calls),
        "fuel_p50": nearest_rank(fuel, 50), "fuel_p90": nearest_rank(fuel, 90),
        "fuel_max": max(fuel) if fuel else None, "wall_ms_p50": nearest_rank(wall, 50),
        "solved_fuel": sorted(fuel_consumed(call) for call in solved
                              if fuel_consumed(call) is not None),
        "exhausted_fuel": [fuel_consumed(call) for call in calls
                           if call["status"] == "not_solved" and fuel_consumed(call) is not None],
        "budget": budget_text(calls),
    }


def file_rows_of(files):
    return [file_figures(path, files[path].values()) for path in sorted(files)]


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
    axes.title.set_fontsize(10)
    axes.grid(alpha=0.3, which="both")
    axes.legend(fontsize=8, loc="upper left")
    figure.subplots_adjust(bottom=0.17)
    runs = sorted({row["runs"] for row in file_rows})
    each = f"{runs[0]} runs per file" if len(runs) == 1 else f"{runs[0]}–{runs[-1]} runs per file"
    budgets = " | ".join(sorted({row["budget"] for row in file_rows}))
    note(figure, f"{len(file_rows)} files, {each}; {budgets}; {FUEL_MEANING}")
    return figure, curves


def rendered(figure):
    """The figure as PNG and as SVG."""
    images = {}
    for kind, metadata in (("png", PNG_METADATA), ("svg", SVG_METADATA)):
        buffer = io.BytesIO()
        figure.savefig(buffer, format=kind, dpi=100, metadata=metadata)
        images[kind] = buffer.getvalue()
    plt.close(figure)
    return images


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
    ("unsat. left, median", lambda row: number_text(nearest_rank(row["unsatisfied_left"], 50))),
    ("of the clauses", lambda row: number_text(nearest_rank(unsatisfied_fractions(row), 50), 4)),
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
</style>"""


def curve_list(curves):
    """The run-length curves as a list the page carries beside the image."""
    items = "".join(f"<li>{html.escape(curve['label'])}: {len(curve['solved_fuel'])} of "
                    f"{curve['runs']} runs solved</li>\n" for curve in curves)
    return f'<ul id="run-length-curves">\n{items}</ul>\n'


def html_page(rows, file_rows, images, sources, repeated):
    sections = "".join(
        f"<h2>{html.escape(image['title'])}</h2>\n<p>{html.escape(image['caption'])}</p>\n"
        f'<img alt="{html.escape(image["title"])}" src="data:image/png;base64,'
        f'{base64.b64encode(image["png"]).decode("ascii")}">\n{image.get("html", "")}'
        for image in images)
    calls = sum(row["calls"] for row in rows) + sum(row["runs"] for row in file_rows)
    parts = []
    if rows:
        parts.append(f"{len(rows)} tracks")
    if file_rows:
        parts.append(f"{len(file_rows)} files")
    note_text = f"; {repeated} repeated calls counted once" if repeated else ""
    inputs = ", ".join(html.escape(os.path.basename(source)) for source in sources)
    tables = ""
    if rows:
        tables += "<h2>Figures</h2>\n" + html_table(rows, TABLE_COLUMNS, "figures") + "\n"
    if file_rows:
        tables += ("<h2>Files</h2>\n<p>Fuel percentiles over the runs that returned; the digest "
                   "is the SHA-256 of the file's decoded formula.</p>\n" +
                   html_table(file_rows, FILE_COLUMNS, "files") + "\n")
    return f"""<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>vek-host sweep report</title>
{STYLE}
</head>
<body>
<h1>vek-host sweep report</h1>
<p>{", ".join(parts)}, {calls} calls, from {inputs}{html.escape(note_text)}. A call is solved when
the host's check accepts its last report. Error bars are Wilson 95% intervals; percentiles are by
nearest rank. {html.escape(FUEL_MEANING)}; the search stops after {FLIPS_PER_VARIABLE} flips per
variable and never restarts.</p>
{sections}{tables}{LOAD_CHECK}
</body>
</html>
"""


def write_file(path, data):
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(path, mode, **({} if mode == "wb" else {"encoding": "utf-8"})) as file:
        file.write(data)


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
        {"name": "unsatisfied", "title": "Unsatisfied clauses left by unsolved calls",
         "caption": "Counted in each unsolved call's last report, its answer, as a fraction of "
                    "the track's clauses; calls that reported nothing are left out.",
         **rendered(unsatisfied_figure(rows))},
    ]


def file_images(file_rows):
    figure, curves = run_length_figure(file_rows)
    per = "file" if len(file_rows) <= MAX_FILE_CURVES else "family of files"
    return [{"name": "run-length", "title": "Run-length distribution",
             "caption": f"Per {per}: the fraction of its runs (one per seed) solved within a "
                        "given fuel, against that fuel on a log axis. A curve ends at its solve "
                        "rate: the runs not solved never reach it.",
             **rendered(figure), "html": curve_list(curves)}]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("inputs", nargs="+", help="JSON lines of vek-host sweep or batch --json")
    parser.add_argument("--output", required=True, help="the HTML page to write")
    parser.add_argument("--curve-png", help="also write the solve-rate curve (for files: the "
                                            "run-length distribution) as this PNG, and as SVG "
                                            "beside it")
    parser.add_argument("--table-md", help="also write the figures as this Markdown table")
    parser.add_argument("--figures-dir", help="also write every figure into this directory, as "
                                              "PNG and SVG")
    args = parser.parse_args()
    try:
        tracks, files, repeated = read_calls(args.inputs)
    except ReportError as error:
        print(f"sweep-report: {error}", file=sys.stderr)
        return 2
    rows = figures_of(tracks)
    file_rows = file_rows_of(files)
    images = (track_images(rows) if rows else []) + (file_images(file_rows) if file_rows else [])
    tables = ((markdown_table(rows, TABLE_COLUMNS) if rows else "") +
              ("\n" if rows and file_rows else "") +
              (markdown_table(file_rows, FILE_COLUMNS) if file_rows else ""))
    try:
        write_file(args.output, html_page(rows, file_rows, images, args.inputs, repeated))
        if args.curve_png:
            write_file(args.curve_png, images[0]["png"])
            write_file(os.path.splitext(args.curve_png)[0] + ".svg", images[0]["svg"])
        if args.table_md:
            write_file(args.table_md, tables)
        if args.figures_dir:
            os.makedirs(args.figures_dir, exist_ok=True)
            for image in images:
                for kind in ("png", "svg"):
                    write_file(os.path.join(args.figures_dir, f"{image['name']}.{kind}"),
                               image[kind])
    except OSError as error:
        print(f"sweep-report: cannot write: {error}", file=sys.stderr)
        return 2
    described = ", ".join(part for part in (f"{len(rows)} tracks" if rows else "",
                                            f"{len(file_rows)} files" if file_rows else "")
                          if part)
    print(f"sweep-report: {described}; report written to {args.output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
