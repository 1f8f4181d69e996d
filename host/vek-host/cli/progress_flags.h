// The options of the commands that show their progress on standard error (batch, sweep): -q to
// show none, -v for more of it, and a prefix that tells the lines of several runs apart.
#pragma once

#include "host/vek-host/batch/batch_progress.h"

#include <CLI/CLI.hpp>

namespace vek::host {

// `prefix_default` says what the prefix is when it is not given.
void add_progress_options(CLI::App& command, ProgressOptions& options,
                          const std::string& prefix_default);

} // namespace vek::host
