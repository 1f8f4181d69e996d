// --memory-limit BYTES (K, M, G suffixes): the memory limit of each of vek-host's processes, one
// figure for a call's challenge and its module's heap together. A limit given holds for every
// process on its own. The default is a safe share of what the system lets the process have (the
// tightest of physical memory, available memory, the control group's limit and the rlimits):
// half of it, divided by the jobs, the calls that run at a time.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

namespace vek::host {

// The option's text stays in `text`, empty when the option was not given.
void add_memory_limit_option(CLI::App& command, std::string& text);

// Half the system's bound on this process's memory, shared by `processes` processes.
std::uint64_t default_memory_limit(std::uint64_t processes) noexcept;

// Puts the limit in effect in this process and the processes it starts: the host heap refuses
// requests beyond it, and the tool's own reading checks against it. A request of the tool's own
// (drawing a challenge) that the heap refuses ends the tool with the usage status and a message
// naming the request and the limit.
void apply_memory_limit(const std::string& text, std::uint64_t processes = 1);

} // namespace vek::host
