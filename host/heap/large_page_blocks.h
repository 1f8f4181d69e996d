// Blocks asked for on a large-page boundary. A module asks for an alignment of a large page (or
// more) for arrays it will read at random for a long time, where the address translation of
// 4 KiB pages costs nearly as much as the reads. Each such block is a mapping of its own, backed
// by transparent huge pages where the kernel offers them, and returned to the system when it is
// released.
#pragma once

#include <cstdint>

namespace vek::host {

// The smallest alignment taken as a request for large pages: 2 MiB, a huge page of 4 KiB-page
// kernels on both targets.
inline constexpr std::uint64_t kLargePageAlignment = std::uint64_t{1} << 21;

inline bool wants_large_pages(std::uint64_t alignment) noexcept {
    return alignment >= kLargePageAlignment;
}

// A zero-filled block of `size` bytes aligned to `alignment` (a power of two of at least
// kLargePageAlignment), its pages faulted in already; 0 when it cannot be mapped.
void* map_large_page_block(std::uint64_t size, std::uint64_t alignment) noexcept;

// Returns a block of map_large_page_block, given the size it was mapped with.
void unmap_large_page_block(void* block, std::uint64_t size) noexcept;

} // namespace vek::host
