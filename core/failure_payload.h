// The object a failure unwinds with: the message it reported. Only the entry point's guard (and
// tests) catch it; it owns its message, which is released with it.
#pragma once

#include "core/text.h"

namespace vek::core {

struct Failure {
    Text message;
};

} // namespace vek::core
