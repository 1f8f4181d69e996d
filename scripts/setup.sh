#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the cross build need; with --demo,
# leaves out those only the tests need. Idempotent: when everything is present it changes
# nothing and asks no package server.
set -euo pipefail

packages=(
  cmake ninja-build python3
  clang-19 lld-19 llvm-19-dev llvm-19-tools libclang-rt-19-dev clang-format-19
  qemu-user
  libc6-dev-arm64-cross libstdc++-12-dev-arm64-cross libgcc-12-dev-arm64-cross binutils-aarch64-linux-gnu
  # The package test's hosts built by the GNU compilers, for aarch64 too.
  gcc g++ gcc-aarch64-linux-gnu g++-aarch64-linux-gnu
  libgtest-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev libzstd-dev libsodium-dev
  # SHA-256 of formula texts at the speed they are read (the processor's SHA instructions).
  libssl-dev
  # The manual page of vek-host, the package's pkg-config file test, batches spread by parallel.
  help2man pkgconf parallel
  # vek-host reads compressed formulas: gzip, xz, bzip2 (zstd above).
  zlib1g-dev liblzma-dev libbz2-dev
  # The host tools' libraries for the aarch64 build of vek-host.
  libzstd-dev:arm64 libsodium-dev:arm64 zlib1g-dev:arm64 liblzma-dev:arm64 libbz2-dev:arm64
  libssl-dev:arm64
  # The sweep report's plots, and the decoder its test reads them back with.
  python3-matplotlib python3-pil
)
# The one-node Slurm cluster that runs the guide's job array in the tests; jq, through which
# the tests pass records as users do; the records' schema test's validator, and pandas for the
# README's recipe; man, through which the package test finds the installed manual pages.
test_packages=(slurm-wlm munge jq python3-jsonschema python3-pandas man-db)
case "${1:-}" in
  --demo) ;;
  "") packages+=("${test_packages[@]}") ;;
  *) echo "usage: scripts/setup.sh [--demo]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

run_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

echo "setup: installing ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  run_as_root dpkg --add-architecture arm64
fi
run_as_root apt-get update -qq
run_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
