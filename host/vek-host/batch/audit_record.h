// A record of one call, as audit reads it back: what the call was given (the challenge, the
// budget, the hyperparameter text, the module build and its metering) and what it claims came
// out. Records are the JSON lines vek-host writes: one solve --json object, or the call lines of
// batch --json, sweep and merge --json; the summary lines and a sweep's header among them are
// passed over.
#pragma once

#include "host/vek-host/io/challenge_source.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace vek::host {

struct AuditRecord {
    // "<input> line <n>", and for a batch or sweep line its track or file and index: for the
    // verdict.
    std::string origin;
    // Where the challenge comes from: a track and seed, a DIMACS file and seed, or a challenge
    // file.
    ChallengeOptions challenge;
    // The digest of the file's decoded text, as the record names it; empty for a drawn challenge
    // or a file the call could not read.
    std::string formula_sha256;
    std::string module_sha256;
    // None where the record names no metering.
    std::optional<std::string> metering_sha256;
    std::int64_t fuel_budget = 0;
    std::optional<std::string> hyperparameters;
    // What the record claims: its audited values (see audited_values), as JSON text.
    std::string claimed;
};

// The records an audit read, kept as the text of their lines in one block and read again when
// one is needed. An audit's workers and every call's process start as copies of the process
// that holds them: one block, rather than a heap of small pieces among the freed ones, keeps
// what each copy touches small.
class RecordStore {
public:
    // Every record in the stream; `name` names the input in messages. Anything but a record, a
    // summary or a sweep header is an InputError "<name> line <n>: <what>", and so is a line
    // of a newer vek-host's schema version, a record whose 64-bit figures are in neither form or
    // outside their range (record_reader.h), a line nested deeper than records nest or one that
    // would take the records held beyond the memory limit, refused as soon as it outgrows it.
    void read(std::istream& in, const std::string& name);

    std::size_t size() const noexcept { return entries_.size(); }
    AuditRecord record(std::size_t position) const;

private:
    struct Entry {
        std::size_t offset;
        std::size_t length;
        std::size_t input;
        std::uint64_t line;
    };
    std::string text_;
    std::vector<Entry> entries_;
    std::vector<std::string> inputs_;
    // What the records read so far hold, for the memory limit.
    std::uint64_t held_bytes_ = 0;
};

} // namespace vek::host
