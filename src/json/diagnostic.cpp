#include "src/json/diagnostic.h"

namespace vek::json {
namespace {

void append_hex_digit(core::Text& out, unsigned value) {
    out.push(static_cast<char>(value < 10 ? '0' + value : 'a' + (value - 10)));
}

} // namespace

void append_quoted(core::Text& out, const std::string_view& text) {
    out.push('"');
    for (char byte : text) {
        // Unsigned, because where char is signed, bytes from 0x80 up would be negative and pass
        // for control bytes below.
        auto code = static_cast<unsigned char>(byte);
        switch (byte) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (code < 0x20 || code == 0x7f) {
                out.append("\\u00");
                append_hex_digit(out, code >> 4);
                append_hex_digit(out, code & 0xf);
            } else {
                out.push(byte);
            }
        }
    }
    out.push('"');
}

} // namespace vek::json
