// Reading a JSON number literal into an unsigned, signed or floating-point value.
#pragma once

#include "src/json/cursor.h"
#include "src/json/value.h"

namespace vek::json {

// Reads the number literal that starts under the cursor (a minus sign or a digit) into `value`.
//
// A literal without fraction or exponent becomes an unsigned integer when it is non-negative and
// fits in 64 bits, and a signed integer when it is negative and fits in 64 bits, but for -0.
// Every other literal, -0 and integers too large for their 64-bit form included, becomes the
// nearest double (rounded to nearest, ties to even); a literal beyond the range of double is
// refused.
//
// Where a diagnostic stands: a byte that breaks the grammar is counted with it; the end of the
// text inside a literal is the end of the text; a value out of range is reported after the
// whole literal, which has been consumed by then.
[[nodiscard]] bool read_number(Cursor& cursor, Value& value);

} // namespace vek::json
