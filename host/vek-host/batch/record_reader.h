// The JSON lines of record_lines.h read back: a call's line, a summary, a sweep's header, and
// solve --json's record of one call. The fields batch, sweep, merge and audit take from them are
// read here, with the checks of their types and ranges, but for two that are read beside their
// writers: a summary's counts (BatchTally::claims_counts) and the values audit compares
// (audit_comparison.h). The readers accept a little differently, and each takes the pieces it
// needs; the refusals that are a reader's own stay in its words, and a field's are worded as
// RecordFields says.
#pragma once

#include "host/vek-host/batch/batch_description.h"
#include "host/vek-host/batch/batch_shard.h"
#include "host/vek-host/batch/record_fields.h"
#include "host/vek-host/io/challenge_source.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vek::host {

// The newest version of the lines this vek-host reads; a line without "schema_version" is of
// version 1.
inline constexpr std::uint64_t kNewestSchemaVersion = 2;

// Refuses a line of a version this vek-host cannot read: an InputError "<where>: written by a
// newer vek-host: schema version N" above kNewestSchemaVersion, and one that says the line's
// schema_version is none when it is not a whole number from 1.
void check_schema_version(const nlohmann::ordered_json& line, const std::string& where);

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

// The figures of a call's line as the batch worker wrote it (see solve_batch_call); a line read
// back from a file may lack any field, which is a JSON exception then.
CallFigures call_figures(const nlohmann::ordered_json& call);

// Whether the figures call_figures takes from a line read back are ones a call can have: fuel
// consumed null or a count in 0..2^63-1, a wall time of at least 0 ms.
bool figures_in_range(const nlohmann::ordered_json& call);

// What sweep asks of a call line it reads back before tallying it: a status, figures in range,
// and an error that is null or a string.
bool holds_call_figures(const nlohmann::ordered_json& call);

// The line's index, none when it has none that is a count.
std::optional<std::uint64_t> call_index(const nlohmann::ordered_json& call);

// What a line names, each as the line has it, and null where it has none: for comparing with
// what the batch or sweep says of the call. A summary names its track as a call line does.
const nlohmann::ordered_json& named_seed(const nlohmann::ordered_json& call);
const nlohmann::ordered_json& named_track(const nlohmann::ordered_json& line);
const nlohmann::ordered_json& named_file(const nlohmann::ordered_json& call);
const nlohmann::ordered_json& named_formula_sha256(const nlohmann::ordered_json& call);
const nlohmann::ordered_json& named_module_sha256(const nlohmann::ordered_json& call);

// The summary a line holds, of any type; none when the line holds none. The same of a sweep's
// header.
const nlohmann::ordered_json* summary_of(const nlohmann::ordered_json& line);
const nlohmann::ordered_json* sweep_header_of(const nlohmann::ordered_json& line);

// Whether a line describes calls rather than being one: a summary or a sweep's header, alone on
// its line but for what names the line's kind and version.
bool describes_calls(const nlohmann::ordered_json& line);

// What a batch's summary line says of the batch, as merge reads a shard's output: refused
// through `summary` when a field is missing, of another type, or beyond what a batch of this
// vek-host can have.
struct SummarisedBatch {
    BatchDescription batch;
    // The whole batch, 0/1, when the summary names no shard.
    BatchShard shard;
    double elapsed_ms = 0;
};
SummarisedBatch read_batch_summary(const RecordFields& summary);

// What a summary names of the calls it covers, a batch's or a sweep's track's: the track or the
// files, the seeds and their rule, the build and the call settings, refused as
// read_batch_summary refuses them; no jobs, shard or time, which a sweep's summaries have not.
BatchDescription read_call_description(const RecordFields& summary);

// A sweep's header: its grid, and what the calls of every track share (no track).
struct SweepHeader {
    std::vector<std::uint64_t> variables;
    std::vector<std::uint32_t> ratios;
    BatchDescription calls;
};
SweepHeader read_sweep_header(const RecordFields& header);

// What a record, solve's or a call line, names of the call's input: the challenge to load again,
// and the digest of a file's decoded text as the record has it (empty for a drawn challenge, or
// for a file the call could not read).
struct RecordedInput {
    ChallengeOptions challenge;
    std::string formula_sha256;
    // A call line's index in its batch or sweep; none for solve's record.
    std::optional<std::uint64_t> index;
};
RecordedInput read_recorded_input(const RecordFields& record);

// The 64-bit figures of a call's line or of solve's record checked where the record has them:
// fuel.budget, fuel.remaining and runtime_signature, each in either form and in its range
// (wide_figure.h). One that is null or missing is left to the reader that needs it.
void check_wide_figures(const RecordFields& call);

// What a record says the call was run with, and that it names how the call ended (a "status").
// The metering is none where the record names none.
struct RecordedRun {
    std::string module_sha256;
    std::optional<std::string> metering_sha256;
    std::int64_t fuel_budget = 0;
    std::optional<std::string> hyperparameters;
};
RecordedRun read_recorded_run(const RecordFields& record);

} // namespace vek::host
