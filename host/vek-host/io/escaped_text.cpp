#include "host/vek-host/io/escaped_text.h"

#include <array>
#include <cstdint>

namespace vek::host {
namespace {

constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                       '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

void append_hex(std::string& shown, std::uint32_t value, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        shown += kHex[(value >> shift) & 0xf];
    }
}

// The length of the valid UTF-8 sequence of two to four bytes at the start of `text`, and the
// character it encodes; 0 when it is none (an overlong form, a surrogate, beyond U+10FFFF, cut
// short).
std::size_t utf8_sequence(std::string_view text, std::uint32_t& character) noexcept {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    std::uint8_t lead = byte(0);
    std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
    if (length == 0 || length > text.size() || lead > 0xf4) {
        return 0;
    }
    character = lead & (0x7f >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80) {
            return 0;
        }
        character = (character << 6) | (byte(i) & 0x3f);
    }
    constexpr std::array<std::uint32_t, 5> kLeast = {0, 0, 0x80, 0x800, 0x10000};
    bool valid = character >= kLeast[length] && character <= 0x10ffff &&
                 (character < 0xd800 || character > 0xdfff);
    return valid ? length : 0;
}

// C1 controls, and the marks that make a terminal show the text after them in another order.
bool shown_as_code(std::uint32_t character) noexcept {
    return (character >= 0x80 && character <= 0x9f) || character == 0x061c ||
           (character >= 0x200e && character <= 0x200f) ||
           (character >= 0x202a && character <= 0x202e) ||
           (character >= 0x2066 && character <= 0x2069);
}

} // namespace

std::string escaped_text(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte >= 0x20 && byte < 0x7f) {
            shown += static_cast<char>(byte);
            ++i;
            continue;
        }
        if (byte == '\n' || byte == '\t' || byte == '\r') {
            shown += byte == '\n' ? "\\n" : byte == '\t' ? "\\t" : "\\r";
            ++i;
            continue;
        }
        std::uint32_t character = 0;
        std::size_t length = byte >= 0x80 ? utf8_sequence(text.substr(i), character) : 0;
        if (length == 0) {
            shown += "\\x";
            append_hex(shown, byte, 2);
            ++i;
        } else if (shown_as_code(character)) {
            shown += "\\u";
            append_hex(shown, character, 4);
            i += length;
        } else {
            shown.append(text.substr(i, length));
            i += length;
        }
    }
    return shown;
}

} // namespace vek::host
