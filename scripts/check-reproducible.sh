#!/usr/bin/env bash
# Builds libtalvex.so twice from copies of the tree in two unrelated directories, for each
# preset given (default: native aarch64), and fails unless the two modules are byte-identical:
# block costs, constants and code must not depend on paths, time or the build machine's state.
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(native aarch64)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for copy in first second/nested; do
  mkdir -p "$work/$copy/tree"
  git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$work/$copy/tree"
done

for preset in "${presets[@]}"; do
  for copy in first second/nested; do
    (cd "$work/$copy/tree" && cmake --preset "$preset" -B "$work/$copy/build-$preset" >/dev/null &&
      cmake --build "$work/$copy/build-$preset" --target talvex >/dev/null)
  done
  if cmp "$work/first/build-$preset/libtalvex.so" "$work/second/nested/build-$preset/libtalvex.so"; then
    echo "reproducible: $preset libtalvex.so ($(sha256sum < "$work/first/build-$preset/libtalvex.so" | cut -c1-16))"
  else
    echo "not reproducible: the two $preset builds of libtalvex.so differ" >&2
    exit 1
  fi
done
