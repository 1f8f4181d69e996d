#include "host/vek-host/batch/audit_record.h"

#include "host/vek-host/batch/audit_comparison.h"
#include "host/vek-host/io/json_lines_reader.h"
#include "host/vek-host/sys/errors.h"

namespace vek::host {
namespace {

using Json = nlohmann::ordered_json;

class RecordReader {
public:
    RecordReader(const std::string& name, std::uint64_t line) : name_(name), line_(line) {}

    [[noreturn]] void fail(const std::string& what) const {
        throw InputError(name_ + " line " + std::to_string(line_) + ": " + what);
    }

    const Json& member(const Json& object, const char* key) const {
        if (!object.is_object() || !object.contains(key)) {
            fail(std::string("the record has no \"") + key + "\"");
        }
        return object.at(key);
    }

    std::string text(const Json& object, const char* key) const {
        const Json& value = member(object, key);
        if (!value.is_string()) {
            fail(std::string("the record's \"") + key + "\" is not a string");
        }
        return value.get<std::string>();
    }

    // A string, or empty for null.
    std::string text_or_empty(const Json& object, const char* key) const {
        return member(object, key).is_null() ? std::string() : text(object, key);
    }

    AuditRecord read(const Json& line) const {
        AuditRecord record;
        record.origin = name_ + " line " + std::to_string(line_);
        if (line.contains("challenge")) {
            read_solve_challenge(member(line, "challenge"), record);
        } else {
            read_call_input(line, record);
            record.origin += " (" + call_name(line, record) + ")";
        }
        record.module_sha256 = text(line, "module_sha256");
        const Json& budget = member(member(line, "fuel"), "budget");
        if (!budget.is_number_integer()) {
            fail("the record's fuel budget is not a whole number");
        }
        record.fuel_budget = budget.get<std::int64_t>();
        if (line.contains("hyperparameters") && !line.at("hyperparameters").is_null()) {
            record.hyperparameters = text(line, "hyperparameters");
        }
        member(line, "status");
        record.claimed = audited_values(line).dump();
        return record;
    }

private:
    // solve --json: {"challenge": {"source", "track" or "file", "formula_sha256", "seed"}}.
    void read_solve_challenge(const Json& challenge, AuditRecord& record) const {
        std::string source = text(challenge, "source");
        if (source == "track") {
            record.challenge.track = text(challenge, "track");
            record.challenge.seed = text(challenge, "seed");
        } else if (source == "dimacs") {
            record.challenge.formula_file = text(challenge, "file");
            record.challenge.seed = text(challenge, "seed");
            record.formula_sha256 = text(challenge, "formula_sha256");
        } else if (source == "challenge") {
            record.challenge.challenge_file = text(challenge, "file");
            record.formula_sha256 = text(challenge, "formula_sha256");
        } else {
            fail("the record's challenge source \"" + source + "\" is none that solve writes");
        }
    }

    // A batch, sweep or merge call line: {"index", "seed", "track"} or {.., "file",
    // "formula_sha256"}.
    void read_call_input(const Json& line, AuditRecord& record) const {
        record.challenge.seed = text(line, "seed");
        if (line.contains("file")) {
            record.challenge.formula_file = text(line, "file");
            record.formula_sha256 = text_or_empty(line, "formula_sha256");
        } else {
            record.challenge.track = text(line, "track");
        }
    }

    // "<track or file>, index <i>": which call of its batch or sweep the line is.
    std::string call_name(const Json& line, const AuditRecord& record) const {
        std::string input = record.challenge.formula_file.empty() ? record.challenge.track
                                                                  : record.challenge.formula_file;
        const Json& index = member(line, "index");
        if (!index.is_number_unsigned()) {
            fail("the record's index is not a count");
        }
        return input + ", index " + index.dump();
    }

    const std::string& name_;
    std::uint64_t line_;
};

// Summaries and a sweep's header describe calls; they are no call of their own.
bool is_description(const Json& line) {
    return line.size() == 1 && (line.contains("summary") || line.contains("sweep"));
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
        RecordReader reader(name, lines.line_number());
        JsonLine line = lines.parse();
        if (line.fault == JsonLine::Fault::nested_too_deep) {
            reader.fail(nested_too_deep_text() + ": not a record of vek-host");
        }
        if (line.fault != JsonLine::Fault::none) {
            reader.fail("not a JSON object, as every record of vek-host is");
        }
        if (!is_description(line.object)) {
            reader.read(line.object);
            entries_.push_back(
                {text_.size(), text.size(), inputs_.size() - 1, lines.line_number()});
            text_ += text;
            held_bytes_ += text.size() + sizeof(Entry);
        }
    }
}

AuditRecord RecordStore::record(std::size_t position) const {
    const Entry& entry = entries_.at(position);
    return RecordReader(inputs_[entry.input], entry.line)
        .read(Json::parse(std::string_view(text_).substr(entry.offset, entry.length)));
}

} // namespace vek::host
