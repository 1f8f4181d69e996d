/*
 * Converts in both directions between code points and UTF-8 bytes: one function encodes a single
 * code point, the other checks a whole string. The check takes the sequence length from the lead
 * byte, narrows the second byte by that lead, and asks only for the continuation pattern in the
 * rest.
 */
#include "src/json/utf8.h"

namespace vek::json {
namespace {

char byte_of(std::uint32_t bits) {
    return static_cast<char>(static_cast<std::uint8_t>(bits));
}

bool is_continuation(std::uint8_t byte) noexcept {
    return (byte & 0xc0) == 0x80;
}

// The bounds of the second byte of a sequence that starts with `lead`, which exclude overlong
// forms (after E0 and F0), surrogates (after ED) and values beyond U+10FFFF (after F4).
struct SecondByteRange {
    std::uint8_t low;
    std::uint8_t high;
};

SecondByteRange second_byte_range(std::uint8_t lead) noexcept {
    switch (lead) {
    case 0xe0:
        return {0xa0, 0xbf};
    case 0xed:
        return {0x80, 0x9f};
    case 0xf0:
        return {0x90, 0xbf};
    case 0xf4:
        return {0x80, 0x8f};
    default:
        return {0x80, 0xbf};
    }
}

// Bytes in the sequence that `lead` starts, or 0 when no sequence starts with it.
std::uint64_t sequence_length(std::uint8_t lead) noexcept {
    if (lead < 0x80) {
        return 1;
    }
    // C0 and C1 are left out because they could only begin overlong forms of values below 0x80; 80
    // to BF are continuation bytes and start nothing.
    if (lead >= 0xc2 && lead <= 0xdf) {
        return 2;
    }
    if (lead >= 0xe0 && lead <= 0xef) {
        return 3;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        return 4;
    }
    return 0;
}

} // namespace

void append_utf8(core::Text& out, std::uint32_t code_point) {
    if (code_point < 0x80) {
        out.push(byte_of(code_point));
    } else if (code_point < 0x800) {
        out.push(byte_of(0xc0 | (code_point >> 6)));
        out.push(byte_of(0x80 | (code_point & 0x3f)));
    } else if (code_point < 0x10000) {
        // The top four bits go in the lead and six in each byte after it: U+20AC becomes E2 82 AC.
        out.push(byte_of(0xe0 | (code_point >> 12)));
        out.push(byte_of(0x80 | ((code_point >> 6) & 0x3f)));
        out.push(byte_of(0x80 | (code_point & 0x3f)));
    } else {
        out.push(byte_of(0xf0 | (code_point >> 18)));
        out.push(byte_of(0x80 | ((code_point >> 12) & 0x3f)));
        out.push(byte_of(0x80 | ((code_point >> 6) & 0x3f)));
        out.push(byte_of(0x80 | (code_point & 0x3f)));
    }
}

bool is_valid_utf8(const std::string_view& bytes) noexcept {
    std::uint64_t i = 0;
    while (i < bytes.size()) {
        auto lead = static_cast<std::uint8_t>(bytes[i]);
        std::uint64_t length = sequence_length(lead);
        // `i` is below the size here, so the subtraction cannot wrap, and passing this test keeps
        // every index up to `i + length - 1` in bounds.
        if (length == 0 || length > bytes.size() - i) {
            return false;
        }
        if (length > 1) {
            // The second byte alone settles the special cases: ED A0 80, a surrogate, fails
            // because A0 is above 9F.
            auto second = static_cast<std::uint8_t>(bytes[i + 1]);
            SecondByteRange range = second_byte_range(lead);
            if (second < range.low || second > range.high) {
                return false;
            }
            for (std::uint64_t k = 2; k < length; ++k) {
                if (!is_continuation(static_cast<std::uint8_t>(bytes[i + k]))) {
                    return false;
                }
            }
        }
        i += length;
    }
    return true;
}

} // namespace vek::json
