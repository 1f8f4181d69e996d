// The width of the terminal a redrawn line is written to. COLUMNS, when set, names the width the
// user wants (narrower than the window, say, in a split pane), but a line wider than the window
// itself wraps, and each redraw would then leave its first part behind: the window's width bounds
// it.
#pragma once

#include <cstddef>

namespace vek::host {

// The width used when neither COLUMNS nor the terminal tells one.
inline constexpr std::size_t kDefaultTerminalWidth = 80;

// The columns of the terminal on `fd`: chosen_terminal_width of COLUMNS and of the window's
// width that TIOCGWINSZ gives.
std::size_t terminal_width(int fd);

// `columns`: the text of COLUMNS, null when it is unset; `window`: the window's columns, 0 when
// unknown. COLUMNS counts when it is a positive decimal number, and is bounded by a known window;
// otherwise the window's width, and kDefaultTerminalWidth when that is unknown too.
std::size_t chosen_terminal_width(const char* columns, std::size_t window) noexcept;

} // namespace vek::host
