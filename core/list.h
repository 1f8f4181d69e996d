// List<T>: the one growable list of the module. Its layout is the boundary list's (capacity,
// address of the first element, length: three 64-bit words), so a list the host built can be
// read through the same type, and a list the module built can be lent to the host as it is.
//
// Storage comes from the accounting layer only. A list reserves exactly when it is told the
// size, grows a full list to twice its capacity (at least 4 elements), never requests zero bytes
// (an empty list holds an aligned non-null address and no storage) and releases what it holds
// when it is destroyed, also while a failure unwinds through its owner.
//
// A list of fixed length that a long loop reads at random (a search's indexes) may be placed on
// large pages: its storage, when it spans at least one large page, is asked for aligned to the
// large page size, which tells the host that the block is worth backing by large pages. Such a
// list never grows, so the alignment it was allocated with follows from its capacity alone and is
// passed back exactly on release.
#pragma once

#include "core/failure.h"
#include "metering/runtime/accounting.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace vek::core {

// Where a list's storage lies: anywhere suitably aligned, or on large pages when it is large.
enum class Pages { any, large };

// The large page size the placement asks for: 2 MiB, a huge page of both targets' 4 KiB-page
// kernels.
inline constexpr std::uint64_t kLargePageBytes = std::uint64_t{1} << 21;

template <class T, Pages pages = Pages::any>
class List;

// Elements are moved by copying their bytes when storage is reallocated, which is sound for
// trivially copyable types and for the module's own owners of storage (lists and texts).
template <class T>
struct IsTriviallyRelocatable : std::is_trivially_copyable<T> {};
template <class T, Pages pages>
struct IsTriviallyRelocatable<List<T, pages>> : std::true_type {};

// Largest byte size a request may have: sizes are signed in the memory counters.
inline constexpr std::uint64_t kMaxAllocationBytes = (std::uint64_t{1} << 63) - 1;

template <class T, Pages pages>
class List {
    static_assert(IsTriviallyRelocatable<T>::value, "list elements must be relocatable by bytes");

public:
    List() noexcept = default;

    // An empty list with room for exactly `capacity` elements.
    static List with_capacity(std::uint64_t capacity) {
        List list;
        list.allocate_storage(capacity, false);
        return list;
    }

    // `length` zero-valued elements, from zero-filled storage.
    static List zeroed(std::uint64_t length)
        requires std::is_trivially_copyable_v<T>
    {
        List list;
        list.allocate_storage(length, true);
        list.length_ = length;
        return list;
    }

    List(List&& other) noexcept
        : capacity_(std::exchange(other.capacity_, 0)),
          data_(std::exchange(other.data_, dangling())), length_(std::exchange(other.length_, 0)) {}

    List& operator=(List&& other) noexcept {
        if (this != &other) {
            release_storage();
            capacity_ = std::exchange(other.capacity_, 0);
            data_ = std::exchange(other.data_, dangling());
            length_ = std::exchange(other.length_, 0);
        }
        return *this;
    }

    List(const List&) = delete;
    List& operator=(const List&) = delete;

    ~List() { release_storage(); }

    std::uint64_t size() const noexcept { return length_; }
    std::uint64_t capacity() const noexcept { return capacity_; }
    bool empty() const noexcept { return length_ == 0; }
    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    T* begin() noexcept { return data_; }
    T* end() noexcept { return data_ + length_; }
    const T* begin() const noexcept { return data_; }
    const T* end() const noexcept { return data_ + length_; }
    std::span<T> span() noexcept { return {data_, static_cast<std::size_t>(length_)}; }
    std::span<const T> span() const noexcept { return {data_, static_cast<std::size_t>(length_)}; }

    // Checked access; an index at or past the length is an unrecoverable error at the caller.
    T& at(std::uint64_t index, SourceLocation where = SourceLocation::current()) {
        check_index(index, where);
        return data_[index];
    }
    const T& at(std::uint64_t index, SourceLocation where = SourceLocation::current()) const {
        check_index(index, where);
        return data_[index];
    }
    T& operator[](std::uint64_t index) { return at(index); }
    const T& operator[](std::uint64_t index) const { return at(index); }

    void push(T value)
        requires(pages == Pages::any)
    {
        if (length_ == capacity_) {
            grow();
        }
        ::new (static_cast<void*>(data_ + length_)) T(std::move(value));
        ++length_;
    }

    // Removes and returns the last element; the list must not be empty.
    T pop() {
        check_index(length_ - 1, SourceLocation::current());
        --length_;
        T last = std::move(data_[length_]);
        data_[length_].~T();
        return last;
    }

    // Drops the last element and keeps the storage; the list must not be empty.
    void drop_last() noexcept {
        --length_;
        data_[length_].~T();
    }

    // Drops every element and keeps the storage.
    void clear() noexcept {
        destroy_elements(0);
        length_ = 0;
    }

    // Drops the elements from `length` on and keeps the storage; a longer `length` does nothing.
    void truncate(std::uint64_t length) noexcept {
        if (length < length_) {
            destroy_elements(length);
            length_ = length;
        }
    }

    // Lengthens the list to `length` elements within the storage it holds, the new ones zero, and
    // returns true; returns false and changes nothing when the storage has no room for them. A
    // shorter `length` changes nothing and returns true. Nothing is allocated, so a list of either
    // placement may lengthen.
    bool lengthen_in_place(std::uint64_t length) noexcept
        requires std::is_trivially_copyable_v<T>
    {
        if (length > capacity_) {
            return false;
        }
        if (length > length_) {
            std::memset(static_cast<void*>(data_ + length_), 0, (length - length_) * sizeof(T));
            length_ = length;
        }
        return true;
    }

private:
    static T* dangling() noexcept { return reinterpret_cast<T*>(alignof(T)); }

    static constexpr std::uint64_t alignment_for(std::uint64_t bytes) noexcept {
        if constexpr (pages == Pages::large) {
            return bytes >= kLargePageBytes ? kLargePageBytes : alignof(T);
        } else {
            return alignof(T);
        }
    }

    static std::uint64_t bytes_for(std::uint64_t count) {
        if (count > kMaxAllocationBytes / sizeof(T)) {
            fail_capacity_overflow();
        }
        return count * sizeof(T);
    }

    void check_index(std::uint64_t index, const SourceLocation& where) const {
        if (index >= length_) {
            fail_index_out_of_bounds(length_, index, where);
        }
    }

    void allocate_storage(std::uint64_t capacity, bool zeroed) {
        if (capacity == 0) {
            return;
        }
        std::uint64_t bytes = bytes_for(capacity);
        std::uint64_t alignment = alignment_for(bytes);
        void* block = zeroed ? metering::allocate_zeroed(bytes, alignment)
                             : metering::allocate(bytes, alignment);
        if (block == nullptr) {
            metering::allocation_failed(bytes, alignment);
        }
        data_ = static_cast<T*>(block);
        capacity_ = capacity;
    }

    void grow() {
        if (capacity_ == 0) {
            allocate_storage(4, false);
            return;
        }
        std::uint64_t wanted = capacity_ > kMaxAllocationBytes / 2 ? capacity_ + 1 : capacity_ * 2;
        std::uint64_t new_bytes = bytes_for(wanted);
        void* block = metering::reallocate(data_, capacity_ * sizeof(T), alignof(T), new_bytes);
        if (block == nullptr) {
            metering::allocation_failed(new_bytes, alignof(T));
        }
        data_ = static_cast<T*>(block);
        capacity_ = wanted;
    }

    void destroy_elements(std::uint64_t from) noexcept {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (std::uint64_t i = from; i < length_; ++i) {
                data_[i].~T();
            }
        }
    }

    void release_storage() noexcept {
        destroy_elements(0);
        if (capacity_ != 0) {
            metering::release(data_, capacity_ * sizeof(T), alignment_for(capacity_ * sizeof(T)));
        }
        capacity_ = 0;
        data_ = dangling();
        length_ = 0;
    }

    std::uint64_t capacity_ = 0;
    T* data_ = dangling();
    std::uint64_t length_ = 0;
};

static_assert(sizeof(List<int>) == 24, "a list is three words");
static_assert(std::is_standard_layout_v<List<int>>, "a list has the boundary layout");

} // namespace vek::core
