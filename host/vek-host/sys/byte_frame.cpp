#include "host/vek-host/sys/byte_frame.h"

#include <bit>
#include <stdexcept>

namespace vek::host {

void append_u64(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<char>(value >> (8 * i)));
    }
}

void append_double(std::string& out, double value) {
    append_u64(out, std::bit_cast<std::uint64_t>(value));
}

void append_bytes(std::string& out, std::string_view bytes) {
    append_u64(out, bytes.size());
    out += bytes;
}

std::uint64_t decode_u64(std::string_view bytes) noexcept {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        value |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
    }
    return value;
}

std::uint64_t ByteReader::u64() {
    return decode_u64(take(8));
}

double ByteReader::float64() {
    return std::bit_cast<double>(u64());
}

std::string_view ByteReader::bytes() {
    return take(u64());
}

std::string_view ByteReader::take(std::uint64_t size) {
    if (size > bytes_.size()) {
        throw std::runtime_error("a batch worker's result ends early");
    }
    std::string_view taken = bytes_.substr(0, static_cast<std::size_t>(size));
    bytes_.remove_prefix(static_cast<std::size_t>(size));
    return taken;
}

} // namespace vek::host
