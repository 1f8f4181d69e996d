#include "host/vek-host/batch/audit_record.h"

#include "host/vek-host/batch/audit_comparison.h"
#include "host/vek-host/batch/record_fields.h"
#include "host/vek-host/batch/record_reader.h"
#include "host/vek-host/io/json_lines_reader.h"
#include "host/vek-host/io/text_within_limit.h"
#include "host/vek-host/sys/errors.h"

namespace vek::host {
namespace {

using Json = nlohmann::ordered_json;

// "<input> line <n>": where a record is, in its refusals and its verdict.
std::string record_place(const std::string& name, std::uint64_t line) {
    return name + " line " + std::to_string(line);
}

AuditRecord read_record(const Json& line, const std::string& place) {
    RecordFields fields(line, place, "the record", RecordFields::Wording::missing_or_not);
    RecordedInput input = read_recorded_input(fields);
    AuditRecord record;
    record.origin = place;
    if (input.index) {
        // Which call of its batch or sweep the line is: "<track or file>, index <i>".
        const ChallengeOptions& challenge = input.challenge;
        record.origin +=
            " (" + (challenge.formula_file.empty() ? challenge.track : challenge.formula_file) +
            ", index " + std::to_string(*input.index) + ")";
    }
    record.challenge = std::move(input.challenge);
    record.formula_sha256 = std::move(input.formula_sha256);
    RecordedRun run = read_recorded_run(fields);
    record.module_sha256 = std::move(run.module_sha256);
    record.metering_sha256 = std::move(run.metering_sha256);
    record.fuel_budget = run.fuel_budget;
    record.hyperparameters = std::move(run.hyperparameters);
    check_wide_figures(fields);
    record.claimed = audited_values(line).dump();
    return record;
}

} // namespace

void RecordStore::read(std::istream& in, const std::string& name) {
    inputs_.push_back(name);
    JsonLinesReader lines(in, name, held_bytes_);
    while (lines.next()) {
        const std::string& text = lines.text();
        if (text.empty() || text == "\r") {
            continue;
        }
        std::string place = record_place(name, lines.line_number());
        JsonLine line = lines.parse();
        if (line.fault == JsonLine::Fault::nested_too_deep) {
            throw InputError(place + ": " + nested_too_deep_text() + ": not a record of vek-host");
        }
        if (line.fault != JsonLine::Fault::none) {
            throw InputError(place + ": not a JSON object, as every record of vek-host is");
        }
        check_schema_version(line.object, place);
        if (!describes_calls(line.object)) {
            read_record(line.object, place);
            entries_.push_back(
                {text_.size(), text.size(), inputs_.size() - 1, lines.line_number()});
            // The storage counts, not what it holds: the entries' capacity and the line's
            // beside the block, which grows no further than the limit leaves.
            std::uint64_t entries_bytes = entries_.capacity() * sizeof(Entry);
            append_within_memory_limit(text_, text, entries_bytes + text.capacity(), place);
            held_bytes_ = text_.capacity() + entries_bytes;
        }
    }
}

AuditRecord RecordStore::record(std::size_t position) const {
    const Entry& entry = entries_.at(position);
    return read_record(Json::parse(std::string_view(text_).substr(entry.offset, entry.length)),
                       record_place(inputs_[entry.input], entry.line));
}

} // namespace vek::host
