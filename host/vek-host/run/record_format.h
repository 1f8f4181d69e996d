// What every record vek-host writes has in common, whatever it records: it begins by naming its
// kind and the schema version of its fields, so that a reader can tell a record of an older or a
// newer vek-host; and it writes each figure that can exceed 2^53 as a string of its decimal
// digits, since many JSON readers hold every number in a double and would round it.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace vek::host {

// The version of the fields records are written with. Records without one are of version 1,
// written before records named their kind.
inline constexpr int kRecordSchemaVersion = 2;

// The kinds of record: one call of a batch, sweep or merge; a summary of calls; a sweep's
// header; the one document of solve --json.
inline constexpr const char* kCallRecord = "call";
inline constexpr const char* kSummaryRecord = "summary";
inline constexpr const char* kSweepRecord = "sweep";
inline constexpr const char* kSolveRecord = "solve";

// {"record": kind, "schema_version": 2}, the head of every record.
inline nlohmann::ordered_json record_head(const char* kind) {
    return {{"record", kind}, {"schema_version", kRecordSchemaVersion}};
}

// A 64-bit figure as records write it: its decimal digits in a string.
inline std::string wide_figure(std::int64_t value) {
    return std::to_string(value);
}
inline std::string wide_figure(std::uint64_t value) {
    return std::to_string(value);
}

} // namespace vek::host
