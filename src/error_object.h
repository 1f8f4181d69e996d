// Error objects that the module creates: a message and an operations table whose entry 0
// releases the object through the accounting layer, wherever it is called from.
#pragma once

#include <talvex/module.h>

#include <string_view>

namespace vek::module {

// A new error object owning a copy of `message`; the receiver of the result word owns it.
TalvexResult make_error(const std::string_view& message);

// Releases an error object received from elsewhere (a callback's result) through entry 0 of
// its own operations table. 0 means success and releases nothing.
void release_error(TalvexResult result) noexcept;

} // namespace vek::module
