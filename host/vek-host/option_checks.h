// Checks of command-line values that CLI11 would otherwise take too loosely: a path must not be
// empty (an empty path would silently select the default instead), and a count is plain decimal
// (CLI11 reads 010 as octal and 0x10 as hexadecimal, and clamps what does not fit).
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>

namespace vek::host {

// "empty path" for an empty value.
CLI::Validator non_empty_path();

// A path to load a module from: not empty, and a bare file name is taken relative to the current
// directory ("./name") instead of being searched for on the library path.
CLI::Validator module_path_check();

// Decimal digits only, a value in 0..highest; leading zeros are decimal too (010 is ten).
CLI::Validator decimal_count(std::uint64_t highest);

} // namespace vek::host
