/*
 * Escapes outside text byte by byte for printing; the two functions share append_hex and differ in
 * which bytes they escape and whether they cut.
 */
#include "host/vek-host/io/shown_text.h"

#include <array>

namespace vek::host {
namespace {

void append_hex(std::string& shown, unsigned char byte) {
    constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                           '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xf]};
}

} // namespace

std::string shown_text(std::string_view text, std::size_t most_bytes) {
    std::string shown;
    // The limit counts bytes of the input, so the result can be up to four times as long, plus the
    // dots.
    for (std::size_t i = 0; i < text.size() && i < most_bytes; ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\\') {
            shown += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7f) {
            shown += static_cast<char>(byte);
        } else {
            append_hex(shown, byte);
        }
    }
    if (text.size() > most_bytes) {
        shown += "...";
    }
    return shown;
}

std::string shown_message(std::string_view message) {
    std::string shown;
    shown.reserve(message.size());
    for (char c : message) {
        // Where char is signed, a byte from 0x80 up would be negative and pass for a control byte;
        // as unsigned it is kept, so UTF-8 stays whole.
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            append_hex(shown, byte);
        } else {
            shown += c;
        }
    }
    return shown;
}

} // namespace vek::host
