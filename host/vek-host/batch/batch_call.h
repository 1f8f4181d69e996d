// One call of a batch, as a batch worker runs it: draws the challenge of a track, or reads the
// formula of a file, for one seed of the batch's seed rule, solves it in a child process of the
// worker and judges the answer there, next to the challenge.
#pragma once

#include "challenges/satisfiability/challenge.h"
#include "host/vek-host/batch/batch_call_result.h"
#include "host/vek-host/batch/read_once_input.h"
#include "host/vek-host/run/module_options.h"

#include <cstdint>
#include <string>

namespace vek::host {

// What the call solves: seed `seed_index` of the batch's seed rule, on a track or for a file.
struct BatchCallInput {
    std::uint64_t index = 0;
    std::uint64_t seed_index = 0;
    challenges::satisfiability::Seed first_seed{};
    // The track to draw on, with its text; or, when `file` is not empty, the DIMACS file.
    const challenges::satisfiability::Track* track = nullptr;
    std::string track_text;
    std::string file;
    // For a file that can be read only once: the batch's read of it, lent to the call (which
    // sets its seed), in place of a read of the file.
    ReadOnceInput* read_once = nullptr;
};

// The JSON line of the call (see call_line), with its figures: its head, what it was run with,
// then the call's report and its solution. A module that could not be loaded gives only the load
// failure; a file that could not be read, a line of its own with the status "error".
BatchCallResult solve_batch_call(const ModuleOptions& module, const BatchCallInput& input);

// The line of a call that gave no outcome of its own, with the status "error" and `error`: its
// worker died before it delivered the result, say. A file's call names neither a digest nor a
// size, as one whose file could not be read.
BatchCallResult failed_batch_call(const ModuleOptions& module, const BatchCallInput& input,
                                  const std::string& error);

} // namespace vek::host
