// What a batch's summary is made of: the calls' JSON lines tallied by how they ended, with their
// fuel and wall times kept for percentiles. A batch tallies its calls as they arrive; a sweep
// tallies each track's calls, those read back from an earlier run's output as well.
#pragma once

#include "host/vek-host/batch/batch_progress.h"
#include "host/vek-host/batch/percentiles.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vek::host {

// What a tally takes of one call's line.
struct CallFigures {
    std::string status;
    // None when the call never returned.
    std::optional<std::int64_t> fuel_consumed;
    double wall_time_ms = 0;
    // The line's "error" when the status is "error"; empty otherwise.
    std::string error;

    bool operator==(const CallFigures&) const = default;
};

// The figures of a call's JSON line as the batch worker wrote it (see solve_batch_call); a
// line read back from a file may lack any key, which is a JSON exception then.
CallFigures call_figures(const nlohmann::ordered_json& call);

class BatchTally {
public:
    void add(std::uint64_t index, const CallFigures& call);
    void add(std::uint64_t index, const nlohmann::ordered_json& call) {
        add(index, call_figures(call));
    }
    // Whether the figures add() takes from a line read back are ones a call can have: fuel
    // consumed null or a count in 0..2^63-1, a wall time of at least 0 ms.
    static bool figures_in_range(const nlohmann::ordered_json& call);

    const BatchCounts& counts() const noexcept { return counts_; }
    // The error of the call with the lowest seed index that ended in one.
    const std::optional<std::pair<std::uint64_t, std::string>>& first_error() const noexcept {
        return first_error_;
    }
    // None when no call returned.
    std::optional<Percentiles<std::int64_t>> fuel_consumed() const;
    std::optional<Percentiles<double>> wall_time_ms() const;

    // {"solved", "solve_rate", "not_solved", "out_of_fuel", "out_of_memory", "errors",
    // "fuel_consumed",
    //  "wall_time_ms"}, the percentiles as {"p50", "p90", "max"} or null.
    nlohmann::ordered_json figures_json() const;

private:
    BatchCounts counts_;
    std::vector<std::int64_t> fuel_consumed_;
    std::vector<double> wall_time_ms_;
    std::optional<std::pair<std::uint64_t, std::string>> first_error_;
};

} // namespace vek::host
