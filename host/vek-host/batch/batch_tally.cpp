#include "host/vek-host/batch/batch_tally.h"

#include "host/vek-host/run/assessment.h"

#include <cstdint>

namespace vek::host {
namespace {

using Json = nlohmann::ordered_json;
using Status = Assessment::Status;

// The counts of figures_json that merge reads back from a shard's summary.
constexpr const char* kSolved = "solved";
constexpr const char* kOutOfFuel = "out_of_fuel";
constexpr const char* kErrors = "errors";

template <class T>
std::optional<Percentiles<T>> percentiles_of(const std::vector<T>& values) {
    if (values.empty()) {
        return std::nullopt;
    }
    return percentiles(values);
}

template <class T>
Json percentiles_json(const std::optional<Percentiles<T>>& values) {
    if (!values) {
        return nullptr;
    }
    return {{"p50", values->p50}, {"p90", values->p90}, {"max", values->max}};
}

} // namespace

void BatchTally::reserve(std::uint64_t calls) {
    fuel_consumed_.reserve(calls);
    wall_time_ms_.reserve(calls);
}

void BatchTally::add(std::uint64_t index, const CallFigures& call) {
    if (call.fuel_consumed) {
        fuel_consumed_.push_back(*call.fuel_consumed);
    }
    wall_time_ms_.push_back(call.wall_time_ms);
    ++counts_.done;
    counts_.solved += call.status == status_name(Status::solved);
    counts_.out_of_fuel += call.status == status_name(Status::out_of_fuel);
    counts_.out_of_memory += call.status == status_name(Status::out_of_memory);
    counts_.timed_out += call.status == status_name(Status::timed_out);
    if (call.status == status_name(Status::error)) {
        ++counts_.errors;
        if (!first_error_ || index < first_error_->first) {
            first_error_.emplace(index, call.error);
        }
    }
}

bool BatchTally::claims_counts(const RecordFields& figures, const BatchCounts& counts) {
    return figures.count(kSolved) == counts.solved &&
           figures.count(kOutOfFuel) == counts.out_of_fuel &&
           figures.count(kErrors) == counts.errors;
}

std::optional<Percentiles<std::int64_t>> BatchTally::fuel_consumed() const {
    return percentiles_of(fuel_consumed_);
}

std::optional<Percentiles<double>> BatchTally::wall_time_ms() const {
    return percentiles_of(wall_time_ms_);
}

Json BatchTally::figures_json() const {
    return {
        {kSolved, counts_.solved},
        {"solve_rate", counts_.done == 0 ? 0.0
                                         : static_cast<double>(counts_.solved) /
                                               static_cast<double>(counts_.done)},
        {"not_solved", counts_.not_solved()},
        {"timed_out", counts_.timed_out},
        {kOutOfFuel, counts_.out_of_fuel},
        {"out_of_memory", counts_.out_of_memory},
        {kErrors, counts_.errors},
        {"fuel_consumed", percentiles_json(fuel_consumed())},
        {"wall_time_ms", percentiles_json(wall_time_ms())},
    };
}

} // namespace vek::host
