// A std-compatible allocator over the accounting layer, for any standard container that module
// code uses: its storage is then counted and served by the host like every other request.
#pragma once

#include "core/failure.h"
#include "metering/runtime/accounting.h"

#include <cstddef>

namespace vek::core {

template <class T>
struct AccountingAllocator {
    using value_type = T;

    AccountingAllocator() noexcept = default;
    template <class U>
    AccountingAllocator(const AccountingAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count > kMaxBytes / sizeof(T)) {
            fail_capacity_overflow();
        }
        std::size_t bytes = count * sizeof(T);
        void* block = metering::allocate(bytes, alignof(T));
        if (block == nullptr) {
            metering::allocation_failed(bytes, alignof(T));
        }
        return static_cast<T*>(block);
    }

    void deallocate(T* block, std::size_t count) noexcept {
        metering::release(block, count * sizeof(T), alignof(T));
    }

    template <class U>
    bool operator==(const AccountingAllocator<U>&) const noexcept {
        return true;
    }

private:
    static constexpr std::size_t kMaxBytes = (std::size_t{1} << 63) - 1;
};

} // namespace vek::core
