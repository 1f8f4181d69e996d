// The read position over a hyperparameter text, and the first rejection of a read.
#pragma once

#include "src/json/diagnostic.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace vek::json {

// Whitespace is exactly space, tab, line feed and carriage return: not form feed, not vertical
// tab, not any non-ASCII space.
constexpr bool is_whitespace(std::uint8_t byte) noexcept {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

constexpr bool is_digit(std::uint8_t byte) noexcept {
    return byte >= '0' && byte <= '9';
}

// Reads a text front to back. The rejecting functions record the diagnostic and return false,
// so that a reader can stop with `return cursor.reject_...(...)`; the first rejection ends the
// read, and nothing after it is looked at.
//
// Two ways of counting the part of the text a diagnostic names:
// - at the next byte: the reader stopped at a byte it has looked at but not consumed (or at the
//   end of the text); the counted part runs up to and including that byte, or to the end.
// - at what was consumed: the reader stopped inside a token it was reading; the counted part is
//   what it has consumed so far.
class Cursor {
public:
    explicit Cursor(std::span<const std::uint8_t> text) noexcept : text_(text) {}

    bool at_end() const noexcept { return position_ == text_.size(); }
    // The byte under the cursor; only when not at the end.
    std::uint8_t peek() const noexcept { return text_[position_]; }
    // Whether the byte under the cursor is `byte` (false at the end).
    bool next_is(std::uint8_t byte) const noexcept { return !at_end() && peek() == byte; }
    bool next_is_digit() const noexcept { return !at_end() && is_digit(peek()); }
    // Consumes the byte under the cursor; only when not at the end.
    void advance() noexcept { ++position_; }
    // Consumes up to `count` bytes, stopping at the end.
    void advance_by(std::uint64_t count) noexcept;
    void skip_whitespace() noexcept;

    std::uint64_t position() const noexcept { return position_; }
    std::uint64_t remaining() const noexcept { return text_.size() - position_; }
    // The bytes from `start` up to the cursor, into `out`: a string view returned by a function
    // is lowered differently by each target's calling convention, which leaves different code
    // behind even where the function is inlined.
    void consumed_since(std::uint64_t start, std::string_view& out) const noexcept {
        out = {reinterpret_cast<const char*>(text_.data()) + start,
               static_cast<std::size_t>(position_ - start)};
    }

    [[nodiscard]] bool reject_at_next(const std::string_view& message);
    [[nodiscard]] bool reject_at_consumed(const std::string_view& message);
    [[nodiscard]] bool reject_at_consumed(core::Text message);

    // The recorded rejection; only after a reject_ function has been called.
    Diagnostic take_diagnostic() noexcept;

private:
    bool reject(core::Text message, std::uint64_t counted);

    std::span<const std::uint8_t> text_;
    std::uint64_t position_ = 0;
    Diagnostic diagnostic_;
};

} // namespace vek::json
