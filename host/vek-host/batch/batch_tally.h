// What a batch's summary is made of: the calls' JSON lines tallied by how they ended, with their
// fuel and wall times kept for percentiles. A batch tallies its calls as they arrive; a sweep
// tallies each track's calls, those read back from an earlier run's output as well.
#pragma once

#include "host/vek-host/batch/batch_progress.h"
#include "host/vek-host/batch/percentiles.h"
#include "host/vek-host/batch/record_fields.h"
#include "host/vek-host/batch/record_reader.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vek::host {

class BatchTally {
public:
    // What the tally keeps of each call for its exact percentiles: its fuel and its wall time.
    static constexpr std::uint64_t kBytesPerCall = sizeof(std::int64_t) + sizeof(double);

    // Takes the room for `calls` calls at once, so that the tally holds what it counts rather
    // than what doubling its storage leaves.
    void reserve(std::uint64_t calls);
    void add(std::uint64_t index, const CallFigures& call);
    void add(std::uint64_t index, const nlohmann::ordered_json& call) {
        add(index, call_figures(call));
    }
    // The figures of figures_json read back through `figures` (a summary, or a file's entry in
    // it) against this tally's: "<prefix><figure>: the summary has X, the lines Y" for each that
    // differs, in figures_json's order, a percentile's p50, p90 and max each on its own. The
    // summary claims them all, and every figure it gives is compared: "solved", "out_of_fuel"
    // and "errors" it must give, as every summary has them; a summary of schema version 1 has no
    // "timed_out", and its "not_solved" counts the timed-out calls as well. A figure given that
    // is not of its type is refused through `figures`.
    std::vector<std::string> figure_differences(const RecordFields& figures,
                                                const std::string& prefix) const;

    const BatchCounts& counts() const noexcept { return counts_; }
    // The error of the call with the lowest seed index that ended in one.
    const std::optional<std::pair<std::uint64_t, std::string>>& first_error() const noexcept {
        return first_error_;
    }
    // None when no call returned.
    std::optional<Percentiles<std::int64_t>> fuel_consumed() const;
    std::optional<Percentiles<double>> wall_time_ms() const;

    // {"solved", "solve_rate", "not_solved", "timed_out", "out_of_fuel", "out_of_memory",
    //  "errors", "fuel_consumed", "wall_time_ms"}, the percentiles as {"p50", "p90", "max"} or
    //  null.
    nlohmann::ordered_json figures_json() const;

private:
    BatchCounts counts_;
    std::vector<std::int64_t> fuel_consumed_;
    std::vector<double> wall_time_ms_;
    std::optional<std::pair<std::uint64_t, std::string>> first_error_;
};

} // namespace vek::host
