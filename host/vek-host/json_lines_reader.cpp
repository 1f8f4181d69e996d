/*
 * Reads an input byte by byte into lines and turns a line into a JSON object or a fault. parse()
 * works on the text that next() left behind, so a caller that takes the text away must parse
 * first. Both add the caller's current held-byte count to the line's own needs before they check
 * the memory limit.
 */
#include "host/vek-host/json_lines_reader.h"

#include "host/vek-host/input_error.h"
#include "host/vek-host/memory_limit.h"

#include <cerrno>
#include <cstring>
#include <ios>
#include <string_view>
#include <utility>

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
            // A backslash covers just the character after it, so an escaped quote does not end the
            // string.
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
            // The guard keeps the unsigned depth from wrapping on an unmatched closing bracket.
            --depth;
        }
    }
    return false;
}

} // namespace

std::string nested_too_deep_text() {
    return "nested more than " + std::to_string(kLineNestingLimit) + " deep";
}

// Keeps references to the stream's buffer and the caller's counter, so both must outlive the
// reader.
JsonLinesReader::JsonLinesReader(std::istream& in, std::string name,
                                 const std::uint64_t& held_bytes, Naming naming)
    : input_(*in.rdbuf()), name_(std::move(name)), held_bytes_(held_bytes), naming_(naming) {}

// A file stream's buffer reports a failed read (a directory, an I/O error) by throwing.
int JsonLinesReader::next_byte() {
    try {
        return input_.sbumpc();
    } catch (const std::ios_base::failure&) {
        throw InputError(name_ + ": cannot read: " + std::strerror(errno));
    }
}

bool JsonLinesReader::next() {
    line_offset_ = next_line_offset_;
    text_.clear();
    ended_by_line_break_ = false;
    int c = next_byte();
    // A final line break therefore adds no empty line, while a blank line still counts as one.
    if (c == std::char_traits<char>::eof()) {
        return false;
    }
    ++line_number_;
    std::uint64_t limit = memory_limit();
    for (; c != std::char_traits<char>::eof(); c = next_byte()) {
        if (c == '\n') {
            ended_by_line_break_ = true;
            break;
        }
        // Checked before the byte is stored: with a limit of 100 and 60 held, the 41st byte asks
        // for 101.
        if (held_bytes_ + text_.size() >= limit) {
            check_memory_limit(where(), held_bytes_ + text_.size() + 1);
        }
        text_.push_back(static_cast<char>(c));
    }
    // Worked out now, as the caller may take the text away: "ab" and its break at offset 10 give
    // 13.
    next_line_offset_ = line_offset_ + text_.size() + (ended_by_line_break_ ? 1 : 0);
    return true;
}

std::string JsonLinesReader::where() const {
    std::string number = std::to_string(line_number_);
    return naming_ == Naming::input_then_line ? name_ + " line " + number
                                              : "line " + number + " of " + name_;
}

JsonLine JsonLinesReader::parse() const {
    // 100 bytes of text count as 1700 here.
    check_memory_limit(where(), held_bytes_ + parsed_line_bytes(text_.size()));
    JsonLine line;
    if (nested_deeper_than(text_, kLineNestingLimit)) {
        line.fault = JsonLine::Fault::nested_too_deep;
        return line;
    }
    try {
        line.object = nlohmann::ordered_json::parse(text_);
    } catch (const nlohmann::ordered_json::exception& error) {
        line.fault = JsonLine::Fault::not_json;
        line.parser_error = error.what();
        return line;
    }
    // A valid array or number ends up here, its value still in `object`.
    if (!line.object.is_object()) {
        line.fault = JsonLine::Fault::not_an_object;
    }
    return line;
}

} // namespace vek::host
