// The JSON lines the tool reads back from outside (a batch's --json output, a sweep's file,
// records to audit), one line at a time with its number, within two bounds checked before the
// parser sees a line. Its memory: a line is refused as soon as it would outgrow the memory
// limit, before the rest of it is read, and its parse is counted before it is built. Its
// nesting: the parsed values and what the tool does with them recurse once per level, so that a
// line of a few hundred kilobytes of brackets would exhaust the stack; these lines nest a few
// levels, and anything deeper is not one of them.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <istream>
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
struct JsonLine {
    enum class Fault { none, nested_too_deep, not_json, not_an_object };
    Fault fault = Fault::none;
    // The line, when it has no fault.
    nlohmann::ordered_json object;
    // What the parser found, when the line is not JSON.
    std::string parser_error;
};

class JsonLinesReader {
public:
    // How messages name a line: "<input> line <n>", or "line <n> of <input>".
    enum class Naming { input_then_line, line_of_input };

    // `name` names the input in messages. `held_bytes` counts what the caller keeps of what it
    // has read so far, of this input and of earlier ones: the bounds count it with each line.
    JsonLinesReader(std::istream& in, std::string name, const std::uint64_t& held_bytes,
                    Naming naming = Naming::input_then_line);

    // The next line, without its line break; false at the end of the input. Throws InputError
    // "<where> needs N bytes, beyond the memory limit ..." as soon as the line and what is held
    // outgrow the limit, and "<name>: cannot read: <reason>" when the input cannot be read.
    bool next();

    // The line read last, and whether a line break ended it (the last line of an input may
    // lack one); the caller may take the text away.
    std::string& text() noexcept { return text_; }
    const std::string& text() const noexcept { return text_; }
    bool ended_by_line_break() const noexcept { return ended_by_line_break_; }
    std::uint64_t line_number() const noexcept { return line_number_; }
    // How many bytes of the input come before the line.
    std::uint64_t line_offset() const noexcept { return line_offset_; }
    // The line named for messages.
    std::string where() const;

    // The line read as a JSON object. Throws InputError "<where> needs N bytes ..." when the
    // line held as its text and parsed would outgrow the memory limit.
    JsonLine parse() const;

private:
    int next_byte();

    std::streambuf& input_;
    std::string name_;
    const std::uint64_t& held_bytes_;
    Naming naming_;
    std::string text_;
    bool ended_by_line_break_ = false;
    std::uint64_t line_number_ = 0;
    std::uint64_t line_offset_ = 0;
    std::uint64_t next_line_offset_ = 0;
};

} // namespace vek::host
