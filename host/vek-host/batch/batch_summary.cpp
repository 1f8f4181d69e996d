/*
 * Turns the recorded calls of a batch into its closing report, as labelled text or as one JSON
 * line. A recorded call goes into the batch's own tally and, in a file batch, also into the tally
 * of the file its index falls in, so the totals and the per-file figures come from the same calls.
 * Printing, the JSON line and the comparison with a summary read back only read these tallies. The
 * room check and the reservation need just the batch description, so they can come before the
 * first call is recorded.
 */
#include "host/vek-host/batch/batch_summary.h"

#include "host/vek-host/batch/batch_seeds.h"
#include "host/vek-host/batch/changed_file.h"
#include "host/vek-host/batch/percentiles.h"
#include "host/vek-host/batch/record_keys.h"
#include "host/vek-host/batch/record_lines.h"
#include "host/vek-host/batch/record_reader.h"
#include "host/vek-host/io/report_text.h"
#include "host/vek-host/io/seed_hex.h"
#include "host/vek-host/run/assessment.h"
#include "host/vek-host/run/run_report.h"
#include "host/vek-host/sys/errors.h"
#include "host/vek-host/sys/exit_status.h"
#include "host/vek-host/sys/interruption.h"
#include "host/vek-host/sys/memory_limit.h"

#include <algorithm>
#include <limits>

namespace vek::host {
namespace {

using Json = nlohmann::ordered_json;
namespace key = record_key;

// Pads to 16 bytes but never cuts: a longer text keeps its length and pushes the columns after it
// to the right.
std::string column(std::string text) {
    constexpr std::size_t kWidth = 16;
    text.resize(std::max(text.size(), kWidth), ' ');
    return text;
}

// The last column is left unpadded, so a row has no trailing spaces. `show` turns one value into
// text, which lets fuel and wall time share the layout.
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
// The tally keeps milliseconds, while format_duration is given seconds, as it is for the elapsed
// time.
std::string wall_text(double ms) {
    return format_duration(ms * 1e-3);
}

// The calls of the batch that it runs itself: those of its shard.
std::uint64_t calls_run(const BatchDescription& batch) {
    return batch.shard ? batch.shard->size(batch.calls()) : batch.calls();
}

} // namespace

void BatchSummary::check_tally_room(const BatchDescription& batch) {
    std::uint64_t calls = calls_run(batch);
    // A call of a file batch is stored twice, in the batch's tally and in its file's, so with
    // 8-byte values it takes 32 bytes instead of 16.
    std::uint64_t per_call = BatchTally::kBytesPerCall * (batch.files.empty() ? 1 : 2);
    std::string what = "the batch's tally of " + count_of(calls, "call", "calls") + " (" +
                       std::to_string(BatchTally::kBytesPerCall) + " bytes a call" +
                       (batch.files.empty() ? "" : " for the batch and as many for its file") +
                       ", kept for exact percentiles)";
    // Dividing the maximum keeps this test itself from overflowing. At 32 bytes a call it refuses
    // 2^59 calls and more, whose product below would wrap to a small number and pass the limit.
    if (calls > std::numeric_limits<std::uint64_t>::max() / per_call) {
        throw InputError(what + " needs more bytes than 64 bits can count");
    }
    check_memory_limit(what, calls * per_call);
}

void BatchSummary::reserve_tallies() {
    tally_.reserve(calls_run(batch_));
    // Without a shard the default 0/1 stands in, which contains every index, so the loop below
    // needs no second case.
    BatchShard shard = batch_.shard.value_or(BatchShard{});
    // File f owns the indexes f * seeds up to (f + 1) * seeds - 1, and the shard's part of them is
    // the difference of two counts from zero. With shard 1/3 and 4 seeds, file 1 owns 4..7:
    // size(8) is 3 (1, 4, 7), size(4) is 1 (1), so room is taken for 2 calls (4, 7).
    for (std::size_t file = 0; file < file_tallies_.size(); ++file) {
        file_tallies_[file].reserve(shard.size((file + 1) * batch_.seeds) -
                                    shard.size(file * batch_.seeds));
    }
}

void BatchSummary::record(std::uint64_t index, const Json& call) {
    record(index, call_figures(call), named_formula_sha256(call));
}

// `index` is the call's index in the whole batch, not its position within the shard, because the
// file is found by dividing it: with 10 seeds, index 23 belongs to file 2.
void BatchSummary::record(std::uint64_t index, const CallFigures& call,
                          const Json& formula_sha256) {
    tally_.add(index, call);
    if (!batch_.files.empty()) {
        std::size_t file = static_cast<std::size_t>(index / batch_.seeds);
        // The checked access throws for an index past the last file, before the unchecked accesses
        // below, whose vectors have the same size.
        file_tallies_.at(file).add(index, call);
        // The first digest recorded stays for good, first in order of recording rather than by
        // index. A call without a digest leaves the place open for a later one.
        if (file_digests_[file].is_null()) {
            file_digests_[file] = formula_sha256;
        }
        // This count comes on top of the error that both tallies have already taken, so a changed
        // call is part of the errors and not a separate outcome.
        if (call.status == status_name(Assessment::Status::error) &&
            is_changed_file_error(call.error, batch_.files[file])) {
            ++changed_calls_[file];
        }
    }
}

std::vector<std::string> BatchSummary::figure_differences(const RecordFields& summary) const {
    std::vector<std::string> differences = tally_.figure_differences(summary, "");
    // A summary without per-file entries is judged by its batch figures alone.
    if (batch_.files.empty() || !summary.has(key::kPerFile)) {
        return differences;
    }
    const Json& entries = summary.member(key::kPerFile);
    // Entries are matched to files by position, so with another number of them none can be
    // compared, and the mismatch is reported as one difference.
    if (!entries.is_array() || entries.size() != batch_.files.size()) {
        differences.push_back(std::string(key::kPerFile) + ": the summary has " +
                              shown_value(entries) + ", where its files are " +
                              std::to_string(batch_.files.size()));
        return differences;
    }
    for (std::size_t file = 0; file < batch_.files.size(); ++file) {
        std::string prefix = std::string(key::kPerFile) + "[" + std::to_string(file) + "].";
        RecordFields entry = summary.nested(entries[file]);
        for (const auto& [name, counted] : {std::pair{key::kFile, Json(batch_.files[file])},
                                            std::pair{key::kFormulaSha256, file_digests_[file]}}) {
            if (entry.member(name) != counted) {
                differences.push_back(prefix + name + ": the summary has " +
                                      shown_value(entry.member(name)) + ", the lines " +
                                      shown_value(counted));
            }
        }
        // The prefix makes a file's difference read like "per_file[2].solved: ...", apart from the
        // batch's own "solved".
        std::vector<std::string> figures = file_tallies_[file].figure_differences(entry, prefix);
        differences.insert(differences.end(), figures.begin(), figures.end());
    }
    return differences;
}

// Only errors change the exit status: calls that were not solved, timed out or ran out of fuel or
// memory leave it at kExitSolved, and so does an interruption.
int BatchSummary::report(std::ostream& out, bool json) const {
    if (json) {
        out << json_line() << '\n';
    } else {
        print(out);
    }
    return tally_.counts().errors == 0 ? kExitSolved : kExitNotSolved;
}

void BatchSummary::print(std::ostream& out) const {
    const BatchCounts& counts = tally_.counts();
    LabelledLines lines(out);
    if (batch_.files.empty()) {
        lines.line("batch", count_of(batch_.seeds, "challenge", "challenges") + " on track " +
                                batch_.track + ", " + std::to_string(batch_.jobs) + " at a time");
    } else {
        lines.line("batch", count_of(batch_.files.size(), "file", "files") + " with " +
                                count_of(batch_.seeds, "seed", "seeds") + " each, " +
                                std::to_string(batch_.jobs) + " at a time");
    }
    // Signal 0 stands for a batch that was not interrupted. The advice to resume is given only
    // when an output file was set.
    if (interrupted_by_ != 0) {
        lines.line("partial", "interrupted by " + signal_name(interrupted_by_) +
                                  ": the figures are those of the " +
                                  count_of(counts.done, "call", "calls") + " that ended before" +
                                  (output_ ? "; run the same batch again to resume it" : ""));
    }
    lines.line("module", "sha256 " + batch_.module_sha256);
    lines.line("seeds", "first seed " + seed_hex(batch_.first_seed));
    lines.line("", std::string(kBatchSeedRule));
    if (batch_.shard) {
        const BatchShard& shard = *batch_.shard;
        // This is the shard's full share, so after an interruption it can be larger than the
        // number of calls in the lines below.
        lines.line("shard", shard.text() + ": the " +
                                count_of(shard.size(batch_.calls()), "call", "calls") +
                                " whose index i has i mod " + std::to_string(shard.count) + " = " +
                                std::to_string(shard.index));
    }
    print_output(lines);
    // The rate is taken over the calls that ended, not over those planned.
    lines.line("solved", std::to_string(counts.solved) + " of " + std::to_string(counts.done) +
                             " (" + format_percent(counts.solved, counts.done) + ")");
    lines.line("not solved", std::to_string(counts.not_solved()));
    lines.line("timed out", std::to_string(counts.timed_out));
    lines.line("out of fuel", std::to_string(counts.out_of_fuel));
    lines.line("out of memory", std::to_string(counts.out_of_memory));
    lines.line("errors", std::to_string(counts.errors));
    if (const auto& first_error = tally_.first_error()) {
        lines.line("", "the first, at seed index " + std::to_string(first_error->first) + ": " +
                           first_error->second);
    }
    lines.line("elapsed", format_duration(elapsed_seconds_));
    // The headings go through the same padding as the values of percentile_row, which keeps them
    // aligned.
    lines.line("", column("p50") + column("p90") + "max");
    lines.line("fuel", percentile_row(tally_.fuel_consumed(), fuel_text));
    lines.line("wall time", percentile_row(tally_.wall_time_ms(), wall_text));
    print_files(lines);
}

// Where the lines went, and how much of the batch an earlier run had done.
void BatchSummary::print_output(LabelledLines& lines) const {
    if (!output_) {
        return;
    }
    lines.line("calls", std::to_string(output_->ran) + " run now, " +
                            std::to_string(output_->found) + " found in '" + output_->path + "'");
}

// A row per file that has calls here: its solve rate and fuel percentiles.
void BatchSummary::print_files(LabelledLines& lines) const {
    bool first = true;
    for (std::size_t file = 0; file < batch_.files.size(); ++file) {
        const BatchCounts& counts = file_tallies_[file].counts();
        // A shard or an interrupted batch may have no call of some file, and that file gets no row
        // here, although files_json still lists it.
        if (counts.done == 0) {
            continue;
        }
        // Calls can be done and yet leave no fuel figures, when none of them reported its fuel.
        std::optional<Percentiles<std::int64_t>> fuel = file_tallies_[file].fuel_consumed();
        std::string fuel_figures = fuel ? "fuel p50 " + std::to_string(fuel->p50) + ", p90 " +
                                              std::to_string(fuel->p90) + ", max " +
                                              std::to_string(fuel->max)
                                        : std::string("no call returned");
        std::string changed =
            changed_calls_[file] == 0
                ? std::string()
                : "; changed while the batch ran: " +
                      count_of(changed_calls_[file], "call", "calls") +
                      " read another text than the first read, and count as errors";
        // The label goes to the first row printed, which need not be file 0, since that file may
        // have been skipped.
        lines.line(first ? "files" : "",
                   batch_.files[file] + ": solved " + std::to_string(counts.solved) + " of " +
                       std::to_string(counts.done) + " (" +
                       format_percent(counts.solved, counts.done) + "), " + fuel_figures + changed);
        first = false;
    }
}

// Every file gets an entry, even one without calls, so that an entry's position is its file's
// number, as figure_differences expects.
Json BatchSummary::files_json() const {
    Json files = Json::array();
    for (std::size_t file = 0; file < batch_.files.size(); ++file) {
        Json entry = {{key::kFile, batch_.files[file]}, {key::kFormulaSha256, file_digests_[file]}};
        entry.update(file_tallies_[file].figures_json());
        if (changed_calls_[file] != 0) {
            entry[key::kChangedCalls] = changed_calls_[file];
        }
        files.push_back(std::move(entry));
    }
    return files;
}

// The keys keep the order in which they are added here: the batch's identity, its figures, then
// the elapsed time. The per-file list is added only for a file batch, and the partial marks only
// after an interruption, so their absence carries meaning too.
std::string BatchSummary::json_line() const {
    Json json = batch_identity(batch_);
    json.update(tally_.figures_json());
    json[key::kElapsedMs] = recorded_milliseconds(elapsed_seconds_);
    if (!batch_.files.empty()) {
        json[key::kPerFile] = files_json();
    }
    if (interrupted_by_ != 0) {
        json[key::kPartial] = true;
        json[key::kInterruptedBy] = signal_name(interrupted_by_);
    }
    return summary_line(std::move(json)).dump();
}

} // namespace vek::host
