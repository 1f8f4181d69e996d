#include "src/json/number.h"

#include "src/json/decimal.h"

#include <cmath>
#include <cstdint>
#include <string_view>

namespace vek::json {
namespace {

// The magnitude of the smallest signed 64-bit integer, 2^63.
constexpr std::uint64_t kLargestNegativeMagnitude = std::uint64_t{1} << 63;

void skip_digits(Cursor& cursor) {
    while (cursor.next_is_digit()) {
        cursor.advance();
    }
}

// A digit must stand here. The end of the text means the literal was cut short; any other byte
// breaks the grammar.
bool require_digit(Cursor& cursor) {
    if (cursor.at_end()) {
        return cursor.reject_at_next(message::kEofWhileParsingValue);
    }
    return is_digit(cursor.peek()) || cursor.reject_at_next(message::kInvalidNumber);
}

// Consumes one literal of the grammar of RFC 8259,
//   [ "-" ] ( "0" / digit1-9 *digit ) [ "." 1*digit ] [ ( "e" / "E" ) [ "+" / "-" ] 1*digit ],
// and tells whether it has neither fraction nor exponent. The whole literal is checked before
// any value is formed, so that its length has no say in whether it is well formed.
bool scan_literal(Cursor& cursor, bool& integral) {
    if (cursor.next_is('-')) {
        cursor.advance();
    }
    if (!require_digit(cursor)) {
        return false;
    }
    if (cursor.peek() == '0') {
        cursor.advance();
        if (cursor.next_is_digit()) {
            return cursor.reject_at_next(message::kInvalidNumber);
        }
    } else {
        skip_digits(cursor);
    }
    integral = true;
    if (cursor.next_is('.')) {
        cursor.advance();
        integral = false;
        if (!require_digit(cursor)) {
            return false;
        }
        skip_digits(cursor);
    }
    if (cursor.next_is('e') || cursor.next_is('E')) {
        cursor.advance();
        integral = false;
        if (cursor.next_is('+') || cursor.next_is('-')) {
            cursor.advance();
        }
        if (!require_digit(cursor)) {
            return false;
        }
        skip_digits(cursor);
    }
    return true;
}

// The integer form of an integral literal, when it has one; false leaves the literal to
// floating point.
bool integer_value(const std::string_view& literal, Value& value) {
    bool negative = literal.front() == '-';
    std::string_view digits = literal;
    if (negative) {
        digits.remove_prefix(1);
    }
    std::uint64_t magnitude = 0;
    for (char digit : digits) {
        if (__builtin_mul_overflow(magnitude, 10, &magnitude) ||
            __builtin_add_overflow(magnitude, static_cast<std::uint64_t>(digit - '0'),
                                   &magnitude)) {
            return false;
        }
    }
    if (!negative) {
        value = Value::unsigned_integer(magnitude);
        return true;
    }
    // -0 is the floating-point negative zero, and below -2^63 no signed form holds the value.
    if (magnitude == 0 || magnitude > kLargestNegativeMagnitude) {
        return false;
    }
    // Negated in unsigned arithmetic: 2^63 has no positive signed counterpart.
    value = Value::signed_integer(static_cast<std::int64_t>(~magnitude + 1));
    return true;
}

bool floating_value(Cursor& cursor, const std::string_view& literal, Value& value) {
    const double parsed = nearest_double(literal);
    // A literal can spell no infinity: an infinite result is a finite value beyond the range.
    if (std::isinf(parsed)) {
        return cursor.reject_at_consumed(message::kNumberOutOfRange);
    }
    value = Value::floating_point(parsed);
    return true;
}

} // namespace

bool read_number(Cursor& cursor, Value& value) {
    std::uint64_t start = cursor.position();
    bool integral = false;
    if (!scan_literal(cursor, integral)) {
        return false;
    }
    std::string_view literal;
    cursor.consumed_since(start, literal);
    if (integral && integer_value(literal, value)) {
        return true;
    }
    return floating_value(cursor, literal, value);
}

} // namespace vek::json
