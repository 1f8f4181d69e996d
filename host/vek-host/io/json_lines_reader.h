// The JSON lines the tool reads back from outside (a batch's --json output, a sweep's file,
// records to audit), one line at a time with its number, within two bounds checked before the
// parser sees a line. Its memory: a line is refused as soon as it would outgrow the memory
// limit, before the rest of it is read, and its parse is counted before it is built. Its
// nesting: the parsed values and what the tool does with them recurse once per level, so that a
// line of a few hundred kilobytes of brackets would exhaust the stack; these lines nest a few
// levels, and anything deeper is not one of them.
#pragma once

#include "host/vek-host/io/bounded_line_reader.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vek::host {

// The nesting the tool accepts in a line it reads back.
constexpr std::size_t kLineNestingLimit = 64;

// "nested more than 64 deep", for the messages that refuse a deeper line.
std::string nested_too_deep_text();

// The most a line takes held as its text and parsed: a value is 16 bytes, an object's member 48
// more, and the shortest value with its comma is 2 bytes of text, the shortest member 6.
constexpr std::uint64_t parsed_line_bytes(std::uint64_t text_bytes) noexcept {
    constexpr std::uint64_t kParsedBytesPerTextByte = 16;
    return text_bytes * (1 + kParsedBytesPerTextByte);
}

// A line read as a JSON object, or why it is none, for the reading command to say in its words.
// An object that gives one key twice is none of the tool's lines: the parser would keep the last
// value silently, where another reader of the same line may take the first.
struct JsonLine {
    enum class Fault { none, nested_too_deep, not_json, not_an_object, duplicate_key };
    Fault fault = Fault::none;
    // The line, when it has no fault.
    nlohmann::ordered_json object;
    // What the parser found, when the line is not JSON.
    std::string parser_error;
    // The key given twice, as the line has it (the first such), for duplicate_key.
    std::optional<std::string> duplicate_key;
};

// A line read back is a bounded line that parses as one JSON object.
class JsonLinesReader : public BoundedLineReader {
public:
    using BoundedLineReader::BoundedLineReader;

    // The line read as a JSON object. Throws InputError "<where> needs N bytes ..." when the
    // line held as its text and parsed would outgrow the memory limit.
    JsonLine parse() const;
};

} // namespace vek::host
