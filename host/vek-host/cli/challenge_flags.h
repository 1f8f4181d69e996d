// The options that name a command's challenge (--seed, --track, --dimacs, --challenge and the
// positional FILE), with the exclusions between them.
#pragma once

#include "host/vek-host/io/challenge_source.h"

#include <CLI/CLI.hpp>

namespace vek::host {

void add_challenge_options(CLI::App& command, ChallengeOptions& options);

} // namespace vek::host
