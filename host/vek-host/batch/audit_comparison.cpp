#include "host/vek-host/batch/audit_comparison.h"

namespace vek::host {
namespace {

using Json = nlohmann::ordered_json;

// The value at a dotted path, null where any part is missing.
Json at_path(const Json& record, const std::string& path) {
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
    return *value;
}

} // namespace

const std::vector<std::string>& audited_fields() {
    // For a call that ran out of fuel, the status stands for the module's exit inside the call
    // and the signature is the one of its exhaustion line; the other fields are null.
    static const std::vector<std::string> fields = {
        "status",         "reports",           "last_report",    "fuel.consumed",
        "fuel.remaining", "runtime_signature", "memory.current", "memory.peak",
        "memory.total",   "solution"};
    return fields;
}

Json audited_values(const Json& record) {
    Json values = Json::object();
    for (const std::string& field : audited_fields()) {
        values[field] = at_path(record, field);
    }
    return values;
}

std::vector<std::string> record_differences(const Json& claimed, const Json& replayed) {
    std::vector<std::string> differences;
    for (const std::string& field : audited_fields()) {
        const Json& was = claimed.at(field);
        const Json& now = replayed.at(field);
        if (was != now) {
            differences.push_back(field + ": the record has " + was.dump() + ", the replay " +
                                  now.dump());
        }
    }
    return differences;
}

} // namespace vek::host
