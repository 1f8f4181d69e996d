#!/usr/bin/env bash
# The main job: set up, build the x86_64 preset, and solve through the module as a host does:
# first the default challenge (track num_variables=10000,clause_ratio=4200, a hard one near the
# threshold, which the solver may or may not solve), then an easy shipped formula, whose
# solution is verified, then a small sweep over clause ratios 3.0 to 4.5 at two sizes and its
# report, a web page. Exits 0 when the module ran correctly, whatever the first result.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --demo
cmake --preset native >/dev/null
cmake --build --preset native >/dev/null

work=build/demo
mkdir -p "$work"
rm -f "$work/default.txt" "$work/solution.txt"

echo "== the default challenge: vek-host solve $*"
status=0
# From /dev/null: the default challenge, whatever standard input the demo was started with.
build/native/vek-host solve "$@" < /dev/null > "$work/default.txt" || status=$?
cat "$work/default.txt"
# 0 solved, 1 not solved, 3 out of fuel (with --fuel): the module ran. 2 is bad usage, and a
# call that failed (status 1 with an error result) or any other status is not a correct run.
if [ "$status" -eq 2 ] || [ "$status" -gt 3 ] ||
  { [ "$status" -eq 1 ] && grep -q '^result *error' "$work/default.txt"; }; then
  echo "demo: vek-host solve did not run correctly (exit status $status)" >&2
  exit 1
fi
echo
echo "== an easy formula: vek-host solve examples/random-1000.cnf.xz"
build/native/vek-host solve examples/random-1000.cnf.xz --solution-output "$work/solution.txt"
echo
echo "== its solution, checked: vek-host verify"
build/native/vek-host verify examples/random-1000.cnf.xz --solution-file "$work/solution.txt"

sweep=build/native/demo-sweep
mkdir -p "$sweep"
rm -f "$sweep/sweep.jsonl"
echo
echo "== a sweep over clause ratios 3.0 to 4.5 at two sizes"
build/native/vek-host sweep --variables 1000,10000 --ratios 3000:4500:100 --seeds 8 \
  --first-seed 5a17e3c0b2d94f615a17e3c0b2d94f615a17e3c0b2d94f615a17e3c0b2d94f61 \
  --output "$sweep/sweep.jsonl"
scripts/sweep-report.py "$sweep/sweep.jsonl" --output "$sweep/report.html" >/dev/null
echo
echo "demo: the sweep's report is $(pwd)/$sweep/report.html"
