#include "host/vek-host/batch/batch_tally.h"

#include "host/vek-host/run/assessment.h"

#include <cstdint>

namespace vek::host {
namespace {

using Json = nlohmann::ordered_json;
using Status = Assessment::Status;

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

CallFigures call_figures(const Json& call) {
    // at(): a line read back from a file may lack any key, which is an exception then.
    CallFigures figures{call.at("status").get<std::string>(), std::nullopt,
                        call.at("wall_time_ms").get<double>(), ""};
    if (const Json& consumed = call.at("fuel").at("consumed"); !consumed.is_null()) {
        figures.fuel_consumed = consumed.get<std::int64_t>();
    }
    if (figures.status == status_name(Status::error)) {
        figures.error = call.at("error").get<std::string>();
    }
    return figures;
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
    if (call.status == status_name(Status::error)) {
        ++counts_.errors;
        if (!first_error_ || index < first_error_->first) {
            first_error_.emplace(index, call.error);
        }
    }
}

bool BatchTally::figures_in_range(const Json& call) {
    const Json* consumed =
        call.contains("fuel") && call.at("fuel").is_object() && call.at("fuel").contains("consumed")
            ? &call.at("fuel").at("consumed")
            : nullptr;
    const Json* wall = call.contains("wall_time_ms") ? &call.at("wall_time_ms") : nullptr;
    bool fuel_fits = consumed && (consumed->is_null() ||
                                  (consumed->is_number_integer() && !consumed->is_number_float() &&
                                   (consumed->is_number_unsigned()
                                        ? consumed->get<std::uint64_t>() <= std::uint64_t{INT64_MAX}
                                        : consumed->get<std::int64_t>() >= 0)));
    return fuel_fits && wall && wall->is_number() && wall->get<double>() >= 0;
}

std::optional<Percentiles<std::int64_t>> BatchTally::fuel_consumed() const {
    return percentiles_of(fuel_consumed_);
}

std::optional<Percentiles<double>> BatchTally::wall_time_ms() const {
    return percentiles_of(wall_time_ms_);
}

Json BatchTally::figures_json() const {
    return {
        {"solved", counts_.solved},
        {"solve_rate", counts_.done == 0 ? 0.0
                                         : static_cast<double>(counts_.solved) /
                                               static_cast<double>(counts_.done)},
        {"not_solved", counts_.not_solved()},
        {"out_of_fuel", counts_.out_of_fuel},
        {"out_of_memory", counts_.out_of_memory},
        {"errors", counts_.errors},
        {"fuel_consumed", percentiles_json(fuel_consumed())},
        {"wall_time_ms", percentiles_json(wall_time_ms())},
    };
}

} // namespace vek::host
