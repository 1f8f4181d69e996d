#include "host/vek-host/io/json_lines_reader.h"

#include "host/vek-host/sys/memory_limit.h"

#include <set>
#include <string_view>
#include <vector>

namespace vek::host {
namespace {

// Whether the text opens more than `limit` arrays and objects inside one another; brackets in
// strings do not count. The text need not be valid JSON.
bool nested_deeper_than(std::string_view text, std::size_t limit) noexcept {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return true;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

} // namespace

std::string nested_too_deep_text() {
    return "nested more than " + std::to_string(kLineNestingLimit) + " deep";
}

JsonLine JsonLinesReader::parse() const {
    check_memory_limit(where(), held_bytes() + parsed_line_bytes(text().size()));
    JsonLine line;
    if (nested_deeper_than(text(), kLineNestingLimit)) {
        line.fault = JsonLine::Fault::nested_too_deep;
        return line;
    }
    // The keys of each object open at the point the parser has reached; an array open there
    // has an empty entry, so that the innermost entry is always the innermost open value's.
    std::vector<std::set<std::string>> open_keys;
    auto watch_keys = [&](int, nlohmann::ordered_json::parse_event_t event,
                          nlohmann::ordered_json& parsed) {
        using Event = nlohmann::ordered_json::parse_event_t;
        if (event == Event::object_start || event == Event::array_start) {
            open_keys.emplace_back();
        } else if (event == Event::object_end || event == Event::array_end) {
            open_keys.pop_back();
        } else if (event == Event::key && !line.duplicate_key &&
                   !open_keys.back().insert(parsed.get<std::string>()).second) {
            line.duplicate_key = parsed.get<std::string>();
        }
        return true;
    };
    try {
        line.object = nlohmann::ordered_json::parse(text(), watch_keys);
    } catch (const nlohmann::ordered_json::exception& error) {
        line.fault = JsonLine::Fault::not_json;
        line.parser_error = error.what();
        return line;
    }
    if (!line.object.is_object()) {
        line.fault = JsonLine::Fault::not_an_object;
    } else if (line.duplicate_key) {
        line.fault = JsonLine::Fault::duplicate_key;
    }
    return line;
}

} // namespace vek::host
