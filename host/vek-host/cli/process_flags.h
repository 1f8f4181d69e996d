// How a command runs its calls: served one after another by a process, once the module is
// proven to give the same figures that way (see run/reuse_probe.h), or each in a process of its
// own. batch and sweep serve them unless told otherwise; audit gives each replay a process of
// its own unless told otherwise, so that a replay never depends on a process's reuse.
#pragma once

#include <CLI/CLI.hpp>

namespace vek::host {

void add_fresh_process_option(CLI::App& command, bool& fresh);
void add_reuse_processes_option(CLI::App& command, bool& reuse);

} // namespace vek::host
