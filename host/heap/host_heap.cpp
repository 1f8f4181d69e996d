/*
 * Serves the allocation entry points from malloc, aligned_alloc or separate large-page mappings,
 * chosen by alignment, and keeps a running count of the bytes held. New blocks go through obtain,
 * which tests the limit, allocates and then counts; release subtracts the size its caller passes.
 * The size and alignment given back must therefore be those of the request: one corrects the
 * account, the other picks the release function. The counters are relaxed atomics, so figures read
 * together may belong to different moments.
 */
#include "host/heap/host_heap.h"

#include "host/heap/large_page_blocks.h"

#include <talvex/module.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// malloc's own alignment; larger alignments go through aligned_alloc.
constexpr std::uint64_t kMallocAlignment = alignof(std::max_align_t);

std::atomic<std::int64_t> current_bytes{0};
std::atomic<std::int64_t> peak_bytes{0};
std::atomic<std::int64_t> allocations{0};
std::atomic<std::uint64_t> limit_bytes{vek::host::kNoHeapLimit};
std::atomic<vek::host::AllocErrorHandler> alloc_error_handler{nullptr};

void count_change(std::int64_t change) {
    std::int64_t now = current_bytes.fetch_add(change, std::memory_order_relaxed) + change;
    std::int64_t peak = peak_bytes.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once another thread has stored an equal or
    // higher value. With 100 bytes held and a peak of 120, a change of 30 moves the peak to 130.
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

// Whether `more` bytes fit beside those held. The check and the later count are not one atomic
// step: threads allocating at the same moment may pass the limit by their requests together.
bool within_limit(std::uint64_t more) noexcept {
    std::uint64_t held = static_cast<std::uint64_t>(
        std::max<std::int64_t>(0, current_bytes.load(std::memory_order_relaxed)));
    std::uint64_t limit = limit_bytes.load(std::memory_order_relaxed);
    // Subtracting from the limit avoids the wrap that held + more could suffer. With a limit of
    // 100 and 90 held, 10 more fit and 11 do not.
    return held <= limit && more <= limit - held;
}

void* obtain(std::uint64_t size, std::uint64_t alignment) {
    if (!within_limit(size)) {
        return nullptr;
    }
    void* block = nullptr;
    if (alignment <= kMallocAlignment) {
        block = std::malloc(size);
    } else if (vek::host::wants_large_pages(alignment)) {
        block = vek::host::map_large_page_block(size, alignment);
    } else {
        // The size is rounded up to a multiple of the alignment: 100 bytes at 64 become 128. The
        // account still takes the 100 requested, which host_dealloc later subtracts.
        block = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    }
    if (block != nullptr) {
        allocations.fetch_add(1, std::memory_order_relaxed);
        count_change(static_cast<std::int64_t>(size));
    }
    return block;
}

} // namespace

namespace vek::host {

HeapFigures heap_figures() noexcept {
    return {current_bytes.load(std::memory_order_relaxed),
            peak_bytes.load(std::memory_order_relaxed),
            allocations.load(std::memory_order_relaxed)};
}

void restart_heap_peak() noexcept {
    peak_bytes.store(current_bytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void set_heap_limit(std::uint64_t bytes) noexcept {
    limit_bytes.store(bytes, std::memory_order_relaxed);
}

std::uint64_t heap_limit() noexcept {
    return limit_bytes.load(std::memory_order_relaxed);
}

void set_alloc_error_handler(AllocErrorHandler handler) noexcept {
    alloc_error_handler.store(handler, std::memory_order_relaxed);
}

} // namespace vek::host

extern "C" {

void* host_alloc(std::uint64_t size, std::uint64_t alignment) {
    return obtain(size, alignment);
}

void* host_alloc_zeroed(std::uint64_t size, std::uint64_t alignment) {
    void* block = obtain(size, alignment);
    // A large-page block is a fresh mapping, zero-filled already.
    if (block != nullptr && !vek::host::wants_large_pages(alignment)) {
        std::memset(block, 0, size);
    }
    return block;
}

void* host_realloc(void* block, std::uint64_t old_size, std::uint64_t alignment,
                   std::uint64_t new_size) {
    if (new_size > old_size && !within_limit(new_size - old_size)) {
        return nullptr;
    }
    if (alignment <= kMallocAlignment) {
        void* moved = std::realloc(block, new_size);
        if (moved != nullptr) {
            count_change(static_cast<std::int64_t>(new_size) - static_cast<std::int64_t>(old_size));
        }
        return moved;
    }
    // realloc does not promise larger alignments, so the block is replaced by hand. Old and new
    // are held together during the copy: going from 4096 to 8192 needs room for the full 8192, and
    // the peak may include all 12288.
    void* moved = obtain(new_size, alignment);
    if (moved == nullptr) {
        return nullptr;
    }
    std::memcpy(moved, block, std::min(old_size, new_size));
    host_dealloc(block, old_size, alignment);
    return moved;
}

void host_dealloc(void* block, std::uint64_t size, std::uint64_t alignment) {
    count_change(-static_cast<std::int64_t>(size));
    if (vek::host::wants_large_pages(alignment)) {
        vek::host::unmap_large_page_block(block, size);
    } else {
        std::free(block);
    }
}

void host_alloc_error(std::uint64_t size, std::uint64_t alignment) {
    if (vek::host::AllocErrorHandler handler =
            alloc_error_handler.load(std::memory_order_relaxed)) {
        handler(size, alignment);
    }
    // Reached without a handler, or when a handler returns, so the process ends either way.
    std::fprintf(stderr, "host heap: cannot allocate %llu bytes aligned to %llu\n",
                 static_cast<unsigned long long>(size), static_cast<unsigned long long>(alignment));
    std::abort();
}

} // extern "C"
