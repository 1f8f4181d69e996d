#include "src/json/string_literal.h"

#include "src/json/utf8.h"

#include <cstdint>
#include <utility>

namespace vek::json {
namespace {

constexpr std::uint32_t kHighSurrogateFirst = 0xd800;
constexpr std::uint32_t kHighSurrogateLast = 0xdbff;
constexpr std::uint32_t kLowSurrogateFirst = 0xdc00;
constexpr std::uint32_t kLowSurrogateLast = 0xdfff;
constexpr std::uint64_t kHexDigitsPerEscape = 4;

bool is_high_surrogate(std::uint32_t unit) {
    return unit >= kHighSurrogateFirst && unit <= kHighSurrogateLast;
}

bool is_low_surrogate(std::uint32_t unit) {
    return unit >= kLowSurrogateFirst && unit <= kLowSurrogateLast;
}

// The value of a hexadecimal digit, or 16 for any other byte.
std::uint32_t hex_value(std::uint8_t byte) {
    if (byte >= '0' && byte <= '9') {
        return byte - '0';
    }
    if (byte >= 'a' && byte <= 'f') {
        return byte - 'a' + 10;
    }
    if (byte >= 'A' && byte <= 'F') {
        return byte - 'A' + 10;
    }
    return 16;
}

// The four hex digits after `\u`, read as one unit: when fewer than four bytes are left the
// text ends inside the string; otherwise all four are consumed before they are judged, so an
// invalid escape is reported after its fourth byte.
bool read_hex_unit(Cursor& cursor, std::uint32_t& unit) {
    if (cursor.remaining() < kHexDigitsPerEscape) {
        cursor.advance_by(cursor.remaining());
        return cursor.reject_at_consumed(message::kEofWhileParsingString);
    }
    std::uint64_t start = cursor.position();
    cursor.advance_by(kHexDigitsPerEscape);
    unit = 0;
    bool all_hex = true;
    std::string_view digits;
    cursor.consumed_since(start, digits);
    for (char digit : digits) {
        std::uint32_t value = hex_value(static_cast<std::uint8_t>(digit));
        all_hex = all_hex && value < 16;
        unit = (unit << 4) | (value & 0xf);
    }
    return all_hex || cursor.reject_at_consumed(message::kInvalidEscape);
}

// After a high surrogate: the next bytes must be a `\u` escape of a low surrogate. A byte that
// breaks the `\u` is consumed and counted with the diagnostic.
bool read_low_surrogate(Cursor& cursor, std::uint32_t& low) {
    for (std::uint8_t expected : {std::uint8_t{'\\'}, std::uint8_t{'u'}}) {
        if (cursor.at_end()) {
            return cursor.reject_at_next(message::kEofWhileParsingString);
        }
        if (cursor.peek() != expected) {
            return cursor.reject_at_next(message::kUnexpectedEndOfHexEscape);
        }
        cursor.advance();
    }
    if (!read_hex_unit(cursor, low)) {
        return false;
    }
    return is_low_surrogate(low) || cursor.reject_at_consumed(message::kLoneLeadingSurrogate);
}

// The rest of a `\u` escape, whose `u` has been consumed: one character, or a surrogate pair
// standing for one.
bool read_unicode_escape(Cursor& cursor, core::Text& decoded) {
    std::uint32_t unit = 0;
    if (!read_hex_unit(cursor, unit)) {
        return false;
    }
    if (is_low_surrogate(unit)) {
        return cursor.reject_at_consumed(message::kLoneLeadingSurrogate);
    }
    if (!is_high_surrogate(unit)) {
        append_utf8(decoded, unit);
        return true;
    }
    std::uint32_t low = 0;
    if (!read_low_surrogate(cursor, low)) {
        return false;
    }
    append_utf8(decoded,
                0x10000 + (((unit - kHighSurrogateFirst) << 10) | (low - kLowSurrogateFirst)));
    return true;
}

// The escape whose backslash has been consumed. The byte that names it is consumed before it is
// judged, so an invalid escape counts it.
bool read_escape(Cursor& cursor, core::Text& decoded) {
    if (cursor.at_end()) {
        return cursor.reject_at_next(message::kEofWhileParsingString);
    }
    std::uint8_t name = cursor.peek();
    cursor.advance();
    switch (name) {
    case '"':
        decoded.push('"');
        return true;
    case '\\':
        decoded.push('\\');
        return true;
    case '/':
        decoded.push('/');
        return true;
    case 'b':
        decoded.push('\b');
        return true;
    case 'f':
        decoded.push('\f');
        return true;
    case 'n':
        decoded.push('\n');
        return true;
    case 'r':
        decoded.push('\r');
        return true;
    case 't':
        decoded.push('\t');
        return true;
    case 'u':
        return read_unicode_escape(cursor, decoded);
    default:
        return cursor.reject_at_consumed(message::kInvalidEscape);
    }
}

// The closing quote is under the cursor; `content` is the whole string. The host promises UTF-8,
// and a string that breaks the promise would make a key or value that is not UTF-8 text, so it
// is refused once its bytes are known in full: the diagnostic counts the closing quote.
bool finish_string(Cursor& cursor, const std::string_view& content, core::Text& out) {
    cursor.advance();
    if (!is_valid_utf8(content)) {
        return cursor.reject_at_consumed(message::kInvalidUnicodeCodePoint);
    }
    out = core::Text::from(content);
    return true;
}

} // namespace

bool read_string(Cursor& cursor, core::Text& scratch, core::Text& out) {
    std::uint64_t segment_start = cursor.position();
    bool escaped = false;
    scratch.clear();
    while (!cursor.at_end()) {
        std::uint8_t byte = cursor.peek();
        if (byte == '"') {
            std::string_view rest;
            cursor.consumed_since(segment_start, rest);
            if (!escaped) {
                return finish_string(cursor, rest, out);
            }
            scratch.append(rest);
            return finish_string(cursor, scratch.view(), out);
        }
        if (byte == '\\') {
            std::string_view segment;
            cursor.consumed_since(segment_start, segment);
            scratch.append(segment);
            escaped = true;
            cursor.advance();
            if (!read_escape(cursor, scratch)) {
                return false;
            }
            segment_start = cursor.position();
        } else if (byte < 0x20) {
            return cursor.reject_at_next(message::kControlCharacterInString);
        } else {
            cursor.advance();
        }
    }
    return cursor.reject_at_next(message::kEofWhileParsingString);
}

} // namespace vek::json
