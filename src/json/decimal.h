// The double nearest to a decimal literal, computed exactly with integers.
//
// The conversion is the module's own, in integer arithmetic on values passed by reference: its
// code and its cost are the same for every target (a structure passed or returned by value would
// be lowered by each target's calling convention in its own way), and its result does not depend
// on the floating-point environment of the thread.
#pragma once

#include <string_view>

namespace vek::json {

// The double nearest to `literal`, a number of the JSON grammar (a minus sign, digits, a
// fraction, an exponent), rounded to nearest with ties to even: a signed zero below half the
// smallest subnormal, a signed infinity from halfway between the largest double and 2^1024 up.
double nearest_double(const std::string_view& literal);

} // namespace vek::json
