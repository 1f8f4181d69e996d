#!/usr/bin/env python3
"""vek-host sweep end to end and the report drawn from its output: a small grid agrees with
single batches of its tracks, a rerun resumes, bad grids and foreign output files are refused
and left alone, and the report is a page whose images decode: the curves of a sweep, the
run-length distributions and per-file table of a batch over files, and experiments (builds,
budgets) side by side with their inputs flagged when partial or mixed.

    vek_host_sweep_test.py --vek-host PATH --work-dir DIR [--scripted-module PATH]
                           [--report-script PATH] [--emulator ARG]... CLASS

Runs the tests of one class. Exit status 0 when they pass, 1 when one fails, 77 when every test
was skipped (CTest's SKIP_RETURN_CODE). ReportTest needs Debian's python3-pil and runs the
report script, which needs python3-matplotlib.
"""

import base64
import csv
import fcntl
import html.parser
import io
import json
import math
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

import vek_host_harness as harness


FIRST_SEED = "c3" * 8 + "17" * 24  # bytes 0..7 nonzero: the solver's stream is not degenerate
SIZES = ["50", "200"]
RATIOS = ["3000", "3800", "4200", "4600"]
SEEDS = 3
GRID = ["--variables", ",".join(SIZES), "--ratios", "3000:3800:800,4200,4600", "--seeds",
        str(SEEDS), "--first-seed", FIRST_SEED]
TRACKS = [f"num_variables={n},clause_ratio={r}" for n in SIZES for r in RATIOS]


def comparable(call):
    """What two runs of the same call must agree on: all but timing."""
    return {key: value for key, value in call.items() if key not in ("wall_time_ms", "track")}


def comparable_summary(summary):
    """What a sweep's track summary shares with a batch's: all but timing and the pool size."""
    return {key: value for key, value in summary.items()
            if key not in ("wall_time_ms", "jobs", "elapsed_ms")}


def read_lines(path):
    with open(path) as file:
        return [json.loads(line) for line in file]


class SweepTestCase(harness.ScratchTestCase):
    def vek(self, *args):
        return subprocess.run(self.vek_command(*args), capture_output=True,
                              text=True, timeout=900)

    def sweep(self, output, *extra):
        result = self.vek("sweep", *GRID, "--jobs", "4", "--output", output, *extra)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result


class SweepTest(SweepTestCase):
    """sweep on the real module."""

    def test_a_sweep_is_the_batches_of_its_tracks(self):
        output = self.path("sweep.jsonl")
        result = self.sweep(output)
        self.assertIn(f"calls          {len(TRACKS) * SEEDS} run now, 0 found in", result.stdout)
        self.assertIn("sweep: done 24 of 24, solved ", result.stderr.splitlines()[-1])
        lines = read_lines(output)
        header = lines[0]["sweep"]
        self.assertEqual((header["variables"], header["ratios"], header["seeds"],
                          header["first_seed"]),
                         ([int(n) for n in SIZES], [int(r) for r in RATIOS], SEEDS, FIRST_SEED))
        calls = {(line["track"], line["index"]): line for line in lines[1:] if "summary" not in line}
        summaries = {line["summary"]["track"]: line["summary"] for line in lines[1:]
                     if "summary" in line}
        self.assertEqual(len(lines), 1 + len(TRACKS) * (SEEDS + 1))
        self.assertEqual(sorted(summaries), sorted(TRACKS))
        for track in TRACKS:
            with self.subTest(track=track):
                batch = self.vek("batch", "--track", track, "--seeds", str(SEEDS),
                                 "--first-seed", FIRST_SEED, "--jobs", "2", "--json")
                self.assertEqual(batch.returncode, 0, batch.stderr)
                batch_lines = [json.loads(line) for line in batch.stdout.splitlines()]
                for single in batch_lines[:-1]:
                    self.assertEqual(comparable(calls[(track, single["index"])]),
                                     comparable(single))
                self.assertEqual(comparable_summary(summaries[track]),
                                 comparable_summary(batch_lines[-1]["summary"]))
        # Both ends of the transition show in so small a grid.
        self.assertEqual(summaries[TRACKS[0]]["solved"], SEEDS)
        self.assertEqual(summaries[TRACKS[-1]]["solved"], 0)

    def test_a_rerun_runs_only_what_is_missing(self):
        output = self.path("sweep.jsonl")
        self.sweep(output)
        with open(output) as file:
            complete = file.read()
        again = self.sweep(output)
        self.assertIn(f"calls          0 run now, {len(TRACKS) * SEEDS} found in", again.stdout)
        with open(output) as file:
            self.assertEqual(file.read(), complete)

        # A header written before records named the metering lacks it, and its file resumes: the
        # module's digest names the metering. A header of another metering is another sweep's.
        header, *rest = complete.splitlines(keepends=True)
        older, other = json.loads(header), json.loads(header)
        older["sweep"].pop("metering_sha256")
        other["sweep"]["metering_sha256"] = "cd" * 32
        for name, edited, status, output_text in [("older", older, 0, "0 run now"),
                                                  ("other", other, 2, "")]:
            with self.subTest(name):
                with open(output, "w") as file:
                    file.write(json.dumps(edited) + "\n" + "".join(rest))
                result = self.vek("sweep", *GRID, "--jobs", "4", "--output", output)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(output_text, result.stdout)
        self.assertIn("its metering_sha256 is \"" + "cd" * 32, result.stderr)

        # An interrupted run: the last third of the lines never came, the last kept one is cut
        # short.
        kept = complete.splitlines(keepends=True)[:len(TRACKS) * (SEEDS + 1) * 2 // 3]
        cut = "".join(kept[:-1]) + kept[-1][:len(kept[-1]) // 2]
        with open(output, "w") as file:
            file.write(cut)
        whole_calls = [json.loads(line) for line in kept[1:-1]]
        resumed = self.sweep(output)
        done = sum("summary" not in line for line in whole_calls)
        self.assertIn(f"calls          {len(TRACKS) * SEEDS - done} run now, {done} found in",
                      resumed.stdout)
        with open(output) as file:
            text = file.read()
        # What was whole stays as it was, wall times included: those calls did not run again.
        self.assertTrue(text.startswith("".join(kept[:-1])))
        lines = [json.loads(line) for line in text.splitlines()]
        calls = sorted((line["track"], line["index"]) for line in lines[1:] if "summary" not in line)
        self.assertEqual(calls, sorted((track, i) for track in TRACKS for i in range(SEEDS)))
        self.assertEqual(sorted(line["summary"]["track"] for line in lines if "summary" in line),
                         sorted(TRACKS))
        first_run = [json.loads(line) for line in complete.splitlines()[1:]]
        before = {(line["track"], line["index"]): line for line in first_run
                  if "summary" not in line}
        for line in lines[1:]:
            if "summary" not in line:
                self.assertEqual(comparable(line),
                                 comparable(before[(line["track"], line["index"])]))


    def test_the_shards_of_a_sweep_are_the_sweep(self):
        whole = self.path("whole.jsonl")
        self.sweep(whole)
        calls = {}
        for index in range(2):
            output = self.path(f"shard-{index}.jsonl")
            result = self.sweep(output, "--shard", f"{index}/2")
            self.assertIn(f"shard          {index}/2: on every track the", result.stdout)
            lines = read_lines(output)
            self.assertEqual(lines[0]["sweep"]["shard"], f"{index}/2")
            shard_calls = [line for line in lines[1:] if "summary" not in line]
            self.assertEqual(sorted((call["track"], call["index"]) for call in shard_calls),
                             sorted((track, i) for track in TRACKS for i in range(SEEDS)
                                    if i % 2 == index))
            summaries = [line["summary"] for line in lines if "summary" in line]
            self.assertEqual(sorted(summary["track"] for summary in summaries), sorted(TRACKS))
            for summary in summaries:
                self.assertEqual(summary["shard"], f"{index}/2")
                self.assertEqual(sum(summary[count] for count in (
                    "solved", "not_solved", "timed_out", "out_of_fuel", "out_of_memory",
                    "errors")), len(range(index, SEEDS, 2)))
            calls.update({(call["track"], call["index"]): comparable(call)
                          for call in shard_calls})
        self.assertEqual(calls, {(line["track"], line["index"]): comparable(line)
                                 for line in read_lines(whole)[1:] if "summary" not in line})


class SweepRefusalTest(SweepTestCase):
    """Bad grids, output files that are not this sweep's, and this sweep's file in either form
    of its figures, with any module."""

    def scripted_sweep(self, seeds=2):
        return ["sweep", "--variables", "4", "--ratios", "1000", "--seeds", str(seeds),
                "--module", harness.ARGS.scripted_module, "--jobs", "1"]

    def assert_refused(self, result, message):
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn(message, result.stderr)
        self.assertEqual(result.stdout, "")

    def test_bad_grids(self):
        cases = [
            (["--variables", "0", "--ratios", "4200"], "--variables: '0': a variable count must"),
            (["--variables", "10,x", "--ratios", "4200"], "'x' is not an unsigned decimal"),
            (["--variables", "10,", "--ratios", "4200"], "'' is not an unsigned decimal"),
            (["--variables", "10", "--ratios", "4500:3000:100"], "needs FIRST <= LAST"),
            (["--variables", "10", "--ratios", "3000:4500:0"], "a STEP above 0"),
            (["--variables", "10", "--ratios", "3000:4500"], "neither a ratio nor FIRST:LAST:STEP"),
            (["--variables", "10", "--ratios", "4294967296"], "'4294967296' is not an unsigned"),
            (["--variables", "10,10", "--ratios", "4200"], "names the track "
             "num_variables=10,clause_ratio=4200 twice"),
            (["--variables", "10", "--ratios", "4200,4000:4400:200"], "twice"),
            (["--variables", "1,2", "--ratios", "0:4294967295:1"], "more than 100000 tracks"),
            (["--variables", "1", "--ratios", "0:99999:1", "--seeds", "1001"],
             "the grid of 100000 tracks times --seeds is more than 100000000 calls"),
        ]
        for grid, message in cases:
            with self.subTest(grid=grid):
                output = self.path("never.jsonl")
                seeds = [] if "--seeds" in grid else ["--seeds", "2"]
                result = self.vek("sweep", *grid, *seeds, "--output", output,
                                  "--module", harness.ARGS.scripted_module)
                self.assert_refused(result, message)
                self.assertFalse(os.path.exists(output))

    def test_foreign_output_files_are_left_alone(self):
        sweep = self.scripted_sweep()
        made = self.path("made.jsonl")
        self.assertEqual(self.vek(*sweep, "--output", made).returncode, 0)
        with open(made) as file:
            lines = file.read().splitlines(keepends=True)
        newer = dict(json.loads(lines[0]), schema_version=3)
        # The budget 2^63-1 as jq 1.6 prints it, in a call line and in the header.
        rounded = [line.replace("9223372036854775807", "9223372036854776000") for line in lines]
        cases = [
            ("notes.txt", "some notes of mine", "is not the output of a sweep"),
            ("other.jsonl", "{\"sweep\": {\"seeds\": 9}}\n", "holds a sweep with other arguments"),
            ("junk.jsonl", lines[0] + "not json\n" + lines[1], "line 2 of"),
            ("twice.jsonl", lines[0] + lines[1] + lines[1], "repeats the call"),
            ("deep.jsonl", lines[0] + "[" * 100000 + "]" * 100000 + "\n",
             "line 2 of '%s' is nested more than 64 deep" % self.path("deep.jsonl")),
            ("negative.jsonl", lines[0] + lines[1].replace('"wall_time_ms":', '"wall_time_ms":-',
                                                            1), "is not a call of this sweep"),
            ("newer.jsonl", json.dumps(newer) + "\n" + lines[1],
             "line 1 of '%s': written by a newer vek-host: schema version 3"
             % self.path("newer.jsonl")),
            ("rounded-call.jsonl", lines[0] + rounded[1],
             "line 2 of '%s': the call's fuel.budget 9223372036854776000 is outside "
             "0..9223372036854775807" % self.path("rounded-call.jsonl")),
            ("rounded-header.jsonl", rounded[0] + lines[1],
             "line 1 of '%s': the header's fuel_budget 9223372036854776000 is outside "
             "0..9223372036854775807" % self.path("rounded-header.jsonl")),
        ]
        for name, text, message in cases:
            with self.subTest(name=name):
                with open(self.path(name), "w") as file:
                    file.write(text)
                self.assert_refused(self.vek(*sweep, "--output", self.path(name)), message)
                with open(self.path(name)) as file:
                    self.assertEqual(file.read(), text)
        with open(made) as file:
            before = file.read()
        self.assert_refused(self.vek(*self.scripted_sweep(3), "--output", made), "(its seeds is 2, not 3)")
        # A shard's file is that shard's: neither another shard's nor the whole sweep's.
        self.assert_refused(self.vek(*sweep, "--shard", "1/2", "--output", made),
                            '(its shard is missing, not "1/2")')
        shard = self.path("shard.jsonl")
        self.assertEqual(self.vek(*sweep, "--shard", "1/2", "--output", shard).returncode, 0)
        self.assert_refused(self.vek(*sweep, "--shard", "0/2", "--output", shard),
                            '(its shard is "1/2", not "0/2")')
        self.assert_refused(self.vek(*sweep, "--output", shard),
                            '(its shard is "1/2", where this sweep has none)')
        # Another sweep writing the file at the same time.
        with open(made) as file:
            fcntl.flock(file, fcntl.LOCK_EX)
            self.assert_refused(self.vek(*sweep, "--output", made),
                                "is being written by another sweep")
        with open(made) as file:
            self.assertEqual(file.read(), before)


    def test_this_sweeps_file_resumes_in_either_form(self):
        made = self.path("made.jsonl")
        self.assertEqual(self.vek(*self.scripted_sweep(), "--output", made).returncode, 0)

        def with_figures(convert, named):
            """The file with its 64-bit figures passed through `convert`, and each line named
            by its kind and version if `named`."""
            text = ""
            for number, line in enumerate(read_lines(made)):
                kind = "sweep" if number == 0 else "summary" if "summary" in line else "call"
                places = ([(line[kind], "fuel_budget")] if kind != "call" else
                          [(line["fuel"], "budget"), (line["fuel"], "remaining"),
                           (line, "runtime_signature")])
                for place, key in places:
                    place[key] = convert(place[key])
                if named:
                    line = dict({"record": kind, "schema_version": 2}, **line)
                text += json.dumps(line) + "\n"
            return text
        digits = with_figures(str, True)
        # A header written before an argument was given lacks it: the argument's default, null.
        self.assertIn(', "hyperparameters": null', digits)
        digits = digits.replace(', "hyperparameters": null', "", 1)
        for name, content in [("numbers", with_figures(int, False)), ("digits", digits)]:
            with self.subTest(name):
                with open(made, "w") as file:
                    file.write(content)
                resumed = self.vek(*self.scripted_sweep(), "--output", made)
                self.assertEqual(resumed.returncode, 0, resumed.stderr)
                self.assertIn("calls          0 run now, 2 found in", resumed.stdout)
                with open(made) as file:
                    self.assertEqual(file.read(), content)


class ImageSources(html.parser.HTMLParser):
    """The page's images and everything else it would fetch."""

    def __init__(self):
        super().__init__()
        self.images, self.links, self.cells, self.headings = [], [], [], []
        self.items, self.tables, self.image_ids, self.text = [], [], [], []
        self.titles = []
        self._in = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "table":
            self.tables.append(attrs.get("id"))
        if tag == "img":
            self.images.append(attrs.get("src", ""))
            self.image_ids.append(attrs.get("id"))
            self.text.append(attrs.get("alt", ""))
        for name in ("src", "href"):
            if name in attrs and tag != "img":
                self.links.append(attrs[name])
        self._in = tag

    def handle_data(self, data):
        self.text.append(data)
        if self._in == "td":
            self.cells.append(data)
        if self._in == "h2":
            self.headings.append(data)
        if self._in in ("title", "h1"):
            self.titles.append(data)
        if self._in == "li":
            self.items.append(data)

    def handle_endtag(self, tag):
        self._in = None


TRACK_FIGURES = ["Solve rate against clause ratio", "Fuel per call", "Wall time per call"]
# The report's own figure names, as --figures-dir writes them.
TRACK_FIGURE_FILES = ["solve-rate", "fuel", "wall-time"]
TRACK_COLUMNS = 10
FILE_COLUMNS = 11
# Experiments side by side, of tracks.
COMPARISON_FIGURES = ["Solve rate per track by experiment",
                      "Cactus plot: calls solved against fuel and wall time",
                      "Median fuel per track against the first experiment"]
COMPARISON_FIGURE_FILES = ["solve-rate-by-experiment", "cactus", "fuel-scatter"]
CSV_HEADER = ["experiment", "module_sha256", "fuel_budget", "hyperparameters", "timeout_s",
              "memory_limit", "track_or_file", "calls", "solved", "solve_rate", "wilson_low",
              "wilson_high", "not_solved", "timed_out", "out_of_fuel", "out_of_memory", "errors",
              "fuel_p50", "fuel_p90", "wall_ms_p50"]
REPORTS_NOTE = ("The module reports only its all-false start and, when it finds one, a "
                "satisfying assignment, so no figure of how close an unsolved call came exists.")
FIGURE_FORMS = ("png", "svg", "pdf")


def decades_labelled(svg_path):
    """The exponents of the 10^k tick labels of a figure's SVG, which names each text it draws
    in a comment."""
    with open(svg_path) as file:
        return [int(k) for k in re.findall(r"<!-- \$\\mathdefault\{10\^\{(-?\d+)\}\}\$ -->",
                                           file.read())]


def nearest_rank(values, percent):
    values = sorted(values)
    return values[max(1, math.ceil(percent * len(values) / 100)) - 1]


# Synthetic records of a batch over one track, in both forms vek-host writes: version 1 (no
# schema_version, 64-bit figures as JSON numbers) and version 2 (the record's kind first,
# 64-bit figures as decimal strings, the fields that describe the experiment).
SYNTHETIC_TRACK = "num_variables=20,clause_ratio=4000"
BUILD_A, BUILD_B = "a" * 64, "b" * 64
NO_FUEL_LIMIT = (1 << 63) - 1
# What an unsolved call's last report counts: the all-false start's unsatisfied clauses. The
# report must show it nowhere.
START_LEFT = 4321
# (status, fuel consumed) per seed index; wall time 0.5 + index ms.
FEW_SOLVED = [("solved", 300), ("out_of_fuel", None), ("solved", 700), ("out_of_fuel", None)]
MOST_SOLVED = [("solved", 300), ("solved", 2500), ("solved", 700), ("not_solved", 4000)]


def record_head(form, kind):
    return {"record": kind, "schema_version": 2} if form == 2 else {}


def wide(form, value):
    """A figure that may exceed 2^53, as that form writes it."""
    return str(value) if form == 2 else value


def synthetic_call(form, index, outcome, budget, build, timeout):
    status, fuel = outcome
    returned = status not in ("out_of_fuel", "timed_out")
    line = {**record_head(form, "call"), "index": index, "seed": f"{index + 1:02x}" + "0" * 62,
            "track": SYNTHETIC_TRACK}
    if form == 2:
        line.update(clause_ratio=4000, num_variables=20, num_clauses=80)
    line.update(module_sha256=build, hyperparameters=None)
    if form == 2:
        line.update(timeout_s=timeout, memory_limit=None)
    report = ({"satisfies": True, "verdict": "satisfies"} if status == "solved" else
              {"satisfies": False, "verdict": "unsatisfied", "unsatisfied_clauses": START_LEFT})
    line.update(status=status, solved=status == "solved", error=None,
                reports=2 if returned else None, last_report=report if returned else None,
                fuel={"budget": wide(form, budget), "consumed": fuel,
                      "remaining": wide(form, budget - fuel) if returned else None},
                runtime_signature=wide(form, (1 << 64) - 1 - index), wall_time_ms=0.5 + index,
                solution=None)
    return line


def batch_records(form, outcomes, budget, build=BUILD_A, seeds=None, partial=False,
                  timeout=None):
    """A batch's call lines and then its summary line; `seeds` more than the outcomes with
    `partial` is a batch interrupted after those calls."""
    lines = [synthetic_call(form, index, outcome, budget, build, timeout)
             for index, outcome in enumerate(outcomes)]
    summary = {"track": SYNTHETIC_TRACK, "seeds": seeds or len(outcomes), "module_sha256": build,
               "fuel_budget": wide(form, budget)}
    if partial:
        summary.update(partial=True, interrupted_by="SIGINT")
    return lines + [{**record_head(form, "summary"), "summary": summary}]


def sweep_records(outcomes, ratios):
    """A sweep in schema version 2 over SYNTHETIC_TRACK's size at these ratios, two seeds each,
    with the calls of its first track only."""
    header = {"variables": [20], "ratios": ratios, "seeds": 2,
              "fuel_budget": str(NO_FUEL_LIMIT), "hyperparameters": None,
              "module_sha256": BUILD_A, "timeout_s": None, "memory_limit": None}
    calls = batch_records(2, outcomes, NO_FUEL_LIMIT)
    return [{**record_head(2, "sweep"), "sweep": header}, *calls]


def csv_row(label, build, budget, figures, timeout=""):
    """A row of the report's CSV for SYNTHETIC_TRACK."""
    return [label, build, str(budget), "", timeout, "", SYNTHETIC_TRACK, *figures.split()]


class ReportTest(SweepTestCase):
    """The report of a sweep and of a batch: a self-contained page whose images decode, with
    every figure also as PNG and SVG files."""

    def report(self, *inputs, options=()):
        output = self.path("report.html")
        result = subprocess.run([harness.ARGS.report_script, *inputs, "--output", output,
                                 "--curve-png", self.path("curve.png"),
                                 "--table-md", self.path("table.md"),
                                 "--csv", self.path("table.csv"),
                                 "--figures-dir", self.path("figures"), *options],
                                capture_output=True, text=True, timeout=300)
        return result, output

    def assert_honest(self, parser, stdout):
        """The page and the text say why there is no figure of how close an unsolved call came,
        and show none: no count of the clauses an unsolved call left unsatisfied."""
        text = " ".join(parser.text)
        self.assertIn(REPORTS_NOTE, " ".join(text.split()))
        self.assertIn(REPORTS_NOTE, stdout)
        for shown in (text, stdout):
            self.assertNotIn("unsatisfied", shown.lower())

    def check_page(self, page, headings, figure_files, title):
        from PIL import Image

        with open(page) as file:
            parser = ImageSources()
            parser.feed(file.read())
        self.assertEqual(parser.titles, [title, title])
        self.assertEqual(parser.links, [])
        self.assertEqual(len(parser.images), len(headings))
        self.assertEqual(parser.headings[:len(headings)], headings)
        for source in parser.images:
            prefix = "data:image/png;base64,"
            self.assertTrue(source.startswith(prefix))
            image = Image.open(io.BytesIO(base64.b64decode(source[len(prefix):], validate=True)))
            image.load()
            self.assertEqual(image.format, "PNG")
            self.assertGreater(min(image.size), 200)
            self.assertGreater(len(image.convert("RGB").getcolors(1 << 24)), 8)  # not blank
        written = [self.path("curve")] + [os.path.join(self.path("figures"), name)
                                           for name in figure_files]
        self.assertEqual(sorted(os.listdir(self.path("figures"))),
                         sorted(f"{name}.{kind}" for name in figure_files
                                for kind in FIGURE_FORMS))
        for stem in written:
            with self.subTest(figure=stem):
                with Image.open(stem + ".png") as image:
                    self.assertEqual(image.format, "PNG")
                root = ElementTree.parse(stem + ".svg").getroot()
                self.assertEqual(root.tag, "{http://www.w3.org/2000/svg}svg")
                with open(stem + ".pdf", "rb") as file:
                    pdf = file.read()
                self.assertTrue(pdf.startswith(b"%PDF-") and pdf.rstrip().endswith(b"%%EOF"))
        return parser

    def rows_of(self, cells, columns):
        return [cells[i:i + columns] for i in range(0, len(cells), columns)]

    def test_the_report_of_a_sweep(self):
        output = self.path("sweep.jsonl")
        self.sweep(output)
        result, page = self.report(output)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(f"vek-report: {len(TRACKS)} tracks; report written to", result.stdout)
        parser = self.check_page(page, TRACK_FIGURES, TRACK_FIGURE_FILES,
                                 f"Sweep report: {len(TRACKS)} tracks, {len(TRACKS) * SEEDS} calls")
        # The last tracks' calls went unsolved, and their last reports count what the
        # all-false start leaves unsatisfied: none of it shows.
        self.assert_honest(parser, result.stdout)
        cells = parser.cells
        self.assertEqual(len(cells), TRACK_COLUMNS * len(TRACKS))
        summaries = [line["summary"] for line in read_lines(output) if "summary" in line]
        rows = self.rows_of(cells, TRACK_COLUMNS)
        by_track = {f"num_variables={row[0]},clause_ratio={int(float(row[1]) * 1000)}": row
                    for row in rows}
        for summary in summaries:
            row = by_track[summary["track"]]
            self.assertEqual(row[2:4], [str(SEEDS), str(summary["solved"])])
            self.assertEqual(row[6:8], [str(summary["fuel_consumed"]["p50"]),
                                        str(summary["fuel_consumed"]["p90"])])
        with open(self.path("table.md")) as file:
            self.assertEqual(len(file.read().splitlines()), 2 + len(TRACKS))
        # The fuel axis is labelled at every decade from below the least fuel drawn to above
        # the most.
        fuel = [summary["fuel_consumed"][key] for summary in summaries for key in ("p50", "p90")]
        decades = decades_labelled(os.path.join(self.path("figures"), "fuel.svg"))
        self.assertEqual(decades, list(range(decades[0], decades[0] + len(decades))))
        self.assertLessEqual(10 ** decades[0], min(fuel))
        self.assertGreaterEqual(10 ** decades[-1], max(fuel))

    def test_the_shards_of_a_sweep_report_as_the_sweep(self):
        # Read together, the shards are the sweep's calls: the same table but for the wall
        # times (its last two columns), nothing flagged.
        def timeless_rows(page):
            title = f"Sweep report: {len(TRACKS)} tracks, {len(TRACKS) * SEEDS} calls"
            cells = self.check_page(page, TRACK_FIGURES, TRACK_FIGURE_FILES, title).cells
            return [row[:-2] for row in self.rows_of(cells, TRACK_COLUMNS)]
        whole = self.path("sweep.jsonl")
        self.sweep(whole)
        result, page = self.report(whole)
        self.assertEqual(result.returncode, 0, result.stderr)
        expected = timeless_rows(page)
        shards = [self.path(f"shard-{index}.jsonl") for index in range(3)]
        for index, shard in enumerate(shards):
            self.sweep(shard, "--shard", f"{index}/3")
        result, page = self.report(*shards)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("partial", result.stdout)
        self.assertEqual(timeless_rows(page), expected)
        # Shards without the others are a part of the sweep, and flagged so.
        result, _ = self.report(shards[0], shards[2])
        for index in (0, 2):
            self.assertIn(f"shard-{index}.jsonl: partial: shard {index}/3 of a sweep whose "
                          "shards 1/3 are not among the inputs", result.stdout)

    def test_batch_output_and_repeated_calls(self):
        # Calls of a batch written before they named their track: the summary after them does.
        # The same calls from a second file count once. Figures by hand: 3 of 4 solved, Wilson
        # 95% 0.301-0.954.
        def call(index, status, fuel, left=None):
            report = ({"satisfies": False, "verdict": "unsatisfied", "unsatisfied_clauses": left}
                      if left is not None else {"satisfies": True, "verdict": "satisfies"})
            return {"index": index, "seed": f"{index:064x}", "status": status,
                    "fuel": {"consumed": fuel}, "last_report": report, "wall_time_ms": 1.5 + index}
        calls = [call(0, "solved", 100), call(1, "solved", 300), call(2, "not_solved", 900, 7),
                 call(3, "solved", 200)]
        text = "".join(json.dumps(c) + "\n" for c in calls) + json.dumps(
            {"summary": {"track": "num_variables=20,clause_ratio=4000"}}) + "\n"
        first, second = self.path("a.jsonl"), self.path("b.jsonl")
        for path in (first, second):
            with open(path, "w") as file:
                file.write(text)
        result, page = self.report(first, second)
        self.assertEqual(result.returncode, 0, result.stderr)
        parser = self.check_page(page, TRACK_FIGURES, TRACK_FIGURE_FILES,
                                 "Batch report: 1 track, 4 calls")
        self.assertEqual(parser.cells, ["20", "4.000", "4", "3", "0.750", "0.301–0.954", "200",
                                        "900", "2.50", "4.50"])
        self.assertIn("4 calls, 3 solved, 4 repeated calls counted once", result.stdout)
        self.assert_honest(parser, result.stdout)

    def write_records(self, name, lines):
        """Records one a line; text as it is."""
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as file:
            file.write(lines if isinstance(lines, str) else
                       "".join(json.dumps(line) + "\n" for line in lines))
        return path

    def test_experiments_are_told_apart_and_flagged(self):
        # Per case: the inputs, their --label names, the experiments the report names in
        # order, the flags, what the experiments differ in, the page's title and the CSV's
        # rows. Figures by hand: FEW_SOLVED is 2 of 4 solved (Wilson 95% 0.150039-0.849961),
        # fuel p50 300 and p90 700 over the calls that returned, wall p50 1.5 ms; MOST_SOLVED 3
        # of 4 (0.300642-0.954413), fuel p50 700, p90 4000.
        few = "4 2 0.500000 0.150039 0.849961 0 0 2 0 0 300 700 1.5"
        most = "4 3 0.750000 0.300642 0.954413 1 0 0 0 0 700 4000 1.5"
        timed_out = [("solved", 300), ("timed_out", None), ("solved", 700), ("out_of_fuel", None)]
        killed = [json.dumps(line) for line in batch_records(2, MOST_SOLVED, 5000)[:4]]
        cases = [
            ("two budgets in one file are two experiments, neither deduplicated",
             {"budgets.jsonl": batch_records(1, FEW_SOLVED, 1000) +
                               batch_records(1, MOST_SOLVED, 5000)}, {},
             ["budgets/1", "budgets/2"],
             ["budgets.jsonl: mixed: calls of 2 experiments (budgets/1, budgets/2), which "
              "differ in fuel budget"], "fuel budget",
             "Comparison of 2 experiments: 1 track, 8 calls",
             [csv_row("budgets/1", BUILD_A, 1000, few), csv_row("budgets/2", BUILD_A, 5000, most)]),
            ("two builds, labelled",
             {"old.jsonl": batch_records(2, MOST_SOLVED, 5000, timeout=30),
              "new.jsonl": batch_records(2, timed_out, 5000, BUILD_B, timeout=30)},
             {"old.jsonl": "before", "new.jsonl": "after"}, ["before", "after"], [], "build",
             "Comparison of 2 experiments: 1 track, 8 calls",
             [csv_row("before", BUILD_A, 5000, most, "30"),
              csv_row("after", BUILD_B, 5000, "4 2 0.500000 0.150039 0.849961 0 1 1 0 0 300 700 "
                                              "1.5", "30")]),
            ("a batch interrupted after 3 of its 5 calls",
             {"cut.jsonl": batch_records(2, MOST_SOLVED[:3], 5000, seeds=5, partial=True)}, {},
             ["cut"], ["cut.jsonl line 4: partial: interrupted by SIGINT, 3 of 5 calls"], None,
             "Batch report: 1 track, 3 calls",
             [csv_row("cut", BUILD_A, 5000, "3 3 1.000000 0.438503 1.000000 0 0 0 0 0 700 2500 "
                                            "1.5")]),
            ("a batch killed while it wrote its fourth call: no summary, a line cut short",
             {"killed.jsonl": "\n".join(killed[:3] + [killed[3][:40]])}, {}, ["killed"],
             ["killed.jsonl: partial: line 4, the last, is cut short",
              "killed.jsonl: partial: 3 calls with no summary line of their batch after them"],
             None, "Batch report: 1 track, 3 calls",
             [csv_row("killed", BUILD_A, 5000, "3 3 1.000000 0.438503 1.000000 0 0 0 0 0 700 "
                                               "2500 1.5")]),
            ("the same calls in either form are one experiment, counted once",
             {"v1.jsonl": batch_records(1, FEW_SOLVED, 1000),
              "v2.jsonl": batch_records(2, FEW_SOLVED, 1000)}, {}, ["v1+v2"], [], None,
             "Batch report: 1 track, 4 calls", [csv_row("v1+v2", BUILD_A, 1000, few)]),
            ("a sweep that ran one of its two tracks",
             {"sweep.jsonl": sweep_records(MOST_SOLVED[2:], [4000, 4200])}, {}, ["sweep"],
             ["sweep.jsonl: partial: 2 of 4 calls of the sweep's grid"], None,
             "Sweep report: 1 track, 2 calls",
             [csv_row("sweep", BUILD_A, NO_FUEL_LIMIT, "2 1 0.500000 0.094531 0.905469 1 0 0 0 0 "
                                                       "700 4000 0.5")]),
        ]
        outputs = {}
        for number, (name, inputs, names, labels, flags, differ, title, rows) in enumerate(cases):
            with self.subTest(case=name):
                paths = {file: self.write_records(os.path.join(f"case-{number}", file), lines)
                         for file, lines in inputs.items()}
                options = [option for file, label in names.items()
                           for option in ("--label", f"{label}={paths[file]}")]
                shutil.rmtree(self.path("figures"), ignore_errors=True)
                result, page = self.report(*paths.values(), options=options)
                self.assertEqual(result.returncode, 0, result.stderr)
                outputs[name] = lines = result.stdout.splitlines()
                self.assertEqual([line.split(":")[0] for line in lines
                                  if line.startswith("experiment ")],
                                 [f"experiment {label}" for label in labels])
                self.assertEqual([line for line in lines if line.startswith("flagged: ")],
                                 [f"flagged: {flag}" for flag in flags])
                self.assertEqual([line for line in lines if line.startswith("the experiments ")],
                                 [f"the experiments differ in {differ}"] if differ else [])
                several = len(labels) > 1
                parser = self.check_page(page, COMPARISON_FIGURES if several else TRACK_FIGURES,
                                         COMPARISON_FIGURE_FILES if several
                                         else TRACK_FIGURE_FILES, title)
                self.assertEqual(parser.items, flags)
                self.assertEqual("cactus" in parser.image_ids, several)
                self.assert_honest(parser, result.stdout)
                self.assertNotIn(str(START_LEFT), result.stdout + " ".join(parser.text))
                with open(self.path("table.csv"), newline="") as file:
                    self.assertEqual(list(csv.reader(file)), [CSV_HEADER, *rows])
        self.assertIn("experiment v1+v2: build aaaaaaaaaaaa, fuel budget 1000, hyperparameters "
                      "none, timeout_s none, memory_limit default; 1 track, 4 calls, 2 solved, 4 "
                      "repeated calls counted once", outputs[cases[4][0]])

    def file_batch_lines(self, files, seeds):
        """Call lines as a batch over files writes them: each names its file and its formula's
        digest beside the fields of every call line; a file that could not be read gives error
        lines with no digest. Fuel and status vary with the file and the seed."""
        lines, index = [], 0
        for number, name in enumerate(files):
            for seed in range(seeds):
                unread = name.startswith("missing")
                solved = not unread and (number + seed) % 3 != 0
                status = "error" if unread else "solved" if solved else "not_solved"
                fuel = None if unread else 1000 * (number + 1) * (seed + 1) + 17 * seed
                lines.append({
                    "index": index, "file": name, "seed": f"{seed + 1:02x}" + "0" * 62,
                    "formula_sha256": None if unread else f"{number:064x}", "status": status,
                    "solved": solved, "error": "cannot open " + name if unread else None,
                    "last_report": None, "fuel": {"budget": (1 << 63) - 1, "consumed": fuel},
                    "wall_time_ms": None if unread else 0.5 + seed})
                index += 1
        return lines

    def write_lines(self, name, lines):
        with open(self.path(name), "w") as file:
            file.write("".join(json.dumps(line) + "\n" for line in lines))
            file.write(json.dumps({"summary": {"files": sorted({l["file"] for l in lines})}}))
        return self.path(name)

    def check_file_report(self, inputs, lines, files):
        """The page of a batch over these files: the run-length figure with a curve per file,
        and a table row per file whose figures are those of its call lines."""
        result, page = self.report(*inputs)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(f"vek-report: {len(files)} files; report written to", result.stdout)
        parser = self.check_page(page, ["Run-length distribution"], ["run-length"],
                                 f"Batch report: {len(files)} files, {len(lines)} calls")
        self.assertEqual(parser.tables, ["files"])
        rows = {row[0]: row for row in self.rows_of(parser.cells, FILE_COLUMNS)}
        self.assertEqual(sorted(rows), sorted(files))
        for name in files:
            with self.subTest(file=name):
                calls = [line for line in lines if line["file"] == name]
                solved = sum(call["solved"] for call in calls)
                fuel = [call["fuel"]["consumed"] for call in calls
                        if call["fuel"]["consumed"] is not None]
                expected_fuel = ([str(nearest_rank(fuel, 50)), str(nearest_rank(fuel, 90)),
                                  str(max(fuel))] if fuel else ["none"] * 3)
                errors = sum(call["status"] == "error" for call in calls)
                self.assertEqual(rows[name][2:10], [str(len(calls)), str(solved),
                                                    f"{solved / len(calls):.3f}", "0", str(errors),
                                                    *expected_fuel])
                # A curve per file, named with its solved runs.
                self.assertIn(f"{name}: {solved} of {len(calls)} runs solved", parser.items)
        return list(rows), [item.split(": ")[0] for item in parser.items]

    def test_the_report_of_a_batch_over_files(self):
        files = ["uf20-10.cnf", "flat30-1.cnf", "uf20-2.cnf.xz", "missing.cnf"]
        lines = self.file_batch_lines(files, 3)
        table, curves = self.check_file_report([self.write_lines("files.jsonl", lines)], lines,
                                               files)
        # Natural order: by the value of each run of digits, not character by character.
        natural = ["flat30-1.cnf", "missing.cnf", "uf20-2.cnf.xz", "uf20-10.cnf"]
        self.assertEqual(table, natural)
        self.assertEqual(curves, natural)

    def test_the_report_of_a_real_batch_over_files(self):
        files = []
        for number, ratio in enumerate(("3000", "4200")):
            generated = self.vek("generate", "--track", f"num_variables=100,clause_ratio={ratio}",
                                 "--seed", FIRST_SEED)
            files.append(self.path(f"random-{number}.cnf"))
            with open(files[-1], "w") as file:
                file.write(generated.stdout)
        files.append(self.path("missing.cnf"))
        result = self.vek("batch", *files, "--seeds", "4", "--first-seed", FIRST_SEED, "--json",
                          "--quiet")
        self.assertEqual(result.returncode, 1, result.stderr)  # the missing file's errors
        output = self.path("batch.jsonl")
        with open(output, "w") as file:
            file.write(result.stdout)
        lines = [json.loads(line) for line in result.stdout.splitlines()[:-1]]
        self.check_file_report([output], lines, files)

    def test_many_files_are_drawn_per_family(self):
        files = [f"uf50-{i:02d}.cnf" for i in range(8)] + [f"flat50-{i}.cnf" for i in range(6)]
        lines = self.file_batch_lines(files, 2)
        result, page = self.report(self.write_lines("many.jsonl", lines))
        self.assertEqual(result.returncode, 0, result.stderr)
        parser = self.check_page(page, ["Run-length distribution"], ["run-length"],
                                 f"Batch report: {len(files)} files, {len(lines)} calls")
        for family, count in (("uf50", 8), ("flat50", 6)):
            solved = sum(line["solved"] for line in lines if line["file"].startswith(family))
            self.assertIn(f"{family} ({count} files): {solved} of {2 * count} runs solved",
                          parser.items)
        self.assertEqual(len(parser.cells), FILE_COLUMNS * len(files))

    def test_the_version_is_vek_host_s(self):
        version = self.vek("--version").stdout.splitlines()[0]
        result = subprocess.run([harness.ARGS.report_script, "--version"], capture_output=True,
                                text=True, timeout=300)
        self.assertEqual((result.returncode, result.stdout),
                         (0, version.replace("vek-host", "vek-report") + "\n"))

    def test_bad_input_is_refused(self):
        def text(lines):
            return "".join(json.dumps(line) + "\n" for line in lines)

        def with_first_call(form, field, value):
            lines = batch_records(form, FEW_SOLVED, 1000)
            if field == "runtime_signature":
                lines[0][field] = value
            else:
                lines[0]["fuel"][field] = value
            return text(lines)

        low, high = text(batch_records(1, FEW_SOLVED, 1000)), text(batch_records(1, FEW_SOLVED,
                                                                                 5000))
        # Per case: the inputs and their text (None: no such file), further options, and what
        # the refusal says.
        cases = [
            ({"no-such.jsonl": None}, [], "cannot read"),
            ({"junk.jsonl": "{\"status\": \n"}, [], "line 1 of"),
            ({"stray.jsonl": json.dumps({"status": "solved", "seed": "00", "fuel": {}}) + "\n"},
             [], "ends with calls of a batch but no summary"),
            ({"empty.jsonl": ""}, [], "the input holds no calls"),
            ({"digests.jsonl": "".join(json.dumps(
                {"file": "a.cnf", "formula_sha256": digest, "seed": seed, "status": "solved",
                 "fuel": {}}) + "\n" for digest, seed in (("aa", "01"), ("bb", "02")))}, [],
             "'a.cnf' has another formula_sha256"),
            ({"newer.jsonl": json.dumps({"record": "call", "schema_version": 3}) + "\n"}, [],
             "newer.jsonl' was written by a newer vek-host: schema version 3"),
            # A budget rounded through a double on its way, as jq prints it.
            ({"rounded.jsonl": with_first_call(1, "budget", 9223372036854776000)}, [],
             "rounded.jsonl': the record's fuel.budget 9223372036854776000 is outside "
             "0..9223372036854775807"),
            ({"zeros.jsonl": with_first_call(2, "remaining", "0700")}, [],
             "zeros.jsonl': the record's fuel.remaining \"0700\" is neither an integer nor"),
            ({"signed.jsonl": with_first_call(2, "runtime_signature", "-1")}, [],
             "signed.jsonl': the record's runtime_signature -1 is outside "
             "0..18446744073709551615"),
            ({"x.jsonl": low}, ["--label", "name=elsewhere.jsonl"],
             "--label name=elsewhere.jsonl: 'elsewhere.jsonl' is none of the inputs"),
            ({os.path.join("one", "same.jsonl"): low, os.path.join("two", "same.jsonl"): high},
             [], "the label 'same' names 2 experiments, which differ in fuel budget"),
        ]
        for inputs, options, message in cases:
            with self.subTest(inputs=list(inputs)):
                for name, contents in inputs.items():
                    if contents is not None:
                        os.makedirs(os.path.dirname(self.path(name)), exist_ok=True)
                        with open(self.path(name), "w") as file:
                            file.write(contents)
                result, page = self.report(*map(self.path, inputs), options=options)
                self.assertEqual(result.returncode, 2)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(page))


if __name__ == "__main__":
    sys.exit(harness.run_test_class(globals(), ["--report-script"]))
