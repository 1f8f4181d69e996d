#!/usr/bin/env bash
# The main job: set up, build the x86_64 preset, and solve a challenge through the host.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native >/dev/null
exec build/native/vek-host demo "$@"
