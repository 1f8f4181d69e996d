// The accounting allocator layer: the single path by which module code obtains, resizes and
// releases storage. Every event updates the three exported memory counters first and then calls
// the host's allocation entry point; counting never depends on the entry point's result.
#pragma once

#include <cstdint>

namespace vek::metering {

// Count an allocation of `size` bytes, then ask host_alloc. Returns 0 when the host cannot
// meet the request; the bytes stay counted.
void* allocate(std::uint64_t size, std::uint64_t alignment) noexcept;
// As allocate, through host_alloc_zeroed.
void* allocate_zeroed(std::uint64_t size, std::uint64_t alignment) noexcept;
// Count the signed size change, then ask host_realloc.
void* reallocate(void* block, std::uint64_t old_size, std::uint64_t alignment,
                 std::uint64_t new_size) noexcept;
// Count the release, then hand the block to host_dealloc.
void release(void* block, std::uint64_t size, std::uint64_t alignment) noexcept;
// A request that returned 0 and cannot be done without: host_alloc_error, which never returns.
[[noreturn]] void allocation_failed(std::uint64_t size, std::uint64_t alignment) noexcept;

} // namespace vek::metering
