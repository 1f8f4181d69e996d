#include "host/vek-host/batch/audit_comparison.h"

#include "host/vek-host/batch/wide_figure.h"

#include <optional>

namespace vek::host {
namespace {

using Json = nlohmann::ordered_json;

// The value at a dotted path, none where any part is missing.
const Json* find_path(const Json& record, const std::string& path) {
    const Json* value = &record;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('.', start);
        std::string key = path.substr(start, end == std::string::npos ? end : end - start);
        if (!value->is_object() || !value->contains(key)) {
            return nullptr;
        }
        value = &value->at(key);
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return value;
}

// The same, null where any part is missing.
Json at_path(const Json& record, const std::string& path) {
    const Json* value = find_path(record, path);
    return value ? *value : Json();
}

// A value as a verdict shows it: compact JSON, every character beyond printable ASCII escaped.
std::string shown(const Json& value) {
    return value.dump(-1, ' ', true);
}

// The compared fields that are 64-bit figures, which a record may give in either form.
std::optional<FigureType> figure_type(const std::string& field) {
    if (field == "fuel.remaining") {
        return FigureType::i64;
    }
    if (field == "runtime_signature") {
        return FigureType::u64;
    }
    return std::nullopt;
}

// A compared value in the one form a record's and a replay's are compared and shown in: a
// 64-bit figure as a JSON integer, whichever form it came in. Anything else is as it came, and
// so is a figure in neither form, which reading the record has refused before it is compared.
Json comparable(const std::string& field, Json value) {
    std::optional<FigureType> type = figure_type(field);
    if (!type || value.is_null()) {
        return value;
    }
    WideFigure figure = read_wide_figure(value, *type);
    return figure.fault == WideFigure::Fault::none ? std::move(figure.value) : value;
}

} // namespace

const std::vector<std::string>& audited_fields() {
    // For a call that ran out of fuel, the status stands for the module's exit inside the call
    // and the signature is the one of its exhaustion line; the other fields are null.
    static const std::vector<std::string> fields = {
        "status",         "solved",        "error",          "reports",
        "last_report",    "fuel.consumed", "fuel.remaining", "runtime_signature",
        "memory.current", "memory.peak",   "memory.total",   "module_stderr",
        "solution"};
    return fields;
}

std::vector<std::string> size_fields(const Json& record) {
    std::vector<std::string> fields;
    for (const char* path : {"num_variables", "num_clauses", "clause_ratio",
                             "challenge.num_variables", "challenge.num_clauses"}) {
        if (find_path(record, path)) {
            fields.emplace_back(path);
        }
    }
    return fields;
}

Json audited_values(const Json& record) {
    Json values = Json::object();
    for (const std::string& field : audited_fields()) {
        values[field] = comparable(field, at_path(record, field));
    }
    for (const std::string& field : size_fields(record)) {
        values[field] = at_path(record, field);
    }
    return values;
}

std::vector<std::string> record_differences(const Json& claimed, const Json& replayed) {
    std::vector<std::string> differences;
    for (const auto& [field, was] : claimed.items()) {
        static const Json none;
        const Json& now = replayed.contains(field) ? replayed.at(field) : none;
        if (was != now) {
            differences.push_back(field + ": the record has " + shown(was) + ", the replay " +
                                  shown(now));
        }
    }
    return differences;
}

} // namespace vek::host
