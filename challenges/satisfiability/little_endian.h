// Reading fixed-width unsigned numbers from bytes in little-endian order (the first byte has the
// lowest weight), independently of the byte order of the machine that runs the code.
#pragma once

#include <cstdint>
#include <span>

namespace vek::challenges::satisfiability {

inline std::uint32_t load_little_endian_32(std::span<const std::uint8_t, 4> bytes) noexcept {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | bytes[static_cast<std::size_t>(i)];
    }
    return value;
}

inline std::uint64_t load_little_endian_64(std::span<const std::uint8_t, 8> bytes) noexcept {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = value << 8 | bytes[static_cast<std::size_t>(i)];
    }
    return value;
}

} // namespace vek::challenges::satisfiability
