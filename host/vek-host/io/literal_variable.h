// The variable a signed literal names, as every reader and check of literals finds it.
#pragma once

#include <cstdint>

namespace vek::host {

// The magnitude of `literal`, computed unsigned so that every 64-bit literal has one: variable
// |literal|, counted from 1, and 0 for the literal 0, which names none.
constexpr std::uint64_t literal_variable(std::int64_t literal) noexcept {
    return literal < 0 ? 0 - static_cast<std::uint64_t>(literal)
                       : static_cast<std::uint64_t>(literal);
}

} // namespace vek::host
