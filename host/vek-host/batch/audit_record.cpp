/*
 * Reads the lines of vek-host's output back, refuses what is not a record, summary or sweep
 * header, and keeps the text so that a call's record can be rebuilt on demand. RecordStore::read
 * appends each line to one block and indexes it by offset, with a second index for the records
 * alone. After an input's last line, the lines' claims of one another are checked.
 * RecordStore::record later parses a stored line afresh and builds its AuditRecord through the
 * same function that validated it on reading.
 */
#include "host/vek-host/batch/audit_record.h"

#include "host/vek-host/batch/audit_comparison.h"
#include "host/vek-host/batch/record_fields.h"
#include "host/vek-host/batch/record_reader.h"
#include "host/vek-host/batch/record_values.h"
#include "host/vek-host/io/escaped_text.h"
#include "host/vek-host/io/json_lines_reader.h"
#include "host/vek-host/io/text_within_limit.h"
#include "host/vek-host/sys/errors.h"

#include <algorithm>

namespace vek::host {
namespace {

using Json = nlohmann::ordered_json;

// "<input> line <n>": where a record is, in its refusals and its verdict.
std::string record_place(const std::string& name, std::uint64_t line) {
    return name + " line " + std::to_string(line);
}

AuditRecord read_record(const Json& line, const std::string& place) {
    RecordFields fields(line, place, "the record", RecordFields::Wording::missing_or_not);
    check_record_values(fields);
    RecordedInput input = read_recorded_input(fields);
    AuditRecord record;
    record.origin = escaped_text(place);
    if (input.index) {
        // Which call of its batch or sweep the line is: "<track or file>, index <i>".
        const ChallengeOptions& challenge = input.challenge;
        record.origin += " (" +
                         escaped_text(challenge.formula_file.empty() ? challenge.track
                                                                     : challenge.formula_file) +
                         ", index " + std::to_string(*input.index) + ")";
    }
    // The move comes after the origin is built, because `challenge` above refers to this same
    // object and its strings would no longer be there to read.
    record.challenge = std::move(input.challenge);
    record.formula_sha256 = std::move(input.formula_sha256);
    RecordedRun run = read_recorded_run(fields);
    record.module_sha256 = std::move(run.module_sha256);
    record.metering_sha256 = std::move(run.metering_sha256);
    record.fuel_budget = run.fuel_budget;
    record.hyperparameters = std::move(run.hyperparameters);
    check_wide_figures(fields);
    record.size_fields = size_fields(line);
    // Only the compared values are kept, as text, in the same flat form in which a replay returns
    // its own.
    record.claimed = audited_values(line).dump();
    return record;
}

// The line as a JSON object of a version this vek-host reads, refused as none of its records
// otherwise.
Json read_object(const JsonLinesReader& reader, const std::string& place) {
    JsonLine line = reader.parse();
    switch (line.fault) {
    case JsonLine::Fault::none:
        break;
    case JsonLine::Fault::nested_too_deep:
        throw InputError(place + ": " + nested_too_deep_text() + ": not a record of vek-host");
    case JsonLine::Fault::duplicate_key:
        throw InputError(place + ": the line gives the key " + shown_value(*line.duplicate_key) +
                         " twice: not a record of vek-host, whose readers may take either");
    case JsonLine::Fault::not_json:
    case JsonLine::Fault::not_an_object:
        throw InputError(place + ": not a JSON object, as every record of vek-host is");
    }
    // The version is checked before the caller sorts the line into a kind or reads its fields.
    check_schema_version(line.object, place);
    return std::move(line.object);
}

InputLine::Kind kind_of(const Json& line) {
    // Lines about several calls are told apart first; of the rest, an index is what separates a
    // batch's call line from a solve record.
    if (!describes_calls(line)) {
        return call_index(line) ? InputLine::Kind::call : InputLine::Kind::solve;
    }
    return sweep_header_of(line) ? InputLine::Kind::sweep_header : InputLine::Kind::summary;
}

} // namespace

void RecordStore::read(std::istream& in, const std::string& name) {
    inputs_.push_back(name);
    std::vector<InputLine> lines;
    std::vector<std::size_t> line_entries;
    JsonLinesReader reader(in, name, held_bytes_);
    while (reader.next()) {
        const std::string& text = reader.text();
        // A blank line gets no entry; the lone carriage return is what a blank line leaves in a
        // file with CRLF endings.
        if (text.empty() || text == "\r") {
            continue;
        }
        std::string place = record_place(name, reader.line_number());
        Json line = read_object(reader, place);
        InputLine read{reader.line_number(), kind_of(line)};
        if (read.kind == InputLine::Kind::call || read.kind == InputLine::Kind::solve) {
            // The result is dropped: the call is made for its refusals, so that a bad record stops
            // the reading here and not later, when record() rebuilds it.
            read_record(line, place);
            // The index of the entry pushed below, so this must come before that push, as must the
            // same size taken for line_entries.
            records_.push_back(entries_.size());
        }
        lines.push_back(read);
        line_entries.push_back(entries_.size());
        // The offset is the block's size before this line's text is appended. Offsets stay valid
        // when the growing block is reallocated, which pointers into it would not.
        entries_.push_back({text_.size(), text.size(), inputs_.size() - 1, read.number});
        // The storage counts, not what it holds: the indexes' capacity and the line's beside
        // the block, which grows no further than the limit leaves.
        std::uint64_t index_bytes = stored_index_bytes() + lines.capacity() * sizeof(InputLine) +
                                    line_entries.capacity() * sizeof(std::size_t);
        append_within_memory_limit(text_, text, index_bytes + text.capacity(), place);
        held_bytes_ = text_.capacity() + index_bytes;
    }
    // An input of solve records alone has no lines that speak of one another, so it gets no
    // verdict.
    if (std::any_of(lines.begin(), lines.end(),
                    [](const InputLine& line) { return line.kind != InputLine::Kind::solve; })) {
        verdicts_.push_back({name, check_input_claims(name, lines, [&](std::size_t i) {
                                 return parse(entries_[line_entries[i]]);
                             })});
    }
    // This input's own indexes go with it; the store keeps its block and its entries.
    held_bytes_ = text_.capacity() + stored_index_bytes();
}

std::uint64_t RecordStore::stored_index_bytes() const noexcept {
    return entries_.capacity() * sizeof(Entry) + records_.capacity() * sizeof(std::size_t);
}

Json RecordStore::parse(const Entry& entry) const {
    return Json::parse(std::string_view(text_).substr(entry.offset, entry.length));
}

AuditRecord RecordStore::record(std::size_t position) const {
    const Entry& entry = entries_.at(records_.at(position));
    // The place is rebuilt from the input's name and line number, so the origin is the same as on
    // the first reading.
    return read_record(parse(entry), record_place(inputs_[entry.input], entry.line));
}

} // namespace vek::host
