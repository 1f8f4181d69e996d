#include "host/heap/large_page_blocks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <limits>

namespace vek::host {
namespace {

std::uintptr_t system_page_bytes() noexcept {
    static const auto bytes = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    return bytes;
}

std::uintptr_t round_up(std::uintptr_t value, std::uintptr_t unit) noexcept {
    return (value + unit - 1) & ~(unit - 1);
}

// The bytes a block of `size` occupies: whole system pages.
std::uintptr_t mapped_bytes(std::uint64_t size) noexcept {
    return round_up(static_cast<std::uintptr_t>(size), system_page_bytes());
}

// Gives back the pages of [first, end) that a mapping took beyond its block; an empty range
// gives back nothing.
void trim(std::uintptr_t first, std::uintptr_t end) noexcept {
    if (end > first) {
        (void)munmap(reinterpret_cast<void*>(first), end - first);
    }
}

// Advises huge pages for the whole large pages of the block and faults the block in at once: a
// huge page faulted on first touch is zeroed in the middle of the loop that touched it, which then
// finds its working set evicted from the cache; faulted here, before the module reads a byte of
// it, the block costs less than the 4 KiB faults it replaces. Both are advice: a kernel without
// transparent huge pages or without the populate request refuses them, and the pages are then
// faulted on first touch as any others.
void back_with_large_pages(std::uintptr_t start, std::uint64_t size) noexcept {
    std::uintptr_t whole = static_cast<std::uintptr_t>(size) & ~(kLargePageAlignment - 1);
    if (whole != 0) {
        (void)madvise(reinterpret_cast<void*>(start), whole, MADV_HUGEPAGE);
    }
    (void)madvise(reinterpret_cast<void*>(start), mapped_bytes(size), MADV_POPULATE_WRITE);
}

} // namespace

void* map_large_page_block(std::uint64_t size, std::uint64_t alignment) noexcept {
    // A mapping one alignment longer than the block holds an aligned start; what lies before and
    // after the block is given back at once.
    constexpr std::uint64_t kMaxBytes = std::numeric_limits<std::uintptr_t>::max() / 4;
    if (size > kMaxBytes || alignment > kMaxBytes) {
        return nullptr;
    }
    std::uintptr_t length = mapped_bytes(size);
    std::uintptr_t span = length + static_cast<std::uintptr_t>(alignment);
    void* mapping = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        return nullptr;
    }
    auto first = reinterpret_cast<std::uintptr_t>(mapping);
    std::uintptr_t start = round_up(first, static_cast<std::uintptr_t>(alignment));
    trim(first, start);
    trim(start + length, first + span);
    back_with_large_pages(start, size);
    return reinterpret_cast<void*>(start);
}

void unmap_large_page_block(void* block, std::uint64_t size) noexcept {
    (void)munmap(block, mapped_bytes(size));
}

} // namespace vek::host
