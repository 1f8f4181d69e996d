/*
 * Lays numbers and length-prefixed strings out as bytes and reads them back, using shifts so that
 * the layout does not depend on the CPU's byte order. Signed numbers and doubles are recast to
 * unsigned 64-bit values and share one store and load pair. On the reading side, take() alone
 * checks lengths and moves the position, and the typed reads go through it.
 */
#include "host/vek-host/sys/byte_frame.h"

#include <array>
#include <bit>

namespace vek::host {
namespace {

// A string's chars as the unsigned bytes they hold.
std::span<const std::uint8_t, 8> first_8_bytes(std::string_view bytes) noexcept {
    return std::span<const std::uint8_t, 8>(reinterpret_cast<const std::uint8_t*>(bytes.data()), 8);
}

} // namespace

void store_u64(std::span<std::uint8_t, 8> place, std::uint64_t value) noexcept {
    for (std::size_t i = 0; i < place.size(); ++i) {
        place[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint64_t load_u64(std::span<const std::uint8_t, 8> bytes) noexcept {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Widened before the shift, since a byte promoted to int could not be shifted by 32 or
        // more. Bytes 1, 2 and six zeros give 1 + 2 * 256 = 513.
        value |= std::uint64_t{bytes[i]} << (8 * i);
    }
    return value;
}

void append_u64(std::string& out, std::uint64_t value) {
    std::array<std::uint8_t, 8> bytes;
    store_u64(bytes, value);
    out.append(bytes.begin(), bytes.end());
}

void append_i64(std::string& out, std::int64_t value) {
    append_u64(out, static_cast<std::uint64_t>(value));
}

void append_double(std::string& out, double value) {
    append_u64(out, std::bit_cast<std::uint64_t>(value));
}

void append_bytes(std::string& out, std::string_view bytes) {
    append_u64(out, bytes.size());
    out += bytes;
}

std::uint64_t decode_u64(std::string_view bytes) noexcept {
    return load_u64(first_8_bytes(bytes));
}

std::uint8_t ByteReader::u8() noexcept {
    std::string_view raw = take(1);
    return raw.empty() ? 0 : static_cast<std::uint8_t>(raw[0]);
}

std::uint64_t ByteReader::u64() noexcept {
    std::string_view raw = take(8);
    return raw.empty() ? 0 : decode_u64(raw);
}

std::int64_t ByteReader::i64() noexcept {
    return static_cast<std::int64_t>(u64());
}

double ByteReader::float64() noexcept {
    return std::bit_cast<double>(u64());
}

std::string_view ByteReader::bytes() noexcept {
    // The view points into the bytes the reader was given, so it must not outlive them.
    return take(u64());
}

std::string_view ByteReader::take(std::uint64_t size) noexcept {
    // Compared in 64 bits before any narrowing. A failed read also empties rest_, so at_end()
    // turns true then too, and only complete() tells it from a proper end.
    if (!complete_ || size > rest_.size()) {
        complete_ = false;
        rest_ = {};
        return {};
    }
    std::string_view taken = rest_.substr(0, static_cast<std::size_t>(size));
    rest_.remove_prefix(static_cast<std::size_t>(size));
    return taken;
}

} // namespace vek::host
