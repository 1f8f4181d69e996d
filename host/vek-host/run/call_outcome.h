// How one call of the module, run in a process of its own, ended, and what it left behind.
#pragma once

#include "host/heap/host_heap.h"
#include "host/loader/module_loader.h"
#include "host/vek-host/run/child_report.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vek::host {

struct RunOutcome {
    enum class Ending {
        returned,      // entry_point returned; everything below the call is known
        out_of_fuel,   // the module ended the process with status 87 inside the call
        out_of_memory, // the host heap refused a request at its limit; the module gave up
        crashed,       // the process ended any other way before the call returned
        timed_out,     // the call ran past its wall-clock limit, and its process was ended
    };
    Ending ending = Ending::crashed;

    // returned: what the call produced.
    CallOutcome call;
    MeteringFigures figures;
    HeapFigures heap{};

    // out_of_fuel: the signature from the module's exhaustion line, when it printed one.
    std::optional<std::uint64_t> exhaustion_signature;
    // out_of_memory: the request the heap refused.
    RefusedRequest refused_request;
    // crashed: why, in one sentence.
    std::string failure;

    // What the module wrote to its standard output and standard error.
    std::string module_stdout;
    std::string module_stderr;

    // From the start of the call until it returned, or until its process ended.
    double wall_seconds = 0;
};

} // namespace vek::host
