// Outside text quoted in a message, made safe to print: a NUL, a control byte or a byte beyond
// ASCII is shown as \xHH (and a backslash as \\), so that a message never carries raw bytes to
// a terminal or a log; a text beyond `most_bytes` is cut there and marked with "...".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vek::host {

inline constexpr std::size_t kShownBytes = 64;

std::string shown_text(std::string_view text, std::size_t most_bytes = kShownBytes);

} // namespace vek::host
