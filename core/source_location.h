// A source position as reports of unrecoverable errors name it. Filled in at the call site by
// the compiler builtins; file names are relative to the source tree (the build maps prefixes).
//
// Functions take it by reference, as they take string views and spans: each target's calling
// convention lowers a structure passed by value in its own way, and the metered code would
// differ between targets where such a call stays, and often even where it is inlined.
#pragma once

#include <cstdint>

namespace vek::core {

struct SourceLocation {
    const char* file;
    std::uint32_t line;
    std::uint32_t column;

    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                            std::uint32_t line = __builtin_LINE(),
                                            std::uint32_t column = __builtin_COLUMN()) noexcept {
        return SourceLocation{file, line, column};
    }
};

} // namespace vek::core
