// The subcommands of vek-host. Each registers its options on the command line parser and returns
// the action to run once the line has been parsed; an action returns the process exit status.
#pragma once

#include "host/vek-host/sys/exit_status.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <string>

namespace vek::host {

using CommandAction = std::function<int()>;

CommandAction add_solve_command(CLI::App& app);
CommandAction add_batch_command(CLI::App& app);
CommandAction add_verify_command(CLI::App& app);
CommandAction add_generate_command(CLI::App& app);
CommandAction add_sweep_command(CLI::App& app);
CommandAction add_merge_command(CLI::App& app);
CommandAction add_audit_command(CLI::App& app);

// The module built next to this executable.
std::string default_module_path();

} // namespace vek::host
