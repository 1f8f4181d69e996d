// Outside text in a message, made safe to print. shown_text quotes a piece of it: a NUL, a
// control byte or a byte beyond ASCII is shown as \xHH (and a backslash as \\), so that a message
// never carries raw bytes to a terminal or a log; a text beyond `most_bytes` is cut there and
// marked with "...". shown_message takes a whole message (or a name in one, such as a path) as
// it is printed: only its control bytes are shown as \xHH, so that a line stays one line and
// moves no cursor, while a quoted piece within it (a backslash and all) reads unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vek::host {

inline constexpr std::size_t kShownBytes = 64;

std::string shown_text(std::string_view text, std::size_t most_bytes = kShownBytes);

std::string shown_message(std::string_view message);

} // namespace vek::host
