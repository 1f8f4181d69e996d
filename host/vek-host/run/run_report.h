// One call of the module as the tool shows it: to people as labelled lines, and as JSON. Clause
// and variable numbers count from 1, in the challenge's own order.
#pragma once

#include "host/vek-host/io/flat_challenge.h"
#include "host/vek-host/io/report_text.h"
#include "host/vek-host/run/assessment.h"
#include "host/vek-host/run/call_outcome.h"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace vek::host {

struct RunReport {
    const FlatChallenge& challenge;
    std::int64_t fuel_budget;
    const RunOutcome& outcome;
    const Assessment& assessment;
};

// The lines "result" through "wall time".
void print_run(LabelledLines& lines, const RunReport& run);

// {"status", "solved", "error", "reports", "last_report", "fuel", "runtime_signature",
//  "memory", "host_heap", "wall_time_ms"} and "module_stderr" when the module wrote there; what
// the call could not tell is null. The fuel's budget and remaining and the signature are written
// as 64-bit figures are (see record_format.h).
nlohmann::ordered_json run_json(const RunReport& run);

// A duration as records write it: milliseconds to the nanosecond, so that the number a record
// shows is the decimal it stands for (0.229653, not the product's 0.22965300000000002).
double recorded_milliseconds(double seconds) noexcept;

} // namespace vek::host
