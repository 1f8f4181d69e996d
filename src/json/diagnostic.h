// Why a hyperparameter text was rejected, and where: the messages the reader can give, the
// position in the text it names, and the quoting that puts texts into messages.
#pragma once

#include "core/text.h"

#include <cstdint>
#include <string_view>

namespace vek::json {

// A rejection: its message, and the line and column of the counted part of the text (the
// position the reader stopped at). The line is 1 plus the line feeds in the counted part; the
// column is the number of bytes after the last of them, or from the start when there is none.
struct Diagnostic {
    core::Text message;
    std::uint64_t line = 1;
    std::uint64_t column = 0;
};

// The messages, in full. Each names what the reader found where it stopped.
namespace message {

inline constexpr std::string_view kEofWhileParsingList = "EOF while parsing a list";
inline constexpr std::string_view kEofWhileParsingObject = "EOF while parsing an object";
inline constexpr std::string_view kEofWhileParsingString = "EOF while parsing a string";
inline constexpr std::string_view kEofWhileParsingValue = "EOF while parsing a value";
inline constexpr std::string_view kExpectedColon = "expected `:`";
inline constexpr std::string_view kExpectedCommaOrBracket = "expected `,` or `]`";
inline constexpr std::string_view kExpectedCommaOrBrace = "expected `,` or `}`";
inline constexpr std::string_view kExpectedIdent = "expected ident";
inline constexpr std::string_view kExpectedValue = "expected value";
inline constexpr std::string_view kInvalidEscape = "invalid escape";
inline constexpr std::string_view kInvalidNumber = "invalid number";
inline constexpr std::string_view kNumberOutOfRange = "number out of range";
inline constexpr std::string_view kInvalidUnicodeCodePoint = "invalid unicode code point";
inline constexpr std::string_view kControlCharacterInString =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view kKeyMustBeAString = "key must be a string";
inline constexpr std::string_view kLoneLeadingSurrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view kTrailingComma = "trailing comma";
inline constexpr std::string_view kTrailingCharacters = "trailing characters";
inline constexpr std::string_view kUnexpectedEndOfHexEscape = "unexpected end of hex escape";
inline constexpr std::string_view kRecursionLimitExceeded = "recursion limit exceeded";

} // namespace message

// Appends `text` in double quotes, with quotes, backslashes and control bytes escaped, so that
// a message that quotes part of the text stays one readable line.
void append_quoted(core::Text& out, const std::string_view& text);

} // namespace vek::json
