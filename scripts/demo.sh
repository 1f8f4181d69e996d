#!/usr/bin/env bash
# The main job: set up, build the x86_64 preset, and solve the default challenge through the
# module as a host does (vek-host solve: track num_variables=10000,clause_ratio=4200, seed 0),
# then a small sweep over clause ratios 3.0 to 4.5 at two sizes and its report, a web page.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native >/dev/null
status=0
build/native/vek-host solve "$@" || status=$?

sweep=build/native/demo-sweep
mkdir -p "$sweep"
rm -f "$sweep/sweep.jsonl"
echo
build/native/vek-host sweep --variables 1000,10000 --ratios 3000:4500:100 --seeds 8 \
  --first-seed 5a17e3c0b2d94f615a17e3c0b2d94f615a17e3c0b2d94f615a17e3c0b2d94f61 \
  --output "$sweep/sweep.jsonl"
scripts/sweep-report.py "$sweep/sweep.jsonl" --output "$sweep/report.html" >/dev/null
echo
echo "demo: the sweep's report is $(pwd)/$sweep/report.html"
exit "$status"
