#!/usr/bin/python3
"""Draws the report of vek-host sweep or batch --json output: one self-contained HTML page (the
images embedded as PNG) with the solve rate against the clause ratio per size, with its Wilson
95% band; fuel and wall time per call against the ratio (median and p90); the unsatisfied
clauses left by the calls that did not solve; and the table of figures they are drawn from.

    sweep-report.py INPUT.jsonl... --output REPORT.html [--curve-png FILE] [--table-md FILE]

A sweep's lines name their track; the call lines of a batch are those of the summary line that
follows them. A call found twice (the same track and seed, e.g. in two overlapping files) counts
once. Percentiles are by nearest rank, as vek-host's own summaries are.

The interpreter is Debian's, whose python3-matplotlib draws the plots.
"""

import argparse
import base64
import html
import io
import json
import math
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (the backend is chosen first)

WILSON_Z = 1.959963984540054  # the two-sided 95% normal quantile
PHASE_TRANSITION = 4.26
# The PNGs carry no creation time or software version: the same input draws the same bytes.
PNG_METADATA = {"Software": None}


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
    """{(num_variables, clause_ratio): {seed: call}} and the number of repeated calls."""
    tracks = {}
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
            if "track" in line:
                repeated += add_calls(tracks, [line], where)
            else:
                pending.append(line)
        if pending:
            raise ReportError(f"'{path}' ends with calls of a batch but no summary line naming "
                              "their track")
    if not tracks:
        raise ReportError("the input holds no calls")
    return tracks, repeated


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


def unsatisfied_left(call):
    report = call.get("last_report")
    if isinstance(report, dict) and report.get("verdict") == "unsatisfied":
        return report.get("unsatisfied_clauses")
    return None


def track_figures(num_variables, ratio, calls):
    calls = list(calls)
    solved = sum(call["status"] == "solved" for call in calls)
    fuel = [call["fuel"]["consumed"] for call in calls
            if isinstance(call["fuel"], dict) and call["fuel"].get("consumed") is not None]
    wall = [call["wall_time_ms"] for call in calls if call.get("wall_time_ms") is not None]
    left = [unsatisfied_left(call) for call in calls if call["status"] != "solved"]
    low, high = wilson_interval(solved, len(calls))
    return {
        "num_variables": num_variables, "clause_ratio": ratio, "calls": len(calls),
        "solved": solved, "solve_rate": solved / len(calls), "wilson_low": low,
        "wilson_high": high, "fuel_p50": nearest_rank(fuel, 50), "fuel_p90": nearest_rank(fuel, 90),
        "wall_ms_p50": nearest_rank(wall, 50), "wall_ms_p90": nearest_rank(wall, 90),
        "unsolved": len(left), "unsatisfied_left": [value for value in left if value is not None],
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


def solve_rate_figure(rows):
    figure, axes = plt.subplots(figsize=(8, 5))
    for n, size_rows in by_size(rows).items():
        x = ratios_of(size_rows)
        (line,) = axes.plot(x, [row["solve_rate"] for row in size_rows], marker="o",
                            label=size_label(n))
        axes.fill_between(x, [row["wilson_low"] for row in size_rows],
                          [row["wilson_high"] for row in size_rows], color=line.get_color(),
                          alpha=0.2, linewidth=0)
    axes.axvline(PHASE_TRANSITION, color="grey", linestyle=":", label="ratio 4.26")
    axes.set(xlabel="clause ratio m/n", ylabel="solve rate", ylim=(-0.02, 1.02),
             title="Solve rate of random 3-SAT (band: Wilson 95% interval)")
    axes.grid(alpha=0.3)
    axes.legend()
    return figure


def percentile_figure(rows, p50_key, p90_key, ylabel, title):
    figure, axes = plt.subplots(figsize=(8, 5))
    for n, size_rows in by_size(rows).items():
        x = ratios_of(size_rows)
        (line,) = axes.plot(x, column_of(size_rows, p50_key), marker="o",
                            label=f"{size_label(n)}, median")
        axes.plot(x, column_of(size_rows, p90_key), marker="^", linestyle="--",
                  color=line.get_color(), label=f"{size_label(n)}, p90")
    axes.set(xlabel="clause ratio m/n", ylabel=ylabel, yscale="log", title=title)
    axes.grid(alpha=0.3, which="both")
    axes.legend()
    return figure


def unsatisfied_figure(rows):
    sizes = by_size(rows)
    figure, all_axes = plt.subplots(1, len(sizes), figsize=(6 * len(sizes), 4.5), squeeze=False)
    for axes, (n, size_rows) in zip(all_axes[0], sizes.items()):
        with_left = [row for row in size_rows if row["unsatisfied_left"]]
        if with_left:
            axes.boxplot([row["unsatisfied_left"] for row in with_left],
                         positions=ratios_of(with_left), widths=0.06, manage_ticks=False)
        else:
            axes.text(0.5, 0.5, "every call solved", ha="center", transform=axes.transAxes)
        axes.set(xlabel="clause ratio m/n", ylabel="unsatisfied clauses left",
                 title=f"Unsolved calls, {size_label(n)}")
        axes.set_xlim(min(ratios_of(size_rows)) - 0.1, max(ratios_of(size_rows)) + 0.1)
        axes.grid(alpha=0.3)
    figure.tight_layout()
    return figure


def png_bytes(figure):
    buffer = io.BytesIO()
    figure.savefig(buffer, format="png", dpi=100, metadata=PNG_METADATA)
    plt.close(figure)
    return buffer.getvalue()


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
]


def markdown_table(rows):
    lines = ["| " + " | ".join(name for name, _ in TABLE_COLUMNS) + " |",
             "|" + "---:|" * len(TABLE_COLUMNS)]
    lines += ["| " + " | ".join(show(row) for _, show in TABLE_COLUMNS) + " |" for row in rows]
    return "\n".join(lines) + "\n"


def html_table(rows):
    head = "".join(f"<th>{html.escape(name)}</th>" for name, _ in TABLE_COLUMNS)
    body = "".join("<tr>" + "".join(f"<td>{html.escape(show(row))}</td>"
                                    for _, show in TABLE_COLUMNS) + "</tr>\n" for row in rows)
    return f'<table id="figures">\n<thead><tr>{head}</tr></thead>\n<tbody>\n{body}</tbody>\n</table>'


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


def html_page(rows, images, sources, repeated):
    sections = "".join(
        f"<h2>{html.escape(title)}</h2>\n<p>{html.escape(caption)}</p>\n"
        f'<img alt="{html.escape(title)}" src="data:image/png;base64,'
        f'{base64.b64encode(png).decode("ascii")}">\n' for title, caption, png in images)
    calls = sum(row["calls"] for row in rows)
    note = f"; {repeated} repeated calls counted once" if repeated else ""
    inputs = ", ".join(html.escape(os.path.basename(source)) for source in sources)
    return f"""<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>vek-host sweep report</title>
{STYLE}
</head>
<body>
<h1>vek-host sweep report</h1>
<p>{len(rows)} tracks, {calls} calls, from {inputs}{html.escape(note)}. A call is solved when the
host's check accepts its last report. Bands are Wilson 95% intervals; percentiles are by nearest
rank.</p>
{sections}<h2>Figures</h2>
{html_table(rows)}
{LOAD_CHECK}
</body>
</html>
"""


def write_file(path, data):
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(path, mode, **({} if mode == "wb" else {"encoding": "utf-8"})) as file:
        file.write(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("inputs", nargs="+", help="JSON lines of vek-host sweep or batch --json")
    parser.add_argument("--output", required=True, help="the HTML page to write")
    parser.add_argument("--curve-png", help="also write the solve-rate curve as this PNG")
    parser.add_argument("--table-md", help="also write the figures as this Markdown table")
    args = parser.parse_args()
    try:
        tracks, repeated = read_calls(args.inputs)
    except ReportError as error:
        print(f"sweep-report: {error}", file=sys.stderr)
        return 2
    rows = figures_of(tracks)
    curve = png_bytes(solve_rate_figure(rows))
    images = [
        ("Solve rate against clause ratio",
         "The share of calls per track whose answer the host accepted.", curve),
        ("Fuel per call", "Over the calls that returned.", png_bytes(percentile_figure(
            rows, "fuel_p50", "fuel_p90", "fuel consumed", "Fuel per call (median and p90)"))),
        ("Wall time per call", "The child process's whole call, as the host timed it.",
         png_bytes(percentile_figure(rows, "wall_ms_p50", "wall_ms_p90", "wall time (ms)",
                                     "Wall time per call (median and p90)"))),
        ("Unsatisfied clauses left by unsolved calls",
         "Counted in each unsolved call's last report, its answer; calls that reported nothing "
         "are left out.", png_bytes(unsatisfied_figure(rows))),
    ]
    try:
        write_file(args.output, html_page(rows, images, args.inputs, repeated))
        if args.curve_png:
            write_file(args.curve_png, curve)
        if args.table_md:
            write_file(args.table_md, markdown_table(rows))
    except OSError as error:
        print(f"sweep-report: cannot write: {error}", file=sys.stderr)
        return 2
    print(f"sweep-report: {len(rows)} tracks; report written to {args.output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
