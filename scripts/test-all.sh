#!/usr/bin/env bash
# Every test: set up, then build and test the x86_64 preset, the aarch64 preset (tests under
# qemu-user) and the sanitizer preset (the plain build under ASan and UBSan), and check that two
# builds of the module in different directories are byte-identical.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

echo "== format"
scripts/check-format.sh

for preset in native aarch64 sanitize; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

echo "== reproducibility"
scripts/check-reproducible.sh
