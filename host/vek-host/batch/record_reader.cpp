/*
 * Reads parsed lines back in two ways. The functions that take RecordFields build a description,
 * input or run from a line, and refuse a missing or misfit field with an InputError naming the
 * line. Most of those that take bare JSON only look, and answer null, none or false for what is
 * not there; of these, call_figures throws the JSON library's exception on a missing key, and
 * holds_call_figures tests for the keys it needs without throwing. Batch summaries and sweep
 * headers share the readers of seeds, build and call settings.
 */
#include "host/vek-host/batch/record_reader.h"

#include "host/vek-host/batch/batch_seeds.h"
#include "host/vek-host/batch/record_keys.h"
#include "host/vek-host/io/seed_hex.h"
#include "host/vek-host/run/assessment.h"
#include "host/vek-host/sys/errors.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace vek::host {

using Json = nlohmann::ordered_json;
namespace key = record_key;

namespace {

// The fields of a call's fuel, named by their paths in the record, as audit names them.
constexpr std::string_view kFuelBudgetName = "fuel.budget";
constexpr std::string_view kFuelRemainingName = "fuel.remaining";

// Returns a reference into `object`, valid as long as that is, or to one static null that outlives
// every caller. A missing field and a null one look alike here; field_or_none tells them apart.
const Json& field_or_null(const Json& object, const char* name) {
    static const Json null;
    return object.is_object() && object.contains(name) ? object.at(name) : null;
}

// A null pointer means that the field is missing; a field that holds null gives a pointer to that
// null.
const Json* field_or_none(const Json& object, const char* name) {
    return object.is_object() && object.contains(name) ? &object.at(name) : nullptr;
}

std::vector<std::string> read_files(const RecordFields& summary) {
    const Json& files = summary.member(key::kFiles);
    // An empty list is refused too, since a BatchDescription without files stands for a batch of a
    // track. Each element is checked before the conversion below, which would throw the library's
    // own exception on a number.
    if (!files.is_array() || files.empty() ||
        !std::all_of(files.begin(), files.end(), [](const Json& f) { return f.is_string(); })) {
        summary.refuse("the summary's files is not a list of paths");
    }
    return files.get<std::vector<std::string>>();
}

// solve --json: {"challenge": {"source", "track" or "file", "formula_sha256", "seed"}}.
void read_solve_challenge(const RecordFields& challenge, RecordedInput& input) {
    using Source = LoadedChallenge::Source;
    std::string source = challenge.text(key::kSource);
    // Compared with source_name's text for each source, so the spelling is kept in one place.
    if (source == source_name(Source::track)) {
        input.challenge.track = challenge.text(key::kTrack);
        input.challenge.seed = challenge.text(key::kSeed);
    } else if (source == source_name(Source::dimacs)) {
        input.challenge.formula_file = challenge.text(key::kFile);
        input.challenge.seed = challenge.text(key::kSeed);
        input.formula_sha256 = challenge.text(key::kFormulaSha256);
    } else if (source == source_name(Source::challenge_file)) {
        // No seed is read for this source, so input.challenge.seed keeps its default.
        input.challenge.challenge_file = challenge.text(key::kFile);
        input.formula_sha256 = challenge.text(key::kFormulaSha256);
    } else {
        challenge.refuse("the record's challenge source \"" + source +
                         "\" is none that solve writes");
    }
}

// The limits a summary names, none where it names none: a summary of schema version 1 has
// neither field.
bool names_none(const RecordFields& summary, const char* key) {
    // A missing field and a null one both mean that no limit was given.
    return !summary.has(key) || summary.member(key).is_null();
}

std::optional<double> read_timeout(const RecordFields& summary) {
    if (names_none(summary, key::kTimeoutS)) {
        return std::nullopt;
    }
    double seconds = summary.number(key::kTimeoutS);
    // Written as a negation so that a NaN would be refused along with zero and negative numbers.
    if (!(seconds > 0)) {
        summary.refuse("the summary's timeout_s is not a positive number of seconds");
    }
    return seconds;
}

std::optional<std::uint64_t> read_memory_limit(const RecordFields& summary) {
    if (names_none(summary, key::kMemoryLimit)) {
        return std::nullopt;
    }
    std::uint64_t bytes = summary.count(key::kMemoryLimit);
    // count has already refused negative and fractional values, so only zero is left to refuse.
    if (bytes == 0) {
        summary.refuse("the summary's memory_limit is no byte count of --memory-limit");
    }
    return bytes;
}

// {"seeds", "module_sha256", "seed_rule", "first_seed"}: the seeds, as many for each file.
void read_seeds_and_build(const RecordFields& summary, BatchDescription& batch) {
    batch.seeds = summary.count(key::kSeeds);
    // Keeps seeds times files within 64 bits: with three files, at most 6148914691236517205 seeds
    // pass. max() stands in for the file count of a track's batch or a sweep, which would
    // otherwise divide by zero. batch.files must therefore be filled before this function is
    // called.
    if (batch.seeds == 0 || batch.seeds > std::numeric_limits<std::uint64_t>::max() /
                                              std::max<std::size_t>(1, batch.files.size())) {
        summary.refuse("the summary's seeds is no count of this vek-host's batches");
    }
    batch.module_sha256 = summary.text(key::kModuleSha256);
    batch.metering_sha256 = summary.text_unless_null(key::kMeteringSha256);
    // The rule is compared as exact text, because the first seed and the count name the batch's
    // seeds only together with their rule.
    if (summary.text(key::kSeedRule) != kBatchSeedRule) {
        summary.refuse("the summary's seed rule is not this vek-host's: " +
                       std::string(kBatchSeedRule));
    }
    try {
        // parse_seed_hex reports a bad seed as std::invalid_argument, which is turned into a
        // refusal that names the line.
        batch.first_seed = parse_seed_hex(summary.text(key::kFirstSeed));
    } catch (const std::invalid_argument& error) {
        summary.refuse(std::string("the summary's first_seed: ") + error.what());
    }
}

// The call settings: {"fuel_budget", "hyperparameters", "timeout_s", "memory_limit"}.
void read_call_settings(const RecordFields& summary, BatchDescription& batch) {
    // figure has checked the value against the budget's range, so the conversion to a signed
    // 64-bit integer loses nothing.
    batch.fuel_budget = summary.figure(key::kFuelBudget, FigureType::budget).get<std::int64_t>();
    batch.hyperparameters = summary.text_unless_null(key::kHyperparameters);
    batch.timeout_s = read_timeout(summary);
    batch.memory_limit = read_memory_limit(summary);
}

// A list of counts, none of them beyond T's range.
template <class T>
std::vector<T> read_counts(const RecordFields& header, const char* key) {
    const Json& list = header.member(key);
    if (!list.is_array() || list.empty() ||
        !std::all_of(list.begin(), list.end(), [](const Json& v) {
            // The range is checked before the conversion below, which would narrow without a word:
            // 4294967296 read as a 32-bit count would become 0.
            return v.is_number_unsigned() &&
                   v.get<std::uint64_t>() <= std::numeric_limits<T>::max();
        })) {
        header.refuse("the header's " + std::string(key) + " is not a list of counts");
    }
    return list.get<std::vector<T>>();
}

// A batch, sweep or merge call line: {"index", "seed", "track"} or {.., "file",
// "formula_sha256"}, the index read last.
void read_call_input(const RecordFields& line, RecordedInput& input) {
    input.challenge.seed = line.text(key::kSeed);
    if (line.has(key::kFile)) {
        input.challenge.formula_file = line.text(key::kFile);
        // Null, written when the file could not be read, becomes an empty digest; a line without
        // the key is refused.
        input.formula_sha256 = line.text_or_empty(key::kFormulaSha256);
    } else {
        input.challenge.track = line.text(key::kTrack);
    }
    // Coming last, a line that lacks both its seed and its index is refused for the seed.
    input.index = line.count(key::kIndex);
}

// Whether a line's key names its kind or version rather than holding what the line is about.
bool names_the_line(const std::string& name) {
    return name == key::kRecord || name == key::kSchemaVersion;
}

} // namespace

void check_schema_version(const Json& line, const std::string& where) {
    // A line without the key passes, as one of schema version 1. A key that holds null is found
    // here and refused below as no version.
    const Json* version = field_or_none(line, key::kSchemaVersion);
    if (!version) {
        return;
    }
    // Read by its own type: the JSON library compares an unsigned integer with a signed one as
    // signed.
    std::uint64_t number = 0;
    // Whatever matches neither branch, such as "2", 1.5, 0 or -1, leaves number at 0 and is
    // refused below.
    if (version->is_number_unsigned()) {
        number = version->get<std::uint64_t>();
    } else if (version->is_number_integer() && version->get<std::int64_t>() > 0) {
        // The parser stores whole numbers from 0 as unsigned, so a positive signed one comes from
        // a line built in memory.
        number = static_cast<std::uint64_t>(version->get<std::int64_t>());
    }
    if (number == 0) {
        throw InputError(where + ": the line's schema_version " + version->dump() +
                         " is no schema version, a whole number from 1");
    }
    if (number > kNewestSchemaVersion) {
        throw InputError(where + ": written by a newer vek-host: schema version " +
                         version->dump());
    }
}

// Null fuel stays none, which keeps a call without a figure apart from one that consumed 0. The
// error's text is read only when the status is error, and is empty for any other.
CallFigures call_figures(const Json& call) {
    // at(): a line read back from a file may lack any key, which is an exception then.
    CallFigures figures{call.at(key::kStatus).get<std::string>(), std::nullopt,
                        call.at(key::kWallTimeMs).get<double>(), ""};
    if (const Json& consumed = call.at(key::kFuel).at(key::kConsumed); !consumed.is_null()) {
        figures.fuel_consumed = consumed.get<std::int64_t>();
    }
    if (figures.status == status_name(Assessment::Status::error)) {
        figures.error = call.at(key::kError).get<std::string>();
    }
    return figures;
}

// Accepts a consumed fuel of null or from 0 to INT64_MAX, and a wall time from 0. The upper bound
// matters because call_figures converts to a signed integer: 9223372036854775808 would turn
// negative there. A missing field gives false, and nothing is thrown.
bool figures_in_range(const Json& call) {
    const Json* fuel = field_or_none(call, key::kFuel);
    const Json* consumed = fuel ? field_or_none(*fuel, key::kConsumed) : nullptr;
    const Json* wall = field_or_none(call, key::kWallTimeMs);
    bool fuel_fits = consumed && (consumed->is_null() ||
                                  (consumed->is_number_integer() && !consumed->is_number_float() &&
                                   (consumed->is_number_unsigned()
                                        ? consumed->get<std::uint64_t>() <= std::uint64_t{INT64_MAX}
                                        : consumed->get<std::int64_t>() >= 0)));
    return fuel_fits && wall && wall->is_number() && wall->get<double>() >= 0;
}

bool holds_call_figures(const Json& call) {
    const Json* status = field_or_none(call, key::kStatus);
    const Json* error = field_or_none(call, key::kError);
    // The error key must be present even when the call had none, in which case it holds null.
    return status && status->is_string() && figures_in_range(call) && error &&
           (error->is_null() || error->is_string());
}

std::optional<std::uint64_t> call_index(const Json& call) {
    const Json* index = field_or_none(call, key::kIndex);
    // A negative, fractional or quoted index counts as none, as a missing one does.
    if (!index || !index->is_number_unsigned()) {
        return std::nullopt;
    }
    return index->get<std::uint64_t>();
}

// This and the four functions below hand back the raw JSON value, unchecked, so a caller can
// compare or quote a value of any type; a line without the field gives null.
const Json& named_seed(const Json& call) {
    return field_or_null(call, key::kSeed);
}
const Json& named_track(const Json& line) {
    return field_or_null(line, key::kTrack);
}
const Json& named_file(const Json& call) {
    return field_or_null(call, key::kFile);
}
const Json& named_formula_sha256(const Json& call) {
    return field_or_null(call, key::kFormulaSha256);
}
const Json& named_module_sha256(const Json& call) {
    return field_or_null(call, key::kModuleSha256);
}

// Tells only that the key is there; the value may be of any type, and its fields are checked by
// the readers below.
const Json* summary_of(const Json& line) {
    return field_or_none(line, key::kSummary);
}

const Json* sweep_header_of(const Json& line) {
    return field_or_none(line, key::kSweep);
}

bool describes_calls(const Json& line) {
    if (!summary_of(line) && !sweep_header_of(line)) {
        return false;
    }
    // Counts the keys beside the record head. {"record", "schema_version", "summary"} gives 1 and
    // is accepted; with "index" added it gives 2 and is not.
    std::size_t about = 0;
    for (const auto& [name, value] : line.items()) {
        about += names_the_line(name) ? 0 : 1;
    }
    return about == 1;
}

// The files come first, since read_seeds_and_build bounds the seeds by their number. The fields
// that only a batch has, such as its jobs, are left to read_batch_summary.
BatchDescription read_call_description(const RecordFields& summary) {
    BatchDescription batch;
    if (summary.has(key::kFiles)) {
        batch.files = read_files(summary);
    } else {
        batch.track = summary.text(key::kTrack);
    }
    read_seeds_and_build(summary, batch);
    read_call_settings(summary, batch);
    return batch;
}

SweepHeader read_sweep_header(const RecordFields& header) {
    SweepHeader read;
    read.variables = read_counts<std::uint64_t>(header, key::kVariables);
    read.ratios = read_counts<std::uint32_t>(header, key::kRatios);
    // read.calls has neither a track nor files here, so the bound on its seeds is that of a single
    // input.
    read_seeds_and_build(header, read.calls);
    read_call_settings(header, read.calls);
    return read;
}

SummarisedBatch read_batch_summary(const RecordFields& summary) {
    SummarisedBatch read;
    read.batch = read_call_description(summary);
    read.batch.jobs = summary.count(key::kJobs);
    read.elapsed_ms = summary.number(key::kElapsedMs);
    if (read.elapsed_ms < 0) {
        summary.refuse("the summary's elapsed_ms is negative");
    }
    if (summary.has(key::kShard)) {
        try {
            // parse_batch_shard's own InputError does not name the line, so it is caught and
            // refused again with the line's place. The result goes into read.shard, not into
            // read.batch.
            read.shard = parse_batch_shard(summary.text(key::kShard));
        } catch (const InputError& error) {
            summary.refuse(std::string("the summary's shard: ") + error.what());
        }
    }
    return read;
}

RecordedInput read_recorded_input(const RecordFields& record) {
    RecordedInput input;
    // Only the output of solve --json nests its input under this key; a call line names it at the
    // top level.
    if (record.has(key::kChallenge)) {
        read_solve_challenge(record.object(key::kChallenge), input);
    } else {
        read_call_input(record, input);
    }
    return input;
}

// Called for its refusals alone: the values read are dropped. Missing and null figures pass, and
// so does a fuel that is not an object.
void check_wide_figures(const RecordFields& call) {
    if (call.has(key::kFuel) && call.member(key::kFuel).is_object()) {
        RecordFields fuel = call.object(key::kFuel);
        fuel.figure_unless_null(key::kBudget, FigureType::budget, kFuelBudgetName);
        fuel.figure_unless_null(key::kRemaining, FigureType::i64, kFuelRemainingName);
    }
    call.figure_unless_null(key::kRuntimeSignature, FigureType::u64);
}

RecordedRun read_recorded_run(const RecordFields& record) {
    RecordedRun run;
    run.module_sha256 = record.text(key::kModuleSha256);
    run.metering_sha256 = record.text_unless_null(key::kMeteringSha256);
    // Should fuel not be an object, has() finds no key in it, and the budget is refused as
    // missing.
    run.fuel_budget = record.object(key::kFuel)
                          .figure(key::kBudget, FigureType::budget, kFuelBudgetName)
                          .get<std::int64_t>();
    run.hyperparameters = record.text_unless_null(key::kHyperparameters);
    // Only asks that the field be there; its value is neither read nor checked for type.
    record.member(key::kStatus);
    return run;
}

} // namespace vek::host
