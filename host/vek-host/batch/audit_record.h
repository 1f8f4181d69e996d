// A record of one call, as audit reads it back: what the call was given (the challenge, the
// budget, the hyperparameter text, the module build and its metering) and what it claims came
// out. Records are the JSON lines vek-host writes: one solve --json object, or the call lines of
// batch --json, sweep and merge --json; the summary lines and a sweep's header among them are
// claims about the call lines, which are checked against them (audit_claims.h).
#pragma once

#include "host/vek-host/batch/audit_claims.h"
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
    // verdict. What the record names is shown escaped (escaped_text.h).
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
    // The fields of the challenge's size the record gives (see size_fields), which the replay
    // gives under the same paths.
    std::vector<std::string> size_fields;
    // What the record claims: its audited values (see audited_values), as JSON text.
    std::string claimed;
};

// What audit made of one input's lines besides its records.
struct InputVerdict {
    // The input as messages name it.
    std::string name;
    InputClaims claims;
};

// The records an audit read, kept as the text of their lines in one block and read again when
// one is needed. An audit's workers and every call's process start as copies of the process
// that holds them: one block, rather than a heap of small pieces among the freed ones, keeps
// what each copy touches small.
class RecordStore {
public:
    // Every line of the stream; `name` names the input in messages. Anything but a record, a
    // summary or a sweep header is an InputError "<name> line <n>: <what>", and so is a line
    // that gives a key twice, a line of a newer vek-host's schema version, a record whose fields
    // are not as vek-host writes them (record_values.h) or whose 64-bit figures are in neither
    // form or outside their range (record_reader.h), a line nested deeper than records nest or
    // one that would take the lines held beyond the memory limit, refused as soon as it outgrows
    // it. Once the whole input is read its lines' claims of one another are checked.
    void read(std::istream& in, const std::string& name);

    std::size_t size() const noexcept { return records_.size(); }
    AuditRecord record(std::size_t position) const;

    // The claims of each input that holds call lines, summaries or a sweep's header, in the
    // order the inputs were read.
    const std::vector<InputVerdict>& inputs() const noexcept { return verdicts_; }

private:
    struct Entry {
        std::size_t offset;
        std::size_t length;
        std::size_t input;
        std::uint64_t line;
    };
    nlohmann::ordered_json parse(const Entry& entry) const;
    // What the store's indexes of lines and records take, by their capacity.
    std::uint64_t stored_index_bytes() const noexcept;

    std::string text_;
    std::vector<Entry> entries_;
    // The entries that are records, by their position among the records.
    std::vector<std::size_t> records_;
    std::vector<std::string> inputs_;
    std::vector<InputVerdict> verdicts_;
    // What the lines read so far hold, for the memory limit.
    std::uint64_t held_bytes_ = 0;
};

} // namespace vek::host
