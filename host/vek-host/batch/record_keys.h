// The keys of the JSON lines that batch, sweep and merge write and that merge, sweep and audit
// read back, spelt once for the lines' writer (record_lines.h) and their reader
// (record_reader.h). A summary's figures are the tally's, which writes and reads their keys
// itself (batch_tally.h).
#pragma once

namespace vek::host::record_key {

// Every line begins with its record head, {"record", "schema_version"} (run/record_format.h);
// a line of schema version 1 has none.
inline constexpr const char* kRecord = "record";
inline constexpr const char* kSchemaVersion = "schema_version";

// A call's line begins, after its record head, with which call of its batch it is and what it
// solved: {"index", "seed"}, then {"track", "clause_ratio"} or {"file", "formula_sha256"}, then
// {"num_variables", "num_clauses"}.
inline constexpr const char* kIndex = "index";
inline constexpr const char* kSeed = "seed";
inline constexpr const char* kTrack = "track";
inline constexpr const char* kClauseRatio = "clause_ratio";
inline constexpr const char* kFile = "file";
inline constexpr const char* kFormulaSha256 = "formula_sha256";
inline constexpr const char* kNumVariables = "num_variables";
inline constexpr const char* kNumClauses = "num_clauses";

// What the call was run with follows: its build, hyperparameter text and limits, which a batch's
// summary and a sweep's lines name as well.
inline constexpr const char* kModuleSha256 = "module_sha256";
inline constexpr const char* kHyperparameters = "hyperparameters";
inline constexpr const char* kTimeoutS = "timeout_s";
inline constexpr const char* kMemoryLimit = "memory_limit";
// Then the call's record, as run/call_record.h writes it for solve --json and every call line:
// the fields of it that are read back.
inline constexpr const char* kStatus = "status";
inline constexpr const char* kError = "error";
inline constexpr const char* kFuel = "fuel";
// {"fuel": {"budget", "consumed", "remaining"}}
inline constexpr const char* kBudget = "budget";
inline constexpr const char* kConsumed = "consumed";
inline constexpr const char* kRemaining = "remaining";
inline constexpr const char* kRuntimeSignature = "runtime_signature";
inline constexpr const char* kWallTimeMs = "wall_time_ms";

// solve --json names its input in {"challenge": {"source", "track" or "file", "formula_sha256",
// "seed", ...}} (run/challenge_report.h).
inline constexpr const char* kChallenge = "challenge";
inline constexpr const char* kSource = "source";

// A batch's summary line, {"summary": {...}}, and a sweep's track summaries name what the calls
// were: the track or the files, the seeds and their rule, the build, the budget, hyperparameter
// text and limits, and for a batch its shard, the processes at a time, how long it took, each
// file's figures and whether it was interrupted. A sweep's file begins with {"sweep": {...}}:
// its grid with the same seeds, settings and build.
inline constexpr const char* kSummary = "summary";
inline constexpr const char* kSweep = "sweep";
inline constexpr const char* kFiles = "files";
inline constexpr const char* kSeeds = "seeds";
inline constexpr const char* kFirstSeed = "first_seed";
inline constexpr const char* kSeedRule = "seed_rule";
inline constexpr const char* kShard = "shard";
inline constexpr const char* kJobs = "jobs";
inline constexpr const char* kFuelBudget = "fuel_budget";
inline constexpr const char* kElapsedMs = "elapsed_ms";
inline constexpr const char* kPerFile = "per_file";
// In a file's entry of "per_file", only when some of its calls read another text than the
// batch's first read of it.
inline constexpr const char* kChangedCalls = "changed_calls";
inline constexpr const char* kPartial = "partial";
inline constexpr const char* kInterruptedBy = "interrupted_by";
inline constexpr const char* kVariables = "variables";
inline constexpr const char* kRatios = "ratios";

} // namespace vek::host::record_key
