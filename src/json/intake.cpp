#include "src/json/intake.h"

namespace vek::json {
namespace {

bool is_whitespace(std::uint8_t byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

class Cursor {
public:
    explicit Cursor(std::span<const std::uint8_t> text) : text_(text) {}

    void skip_whitespace() {
        while (position_ < text_.size() && is_whitespace(text_[position_])) {
            ++position_;
        }
    }
    bool at_end() const { return position_ == text_.size(); }
    std::uint8_t peek() const { return text_[position_]; }
    void advance() { ++position_; }

    // A diagnostic at the byte under the cursor (counted), or at the end of the text.
    Diagnostic reject(std::string_view message) const {
        std::uint64_t counted = at_end() ? position_ : position_ + 1;
        Diagnostic diagnostic;
        diagnostic.message = core::Text::from(message);
        for (std::uint64_t i = 0; i < counted; ++i) {
            if (text_[i] == '\n') {
                ++diagnostic.line;
                diagnostic.column = 0;
            } else {
                ++diagnostic.column;
            }
        }
        return diagnostic;
    }

private:
    std::span<const std::uint8_t> text_;
    std::uint64_t position_ = 0;
};

IntakeResult rejected(Diagnostic diagnostic) {
    IntakeResult result;
    result.diagnostic = std::move(diagnostic);
    return result;
}

} // namespace

IntakeResult read_hyperparameters(std::span<const std::uint8_t> text, core::Text& /*scratch*/) {
    Cursor cursor(text);
    cursor.skip_whitespace();
    if (cursor.at_end()) {
        return rejected(cursor.reject("EOF while parsing a value"));
    }
    if (cursor.peek() != '{') {
        return rejected(cursor.reject("expected value"));
    }
    cursor.advance();
    cursor.skip_whitespace();
    if (cursor.at_end()) {
        return rejected(cursor.reject("EOF while parsing an object"));
    }
    if (cursor.peek() != '}') {
        return rejected(cursor.reject("key must be a string"));
    }
    cursor.advance();
    cursor.skip_whitespace();
    if (!cursor.at_end()) {
        return rejected(cursor.reject("trailing characters"));
    }
    IntakeResult result;
    result.accepted = true;
    return result;
}

} // namespace vek::json
