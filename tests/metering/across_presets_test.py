#!/usr/bin/env python3
"""The two presets' builds of the module are two files of one metering: their metering
identities agree, and this build's vek-host replays the other build's records natively.

    across_presets_test.py --this-build DIR --other-build DIR [--this-emulator ARG]...
                           [--other-emulator ARG]... --work-dir DIR CLASS

Each build directory holds vek-host beside the libtalvex.so it loads, and the digests of the
module's translation units (metering-manifest/*.metering.sha256); an emulator runs a build for
another architecture. When the other build has not been built, the test is skipped (status 77).
"""

import argparse
import json
import os
import pathlib
import shutil
import subprocess
import sys
import unittest

SKIPPED = 77
TRACK = "num_variables=100,clause_ratio=4200"
SEEDS = 4
ARGS = None


def vek(build, emulator, *args):
    command = [*emulator, os.path.join(build, "vek-host"), *args]
    return subprocess.run(command, capture_output=True, text=True, timeout=900)


def this_vek(*args):
    return vek(ARGS.this_build, ARGS.this_emulator, *args)


def other_vek(*args):
    return vek(ARGS.other_build, ARGS.other_emulator, *args)


def unit_digests(build):
    """Each translation unit's metering digest, by the name of its file."""
    folder = pathlib.Path(build) / "metering-manifest"
    return {path.name: path.read_text().strip() for path in folder.glob("*.metering.sha256")}


class IdentityTest(unittest.TestCase):
    def identity(self, run):
        solve = run("solve", "--track", "num_variables=20,clause_ratio=4200", "--json")
        self.assertIn(solve.returncode, (0, 1), solve.stderr)  # solved or not
        return json.loads(solve.stdout)["metering_sha256"]

    def test_both_builds_name_one_metering(self):
        this, other = self.identity(this_vek), self.identity(other_vek)
        self.assertIsNotNone(this, "this build names no metering")
        ours, theirs = unit_digests(ARGS.this_build), unit_digests(ARGS.other_build)
        differing = sorted(name for name in set(ours) | set(theirs)
                           if ours.get(name) != theirs.get(name))
        self.assertEqual(this, other,
                         "the instrumented code differs in these units: " + ", ".join(differing))


class AuditTest(unittest.TestCase):
    def setUp(self):
        self.work = os.path.join(ARGS.work_dir, self.id().rsplit(".", 1)[-1])
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)

    def write(self, name, lines):
        path = os.path.join(self.work, name)
        with open(path, "w") as file:
            file.writelines(json.dumps(line) + "\n" for line in lines)
        return path

    def test_each_builds_records_replay_with_the_other(self):
        # Both ways: the other build's batch audited by this one, and this build's by the other.
        for maker, auditor, direction in ((other_vek, this_vek, "the other's records here"),
                                          (this_vek, other_vek, "this build's records there")):
            with self.subTest(direction):
                self.check_replays(maker, auditor)

    def check_replays(self, maker, auditor):
        made = maker("batch", "--track", TRACK, "--seeds", str(SEEDS), "--json", "--quiet")
        self.assertEqual(made.returncode, 0, made.stderr)
        records = [json.loads(line) for line in made.stdout.splitlines()]
        auditing_build = json.loads(auditor("solve", "--track", TRACK, "--json").stdout)
        # Two files of one metering, or the test shows nothing.
        self.assertNotEqual(records[0]["module_sha256"], auditing_build["module_sha256"])
        self.assertEqual(records[0]["metering_sha256"], auditing_build["metering_sha256"])

        def tampered(edit):
            copy = json.loads(json.dumps(records))
            edit(copy[1])
            return copy
        cases = [
            ("as made", records, 0, [f"agree          {SEEDS}\n",
                                     "replayed with a build of the same metering"]),
            ("a figure altered", tampered(lambda r: r["fuel"].update(
                consumed=r["fuel"]["consumed"] + 1)), 1, ["differ         1\n",
                                                          "    fuel.consumed: the record has"]),
            ("another metering", tampered(lambda r: r.update(metering_sha256="cd" * 32)), 2,
             ["index 1) was made by the module build " + records[1]["module_sha256"]
              + " of metering " + "cd" * 32]),
        ]
        for name, lines, status, expected in cases:
            with self.subTest(name):
                audit = auditor("audit", self.write("records.json", lines))
                self.assertEqual(audit.returncode, status, audit.stdout + audit.stderr)
                for text in expected:
                    self.assertIn(text, audit.stdout + audit.stderr)

def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--this-build", required=True)
    parser.add_argument("--other-build", required=True)
    parser.add_argument("--this-emulator", action="append", default=[])
    parser.add_argument("--other-emulator", action="append", default=[])
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("test_class", choices=["IdentityTest", "AuditTest"])
    ARGS = parser.parse_args()
    if not all(os.path.exists(os.path.join(ARGS.other_build, name))
               for name in ("vek-host", "libtalvex.so")):
        print(f"skipped: {ARGS.other_build} has not been built")
        return SKIPPED
    suite = unittest.TestLoader().loadTestsFromTestCase(globals()[ARGS.test_class])
    return 0 if unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
