// Numbers and strings laid out in a byte string and read back, for what passes between a batch
// worker and its parent: 64-bit numbers as 8 bytes, least significant first, a double as the
// 8 bytes of its bit pattern, and a string as its length then its bytes. Both ends are the same
// build on the same machine; the reader still checks every length against what is left.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vek::host {

void append_u64(std::string& out, std::uint64_t value);
void append_double(std::string& out, double value);
void append_bytes(std::string& out, std::string_view bytes);

// The 8 bytes at the start of `bytes`, which has at least 8.
std::uint64_t decode_u64(std::string_view bytes) noexcept;

// Reads what the append_ functions wrote, in the same order; std::runtime_error when the bytes
// end early.
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) noexcept : bytes_(bytes) {}

    std::uint64_t u64();
    double float64();
    std::string_view bytes();

private:
    std::string_view take(std::uint64_t size);

    std::string_view bytes_;
};

} // namespace vek::host
