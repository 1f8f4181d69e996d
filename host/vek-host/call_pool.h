// Runs many calls of the module, each in its own process, at most `jobs` at a time. The tool
// stays single-threaded: one poll loop reads the pipes of every running process, and the next
// call starts as soon as one finishes.
#pragma once

#include "host/vek-host/call_outcome.h"
#include "host/vek-host/module_process.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vek::host {

// `prepare(i)` gives call i's request (its challenge must stay alive until the call's process
// has started); `finished(i, outcome)` receives each outcome, in the order the processes end,
// and returns false to start no further calls (those running are still finished and handed
// over).
void run_calls(std::uint64_t count, std::size_t jobs,
               const std::function<CallRequest(std::uint64_t)>& prepare,
               const std::function<bool(std::uint64_t, RunOutcome)>& finished);

} // namespace vek::host
