// Numbers and strings laid out in a byte string and read back, for what passes between vek-host
// and the processes it starts of itself (a batch worker's tasks and results, the report of the
// process that ran a call): 64-bit numbers as 8 bytes, least significant first, a signed one as
// the bits of its two's complement, a double as the 8 bytes of its bit pattern, and a string as
// its length then its bytes. Both ends are the same build on the same machine; the reader still
// checks every length against what is left.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vek::host {

// The 8 bytes of a number in a place of their own. They also lay out the count in a solution's
// serialisation, which users see: their order is fixed for good.
void store_u64(std::span<std::uint8_t, 8> place, std::uint64_t value) noexcept;
std::uint64_t load_u64(std::span<const std::uint8_t, 8> bytes) noexcept;

void append_u64(std::string& out, std::uint64_t value);
void append_i64(std::string& out, std::int64_t value);
void append_double(std::string& out, double value);
void append_bytes(std::string& out, std::string_view bytes);

// The 8 bytes at the start of `bytes`, which has at least 8.
std::uint64_t decode_u64(std::string_view bytes) noexcept;

// Reads what the append_ functions wrote, in the same order. A read that runs past the end gives
// 0 or nothing and leaves the reader incomplete from then on, so that a caller reads a whole
// record and then asks once whether all of it was there.
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) noexcept : rest_(bytes) {}

    bool at_end() const noexcept { return rest_.empty(); }
    bool complete() const noexcept { return complete_; }

    std::uint8_t u8() noexcept;
    std::uint64_t u64() noexcept;
    std::int64_t i64() noexcept;
    double float64() noexcept;
    std::string_view bytes() noexcept;

private:
    std::string_view take(std::uint64_t size) noexcept;

    std::string_view rest_;
    bool complete_ = true;
};

} // namespace vek::host
