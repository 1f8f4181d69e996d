#!/usr/bin/env bash
# Fails when a C or C++ file of the tree is not formatted as .clang-format says.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z --cached --others --exclude-standard -- '*.c' '*.cpp' '*.h' |
  xargs -0 clang-format-19 --dry-run --Werror
