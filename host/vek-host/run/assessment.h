// What a call achieved, as the host judges it. The module's last report is its answer (a host
// keeps the latest solution saved), and it counts as a solution only once the host itself has
// checked it against every clause of the challenge.
#pragma once

#include "host/vek-host/io/flat_challenge.h"
#include "host/vek-host/io/verification.h"
#include "host/vek-host/run/call_outcome.h"
#include "host/vek-host/sys/exit_status.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace vek::host {

struct Assessment {
    enum class Status { solved, not_solved, out_of_fuel, out_of_memory, timed_out, error };
    Status status = Status::error;
    // The verdict on the last report, when the call returned at least one.
    std::optional<Verdict> last_report;
    // The last report holds only zeros: for this module, the start it reports before its search
    // (and then its answer, when the search found no model). Its unsatisfied clauses are the
    // formula's all-positive ones, which says nothing about where the search ended.
    bool last_report_all_false = false;
    // Budget minus what was left, when the call returned.
    std::optional<std::int64_t> fuel_consumed;
};

Assessment assess(const FlatChallenge& challenge, std::int64_t fuel_budget,
                  const RunOutcome& outcome);

// "solved", "not_solved", "out_of_fuel", "out_of_memory", "error": the names in JSON output.
std::string_view status_name(Assessment::Status status) noexcept;

// The tool's exit status for a call that ended so.
int exit_status(Assessment::Status status) noexcept;

} // namespace vek::host
