/*
 * Counts how calls ended and keeps their fuel and wall times, from which the percentiles are
 * computed afresh at each request. All data enters through add, and figures_json derives every
 * figure from it. The comparison with a summary starts from that same JSON, so both work from one
 * list of figures.
 */
#include "host/vek-host/batch/batch_tally.h"

#include "host/vek-host/run/assessment.h"

#include <cstdint>

namespace vek::host {
namespace {

using Json = nlohmann::ordered_json;
using Status = Assessment::Status;

// The figures of figures_json, as they are read back from a summary.
constexpr const char* kSolved = "solved";
constexpr const char* kSolveRate = "solve_rate";
constexpr const char* kNotSolved = "not_solved";
constexpr const char* kTimedOut = "timed_out";
constexpr const char* kOutOfFuel = "out_of_fuel";
constexpr const char* kOutOfMemory = "out_of_memory";
constexpr const char* kErrors = "errors";
constexpr const char* kFuelConsumed = "fuel_consumed";
constexpr const char* kWallTimeMs = "wall_time_ms";

// percentiles must not be given an empty vector, so that case becomes an empty optional here. It
// sorts its own copy, and the stored values keep their order.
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
    // Only a call that reports its fuel adds a value, so this vector can be shorter than the wall
    // times and the two cannot be paired by position.
    if (call.fuel_consumed) {
        fuel_consumed_.push_back(*call.fuel_consumed);
    }
    wall_time_ms_.push_back(call.wall_time_ms);
    ++counts_.done;
    // Each comparison adds 0 or 1, so a status that matches none of them raises `done` alone.
    counts_.solved += call.status == status_name(Status::solved);
    counts_.out_of_fuel += call.status == status_name(Status::out_of_fuel);
    counts_.out_of_memory += call.status == status_name(Status::out_of_memory);
    counts_.timed_out += call.status == status_name(Status::timed_out);
    if (call.status == status_name(Status::error)) {
        ++counts_.errors;
        // The lowest index wins whatever the order of arrival: errors at 7, 3 and 5 leave the one
        // at 3.
        if (!first_error_ || index < first_error_->first) {
            first_error_.emplace(index, call.error);
        }
    }
}

std::vector<std::string> BatchTally::figure_differences(const RecordFields& figures,
                                                        const std::string& prefix) const {
    Json counted = figures_json();
    // Without "timed_out" the summary's "not_solved" includes those calls, so 4 not solved and 2
    // timed out here are compared as 6.
    if (!figures.has(kTimedOut)) {
        counted[kNotSolved] = counts_.not_solved() + counts_.timed_out;
    }
    std::vector<std::string> differences;
    auto compare = [&](const std::string& name, const Json& claimed, const Json& lines) {
        if (claimed != lines) {
            differences.push_back(prefix + name + ": the summary has " + shown_value(claimed) +
                                  ", the lines " + shown_value(lines));
        }
    };
    for (const auto& [key, value] : counted.items()) {
        const char* name = key.c_str();
        bool always_given = key == kSolved || key == kOutOfFuel || key == kErrors;
        if (!always_given && !figures.has(name)) {
            continue;
        }
        if (key == kSolveRate) {
            // Called only for its check of the type; the value itself is compared below.
            figures.number(name);
        } else if (key == kFuelConsumed || key == kWallTimeMs) {
            if (!figures.member(name).is_null()) {
                RecordFields claimed = figures.object(name);
                for (const char* rank : {"p50", "p90", "max"}) {
                    claimed.number(rank);
                    // With percentiles on both sides the ranks are compared one by one and the
                    // whole object is skipped. When just one side is null, control reaches the
                    // comparison below, which reports the figure as a whole.
                    if (!value.is_null()) {
                        compare(key + "." + rank, claimed.member(rank), value.at(rank));
                    }
                }
                if (!value.is_null()) {
                    continue;
                }
            }
        } else {
            figures.count(name);
        }
        compare(key, figures.member(name), value);
    }
    return differences;
}

std::optional<Percentiles<std::int64_t>> BatchTally::fuel_consumed() const {
    return percentiles_of(fuel_consumed_);
}

std::optional<Percentiles<double>> BatchTally::wall_time_ms() const {
    return percentiles_of(wall_time_ms_);
}

// With no calls the rate is given as 0, since 0 / 0 would be a NaN, which JSON cannot represent.
Json BatchTally::figures_json() const {
    return {
        {kSolved, counts_.solved},
        {kSolveRate, counts_.done == 0
                         ? 0.0
                         : static_cast<double>(counts_.solved) / static_cast<double>(counts_.done)},
        {kNotSolved, counts_.not_solved()},
        {kTimedOut, counts_.timed_out},
        {kOutOfFuel, counts_.out_of_fuel},
        {kOutOfMemory, counts_.out_of_memory},
        {kErrors, counts_.errors},
        {kFuelConsumed, percentiles_json(fuel_consumed())},
        {kWallTimeMs, percentiles_json(wall_time_ms())},
    };
}

} // namespace vek::host
