/*
 * Builds the figures of a batch from the JSON lines of its calls and writes them as labelled text
 * or as one JSON line. Recording a call updates the counts and keeps its fuel and wall time; the
 * percentiles are worked out from those kept values at each printing. Calls may therefore be
 * recorded in any order, and memory grows with their number. The elapsed time is not derived from
 * the calls: it has to be set before printing, or it shows as zero.
 */
#include "host/vek-host/batch_summary.h"

#include "host/vek-host/assessment.h"
#include "host/vek-host/batch_seeds.h"
#include "host/vek-host/percentiles.h"
#include "host/vek-host/report_text.h"
#include "host/vek-host/seed_hex.h"

#include <array>
#include <cstdio>

namespace vek::host {
namespace {

using Json = nlohmann::ordered_json;

// Collects what `pick` finds in each result and leaves out results without a value, so fuel
// figures of 5, none and 9 give the percentiles of 5 and 9. With nothing collected the answer is
// empty, and percentiles() is not called on an empty vector.
template <class T, class Result, class Pick>
std::optional<Percentiles<T>> percentiles_of(const std::vector<Result>& results, Pick pick) {
    std::vector<T> values;
    for (const Result& result : results) {
        if (std::optional<T> value = pick(result)) {
            values.push_back(*value);
        }
    }
    if (values.empty()) {
        return std::nullopt;
    }
    return percentiles(std::move(values));
}

// One decimal: 1 of 3 gives 33.3%. A whole of zero gives 0.0% instead of a division by zero.
std::string percent_text(std::uint64_t part, std::uint64_t whole) {
    std::array<char, 32> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.1f%%",
                  whole == 0 ? 0.0
                             : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return buffer.data();
}

std::string column(std::string text) {
    constexpr std::size_t kWidth = 16;
    text.resize(std::max(text.size(), kWidth), ' ');
    return text;
}

// The function pointer lets fuel and wall time share the row's layout while each keeps its own way
// of showing a value.
template <class T>
std::string percentile_row(const std::optional<Percentiles<T>>& values, std::string (*show)(T)) {
    if (!values) {
        return "none: no call returned";
    }
    return column(show(values->p50)) + column(show(values->p90)) + show(values->max);
}

std::string fuel_text(std::int64_t fuel) {
    return std::to_string(fuel);
}
std::string wall_text(double ms) {
    return format_duration(ms * 1e-3);
}

// Null, not zeros, when there are no values, so that a reader can tell "no figure" from a figure
// of 0.
template <class T>
Json percentiles_json(const std::optional<Percentiles<T>>& values) {
    if (!values) {
        return nullptr;
    }
    return {{"p50", values->p50}, {"p90", values->p90}, {"max", values->max}};
}

} // namespace

// The keys are read before the results and counts change, so a line that lacks one throws and
// leaves the summary as it was.
void BatchSummary::record(std::uint64_t index, const Json& call) {
    // at(): a line read from a file may lack any key, and a missing key is an exception then.
    std::string status = call.at("status").get<std::string>();
    const Json& consumed = call.at("fuel").at("consumed");
    CallResult result;
    // A null figure stays absent and is left out of the fuel percentiles, while the call's wall
    // time still counts.
    if (!consumed.is_null()) {
        result.fuel_consumed = consumed.get<std::int64_t>();
    }
    result.wall_ms = call.at("wall_time_ms").get<double>();
    bool error = status == status_name(Assessment::Status::error);
    // Keeps the error of the lowest seed index, not of the first to arrive: after errors at 7 and
    // then 3 it holds 3, and a later one at 5 changes nothing.
    if (error && (!first_error_ || index < first_error_->first)) {
        first_error_.emplace(index, call.at("error").get<std::string>());
    }
    results_.push_back(result);
    ++counts_.done;
    // Each comparison adds 0 or 1. A call with none of these three statuses is counted in `done`
    // alone.
    counts_.solved += status == status_name(Assessment::Status::solved);
    counts_.out_of_fuel += status == status_name(Assessment::Status::out_of_fuel);
    counts_.errors += error;
}

void BatchSummary::print(std::ostream& out) const {
    auto fuel = percentiles_of<std::int64_t>(
        results_, [](const CallResult& result) { return result.fuel_consumed; });
    // Every call has a wall time; it is wrapped in an optional only to suit percentiles_of. This
    // row can thus have figures when the fuel row has none.
    auto wall = percentiles_of<double>(
        results_, [](const CallResult& result) { return std::optional<double>(result.wall_ms); });
    LabelledLines lines(out);
    lines.line("batch", count_of(batch_.seeds, "challenge", "challenges") + " on track " +
                            batch_.track + ", " + std::to_string(batch_.jobs) + " at a time");
    lines.line("seeds", "first seed " + seed_hex(batch_.first_seed));
    lines.line("", std::string(kBatchSeedRule));
    // Shard index 1 with a count of 4, in a batch of 10 seeds, covers the seed indexes 1, 5 and 9.
    if (batch_.shard) {
        const BatchShard& shard = *batch_.shard;
        lines.line("shard", shard.text() + ": the " +
                                count_of(shard.size(batch_.seeds), "challenge", "challenges") +
                                " whose seed index i has i mod " + std::to_string(shard.count) +
                                " = " + std::to_string(shard.index));
    }
    // The rate is taken over the calls recorded, not over the seeds asked for.
    lines.line("solved", std::to_string(counts_.solved) + " of " + std::to_string(counts_.done) +
                             " (" + percent_text(counts_.solved, counts_.done) + ")");
    lines.line("not solved", std::to_string(counts_.not_solved()));
    lines.line("out of fuel", std::to_string(counts_.out_of_fuel));
    lines.line("errors", std::to_string(counts_.errors));
    if (first_error_) {
        lines.line("", "the first, at seed index " + std::to_string(first_error_->first) + ": " +
                           first_error_->second);
    }
    lines.line("elapsed", format_duration(elapsed_seconds_));
    lines.line("", column("p50") + column("p90") + "max");
    lines.line("fuel", percentile_row(fuel, fuel_text));
    lines.line("wall time", percentile_row(wall, wall_text));
}

void BatchSummary::print_json(std::ostream& out) const {
    auto fuel = percentiles_of<std::int64_t>(
        results_, [](const CallResult& result) { return result.fuel_consumed; });
    auto wall = percentiles_of<double>(
        results_, [](const CallResult& result) { return std::optional<double>(result.wall_ms); });
    Json json = {
        {"track", batch_.track},
        {"seeds", batch_.seeds},
        {"first_seed", seed_hex(batch_.first_seed)},
        {"seed_rule", kBatchSeedRule},
    };
    // The object is built in two parts so that the shard, present only when there is one, lands
    // between the seed rule and the jobs; ordered_json prints keys as they were inserted.
    if (batch_.shard) {
        json["shard"] = batch_.shard->text();
    }
    json.update(Json{
        {"jobs", batch_.jobs},
        {"fuel_budget", batch_.fuel_budget},
        {"solved", counts_.solved},
        {"solve_rate", counts_.done == 0 ? 0.0
                                         : static_cast<double>(counts_.solved) /
                                               static_cast<double>(counts_.done)},
        {"not_solved", counts_.not_solved()},
        {"out_of_fuel", counts_.out_of_fuel},
        {"errors", counts_.errors},
        {"fuel_consumed", percentiles_json(fuel)},
        {"wall_time_ms", percentiles_json(wall)},
        {"elapsed_ms", elapsed_seconds_ * 1e3},
    });
    // dump() without an indent keeps the summary on a single line, as the JSON lines format needs.
    out << Json{{"summary", json}}.dump() << '\n';
}

} // namespace vek::host
