#include "src/json/intake.h"

#include "src/json/cursor.h"
#include "src/json/reader.h"

#include <string_view>
#include <utility>

namespace vek::json {
namespace {

core::Text invalid_type(const std::string_view& found, const std::string_view& literal,
                        const std::string_view& after) {
    core::Text message;
    message.append("invalid type: ");
    message.append(found);
    message.append(literal);
    message.append(after);
    message.append(", expected a map");
    return message;
}

// What a value other than an object is called in the diagnostic. Numbers are shown as they are
// written in the text, which is exactly the value the host gave.
core::Text describe_as_invalid_type(const Value& value, const std::string_view& literal) {
    switch (value.kind()) {
    case Value::Kind::null:
        return invalid_type("null", "", "");
    case Value::Kind::boolean:
        return invalid_type("boolean `", literal, "`");
    case Value::Kind::unsigned_integer:
    case Value::Kind::signed_integer:
        return invalid_type("integer `", literal, "`");
    case Value::Kind::floating_point:
        return invalid_type("floating point `", literal, "`");
    case Value::Kind::string: {
        core::Text quoted;
        append_quoted(quoted, value.as_string());
        return invalid_type("string ", quoted.view(), "");
    }
    default:
        // An array; an object is what is wanted, and is never refused by its type.
        return invalid_type("sequence", "", "");
    }
}

// The first byte of the text that is not whitespace is not `{`. A scalar is read in full and
// the diagnostic counts it; a malformed one gives its own diagnostic instead. An array is known
// by its opening bracket alone: it is not read, and the diagnostic counts nothing of it.
bool reject_other_than_object(Cursor& cursor, ValueReader& reader) {
    if (cursor.peek() == '[') {
        return cursor.reject_at_consumed(describe_as_invalid_type(Value::array({}), ""));
    }
    std::uint64_t start = cursor.position();
    Value value;
    if (!reader.read_value(value)) {
        return false;
    }
    std::string_view literal;
    cursor.consumed_since(start, literal);
    return cursor.reject_at_consumed(describe_as_invalid_type(value, literal));
}

bool read_document(Cursor& cursor, ValueReader& reader, Map& map) {
    cursor.skip_whitespace();
    if (cursor.at_end()) {
        return cursor.reject_at_next(message::kEofWhileParsingValue);
    }
    if (cursor.peek() != '{') {
        return reject_other_than_object(cursor, reader);
    }
    if (!reader.read_object(map)) {
        return false;
    }
    cursor.skip_whitespace();
    return cursor.at_end() || cursor.reject_at_next(message::kTrailingCharacters);
}

} // namespace

IntakeResult read_hyperparameters(const std::span<const std::uint8_t>& text, core::Text& scratch) {
    Cursor cursor(text);
    ValueReader reader(cursor, scratch);
    IntakeResult result;
    if (read_document(cursor, reader, result.map)) {
        result.accepted = true;
        return result;
    }
    // Members of an unclosed object went with the reader's frames; a closed object followed by
    // trailing characters left its map, which goes before the diagnostic is handed back.
    result.map = Map();
    result.diagnostic = cursor.take_diagnostic();
    return result;
}

} // namespace vek::json
