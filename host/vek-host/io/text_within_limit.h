// Text the tool keeps from outside input (a line, a solution's text, the records an audit holds),
// grown within the memory limit by what it takes, not by what it holds: a string's storage is
// its capacity, and a string that doubles as it grows would take up to twice its size. These
// grow the storage to exactly what is let, doubling while the limit leaves room and no further,
// and refuse a text that cannot fit before any of it is stored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vek::host {

// Grows the capacity of `text` to hold at least `size` bytes, with `held` bytes kept beside it,
// all within the memory limit. Throws InputError "<what> needs N bytes, beyond the memory limit
// ..." with N = held + size when they do not fit.
void reserve_within_memory_limit(std::string& text, std::uint64_t size, std::uint64_t held,
                                 std::string_view what);

// Appends `piece` to `text`, growing it as reserve_within_memory_limit does.
inline void append_within_memory_limit(std::string& text, std::string_view piece,
                                       std::uint64_t held, std::string_view what) {
    if (piece.size() > text.capacity() - text.size()) {
        reserve_within_memory_limit(text, text.size() + piece.size(), held, what);
    }
    text.append(piece);
}

} // namespace vek::host
