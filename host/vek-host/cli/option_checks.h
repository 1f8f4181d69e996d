// Checks of command-line values that CLI11 would otherwise take too loosely: a path or a value
// must not be empty (an empty one would silently select the default instead), and a count or a
// number of seconds is plain decimal (CLI11 reads 010 as octal and 0x10 as hexadecimal, skips
// leading spaces, and clamps what does not fit).
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>

namespace vek::host {

// "empty path" for an empty value.
CLI::Validator non_empty_path();

// "empty value" for an empty value.
CLI::Validator non_empty_value();

// A path to load a module from: not empty, and a bare file name is taken relative to the current
// directory ("./name") instead of being searched for on the library path.
CLI::Validator module_path_check();

// Decimal digits only, a value in 0..highest; leading zeros are decimal too (010 is ten).
CLI::Validator decimal_count(std::uint64_t highest);
// The same, a value in lowest..highest.
CLI::Validator decimal_count_in(std::uint64_t lowest, std::uint64_t highest);

// A positive number of seconds in decimal: digits with an optional fraction ("5", "0.25").
CLI::Validator decimal_seconds();

// The --jobs option of the commands that run calls in a worker pool: a decimal count from 1 to
// 4096. Left out (`jobs` still 0 once the command's options are parsed), it is the CPUs the
// process may use.
CLI::Option* add_jobs_option(CLI::App& command, std::size_t& jobs);

} // namespace vek::host
