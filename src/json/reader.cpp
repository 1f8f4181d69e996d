/*
 * Parses JSON by recursive descent: the first byte of a value picks the routine, and arrays and
 * objects come back to read_value for what they hold. A routine that fails has had its diagnostic
 * raised through the cursor and returns false, which callers pass straight up without moving the
 * cursor again. Results are built in locals and moved to the output once the piece is complete.
 * All strings share one scratch text, and one budget counts the containers currently open.
 */
#include "src/json/reader.h"

#include "src/json/number.h"
#include "src/json/string_literal.h"

#include <utility>

namespace vek::json {

bool ValueReader::read_value(Value& value) {
    cursor_.skip_whitespace();
    if (cursor_.at_end()) {
        return cursor_.reject_at_next(message::kEofWhileParsingValue);
    }
    switch (cursor_.peek()) {
    case 'n':
        return read_literal("null", Value(), value);
    case 't':
        return read_literal("true", Value::boolean(true), value);
    case 'f':
        return read_literal("false", Value::boolean(false), value);
    case '"':
        return read_string_value(value);
    case '[':
        return read_array(value);
    case '{':
        return read_nested_object(value);
    // The sign or first digit stays unconsumed, because read_number takes the literal's start from
    // the cursor position.
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        return read_number(cursor_, value);
    // Also reached by a stray separator: in `[,1]` the comma arrives here as the start of an
    // element.
    default:
        return cursor_.reject_at_next(message::kExpectedValue);
    }
}

// The first byte of `name` is under the cursor. Each further byte is consumed before it is
// compared, so a misspelling counts the byte that breaks it.
bool ValueReader::read_literal(const std::string_view& name, Value meaning, Value& value) {
    cursor_.advance();
    std::string_view rest = name;
    rest.remove_prefix(1);
    for (char expected : rest) {
        if (cursor_.at_end()) {
            return cursor_.reject_at_consumed(message::kEofWhileParsingValue);
        }
        std::uint8_t byte = cursor_.peek();
        cursor_.advance();
        if (byte != static_cast<std::uint8_t>(expected)) {
            return cursor_.reject_at_consumed(message::kExpectedIdent);
        }
    }
    // What follows the name is not checked here: in `[nullx]` the null is accepted, and
    // read_elements then refuses the `x` for want of a comma or bracket.
    value = std::move(meaning);
    return true;
}

bool ValueReader::read_string_value(Value& value) {
    // read_string expects to start just past the opening quote.
    cursor_.advance();
    core::Text text;
    if (!read_string(cursor_, scratch_, text)) {
        return false;
    }
    value = Value::string(std::move(text));
    return true;
}

bool ValueReader::open_container() {
    // Tested before the decrement and before the bracket is consumed. With 127 containers open the
    // count stands at 1, so the next bracket is refused and the recursion goes no deeper.
    if (unused_budget_ == 1) {
        return cursor_.reject_at_next(message::kRecursionLimitExceeded);
    }
    --unused_budget_;
    cursor_.advance();
    return true;
}

bool ValueReader::read_array(Value& value) {
    core::List<Value> items;
    // A failure leaves the unit taken by open_container unreturned, which is harmless only because
    // a failure ends the whole read.
    if (!open_container() || !read_elements(items)) {
        return false;
    }
    // Giving the unit back makes the budget measure depth, not number: `[[],[]]` never holds more
    // than two units.
    close_container();
    value = Value::array(std::move(items));
    return true;
}

bool ValueReader::read_object(Map& map) {
    if (!open_container() || !read_members(map)) {
        return false;
    }
    close_container();
    return true;
}

bool ValueReader::read_nested_object(Value& value) {
    Map members;
    if (!read_object(members)) {
        return false;
    }
    value = Value::object(std::move(members));
    return true;
}

// After `[`: values separated by commas, through the closing bracket.
bool ValueReader::read_elements(core::List<Value>& items) {
    cursor_.skip_whitespace();
    if (cursor_.at_end()) {
        return cursor_.reject_at_next(message::kEofWhileParsingList);
    }
    if (cursor_.peek() == ']') {
        cursor_.advance();
        return true;
    }
    while (true) {
        Value item;
        if (!read_value(item)) {
            return false;
        }
        items.push(std::move(item));
        cursor_.skip_whitespace();
        if (cursor_.at_end()) {
            return cursor_.reject_at_next(message::kEofWhileParsingList);
        }
        if (cursor_.peek() == ']') {
            cursor_.advance();
            return true;
        }
        if (cursor_.peek() != ',') {
            return cursor_.reject_at_next(message::kExpectedCommaOrBracket);
        }
        cursor_.advance();
        // Only the bracket is looked for here. If the text ends after the comma, the next
        // read_value reports it.
        cursor_.skip_whitespace();
        if (cursor_.next_is(']')) {
            return cursor_.reject_at_next(message::kTrailingComma);
        }
    }
}

// After `{`: members separated by commas, through the closing brace. The members are gathered
// in text order and become the map once the object is closed: sorting them then costs
// n log n comparisons whatever order the keys come in.
bool ValueReader::read_members(Map& map) {
    cursor_.skip_whitespace();
    if (cursor_.at_end()) {
        return cursor_.reject_at_next(message::kEofWhileParsingObject);
    }
    // An empty object leaves `map` as the caller passed it, so callers hand in an empty one.
    if (cursor_.peek() == '}') {
        cursor_.advance();
        return true;
    }
    core::List<Entry> members;
    while (true) {
        if (!read_member(members)) {
            return false;
        }
        cursor_.skip_whitespace();
        if (cursor_.at_end()) {
            return cursor_.reject_at_next(message::kEofWhileParsingObject);
        }
        if (cursor_.peek() == '}') {
            cursor_.advance();
            // Repeated keys are settled here, and the last one in the text wins: `{"a":1,"a":2}`
            // yields a single `a` with 2.
            map = Map::from_members(std::move(members));
            return true;
        }
        if (cursor_.peek() != ',') {
            return cursor_.reject_at_next(message::kExpectedCommaOrBrace);
        }
        cursor_.advance();
        cursor_.skip_whitespace();
        // Unlike read_value, read_member peeks at once, so whitespace and the end of the text must
        // be dealt with before looping.
        if (cursor_.at_end()) {
            return cursor_.reject_at_next(message::kEofWhileParsingValue);
        }
        // Tested before read_member, which would otherwise report the brace as a key that is not a
        // string.
        if (cursor_.peek() == '}') {
            return cursor_.reject_at_next(message::kTrailingComma);
        }
    }
}

// One member, whose first byte is under the cursor: key, colon, value.
bool ValueReader::read_member(core::List<Entry>& members) {
    if (cursor_.peek() != '"') {
        return cursor_.reject_at_next(message::kKeyMustBeAString);
    }
    cursor_.advance();
    // The key gets its own text, since strings inside the value will overwrite the shared scratch.
    core::Text key;
    if (!read_string(cursor_, scratch_, key)) {
        return false;
    }
    cursor_.skip_whitespace();
    if (cursor_.at_end()) {
        return cursor_.reject_at_next(message::kEofWhileParsingObject);
    }
    if (cursor_.peek() != ':') {
        return cursor_.reject_at_next(message::kExpectedColon);
    }
    cursor_.advance();
    Value value;
    if (!read_value(value)) {
        return false;
    }
    members.push(Entry{std::move(key), std::move(value)});
    return true;
}

} // namespace vek::json
