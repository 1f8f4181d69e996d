// The subcommands of vek-host. Each registers its options on the command line parser and returns
// the action to run once the line has been parsed; an action returns the process exit status.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>

namespace vek::host {

using CommandAction = std::function<int()>;

// Exit status for bad usage or bad input.
inline constexpr int kUsageError = 2;

CommandAction add_demo_command(CLI::App& app);
CommandAction add_generate_command(CLI::App& app);

// The module built next to this executable.
std::string default_module_path();

} // namespace vek::host
