// UTF-8: encoding code points decoded from escapes, and checking the bytes of a string.
#pragma once

#include "core/text.h"

#include <cstdint>
#include <string_view>

namespace vek::json {

// Appends the UTF-8 form of `code_point`, a Unicode scalar value (not a surrogate, at most
// U+10FFFF).
void append_utf8(core::Text& out, std::uint32_t code_point);

// Whether `bytes` is well-formed UTF-8: shortest forms only, no surrogates, nothing beyond
// U+10FFFF.
bool is_valid_utf8(const std::string_view& bytes) noexcept;

} // namespace vek::json
