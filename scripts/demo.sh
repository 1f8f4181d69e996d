#!/usr/bin/env bash
# The main job: set up, build the x86_64 preset, and solve the default challenge through the
# module as a host does (vek-host solve: track num_variables=10000,clause_ratio=4200, seed 0).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native >/dev/null
exec build/native/vek-host solve "$@"
