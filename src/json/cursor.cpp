/*
 * Moves through the text and turns a stop into a diagnostic: the public reject functions differ in
 * how many bytes they count, and all end in the private one, which stores message and position.
 */
#include "src/json/cursor.h"

#include <algorithm>
#include <utility>

namespace vek::json {

void Cursor::advance_by(std::uint64_t count) noexcept {
    // Clamped because at_end tests for equality: a position past the end would never match, and
    // peek would read outside the text.
    position_ += std::min(count, remaining());
}

void Cursor::skip_whitespace() noexcept {
    while (!at_end() && is_whitespace(peek())) {
        advance();
    }
}

bool Cursor::reject_at_next(const std::string_view& message) {
    return reject(core::Text::from(message), at_end() ? position_ : position_ + 1);
}

bool Cursor::reject_at_consumed(const std::string_view& message) {
    return reject(core::Text::from(message), position_);
}

bool Cursor::reject_at_consumed(core::Text message) {
    return reject(std::move(message), position_);
}

// The position is worked out only here, once per read: a text that is accepted costs no
// counting of lines.
bool Cursor::reject(core::Text message, std::uint64_t counted) {
    diagnostic_.message = std::move(message);
    diagnostic_.line = 1;
    diagnostic_.column = 0;
    for (std::uint64_t i = 0; i < counted; ++i) {
        if (text_[i] == '\n') {
            ++diagnostic_.line;
            diagnostic_.column = 0;
        } else {
            ++diagnostic_.column;
        }
    }
    return false;
}

Diagnostic Cursor::take_diagnostic() noexcept {
    return std::move(diagnostic_);
}

} // namespace vek::json
