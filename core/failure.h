// Unrecoverable errors: the module's stop at a broken contract. A failure first writes its report
// (thread, file:line:column, message) to standard error, then unwinds to the guard of the entry
// point, whose frames release what they hold on the way. Nothing may unwind into the host.
#pragma once

#include "core/source_location.h"

#include <cstdint>
#include <string_view>

namespace vek::core {

class Text;

[[noreturn]] void fail(Text&& message, const SourceLocation& where);
[[noreturn]] void fail(const std::string_view& message,
                       const SourceLocation& where = SourceLocation::current());
// "index out of bounds: the len is L but the index is I"
[[noreturn]] void fail_index_out_of_bounds(std::uint64_t length, std::uint64_t index,
                                           const SourceLocation& where = SourceLocation::current());
// A size or capacity that cannot be represented.
[[noreturn]] void fail_capacity_overflow(const SourceLocation& where = SourceLocation::current());

} // namespace vek::core
