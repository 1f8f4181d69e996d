// What every command's action does around the command's own work. main runs the actions of the
// commands registered in turn; the one of the command the line named runs its work, the others
// return -1. The work runs under the memory limit, put in effect first, so that everything the
// command reads or has the module allocate is held within it.
#pragma once

#include "host/vek-host/cli/commands.h"

#include <CLI/CLI.hpp>

#include <cstddef>
#include <functional>
#include <string>

namespace vek::host {

// The action of `command`: -1 unless the line named it; otherwise the memory limit that
// `memory_limit` (the text of the command's --memory-limit, empty for the default) sets for
// `processes` processes at a time, then `work`, whose status it returns. Both values are read
// when the action runs, once the line is parsed (--jobs is counted only then): they must live as
// long as the action, as the options that `work` holds do.
CommandAction command_action(const CLI::App& command, const std::string& memory_limit,
                             const std::size_t& processes, std::function<int()> work);

// The same for a command that runs one process at a time.
CommandAction command_action(const CLI::App& command, const std::string& memory_limit,
                             std::function<int()> work);

} // namespace vek::host
