// How a call ended, from what its process left: the report it wrote, its standard output and
// error, and, when the process ended inside the call, how it ended. One reading for a call's own
// process and for a process that serves call after call, so that both tell a call's end alike.
#pragma once

#include "host/vek-host/run/call_outcome.h"

#include <cstdint>
#include <string>

namespace vek::host {

struct ProcessEnd {
    int status = 0;              // the wait status; ignored when the call returned
    bool interrupted = false;    // the tool ended the process on an interruption
    bool timed_out = false;      // the tool ended the process at the call's deadline
    std::uint64_t closed_ns = 0; // when the tool saw the process end, or the call come back
};

// Throws std::runtime_error on a report no process of the tool writes.
RunOutcome call_ending(std::string_view report, std::string module_stdout,
                       std::string module_stderr, const ProcessEnd& end);

} // namespace vek::host
