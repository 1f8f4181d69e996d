#!/usr/bin/env bash
# Every test: set up, then build and test the x86_64 preset, the aarch64 preset (tests under
# qemu-user) and the sanitizer preset (the plain build under ASan and UBSan), check that the
# x86_64 and aarch64 builds have the same metering manifests, and that two builds of the module
# in different directories are byte-identical.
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

echo "== metering across presets"
/usr/bin/python3 tests/metering/compare_manifests.py build/native build/aarch64

echo "== reproducibility"
scripts/check-reproducible.sh
