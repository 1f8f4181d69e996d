/*
 * Asks the terminal for its window width and settles it against the COLUMNS variable, with the
 * decision kept in a function that depends on its arguments alone.
 */
#include "host/vek-host/sys/terminal_width.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace vek::host {

std::size_t terminal_width(int fd) {
    struct winsize window{};
    std::size_t columns = ::ioctl(fd, TIOCGWINSZ, &window) == 0 ? window.ws_col : 0;
    return chosen_terminal_width(std::getenv("COLUMNS"), columns);
}

std::size_t chosen_terminal_width(const char* columns, std::size_t window) noexcept {
    std::size_t wanted = 0;
    if (columns != nullptr) {
        const char* end = columns + std::strlen(columns);
        auto [stop, error] = std::from_chars(columns, end, wanted, 10);
        // The whole text must be a number: "80x" or an empty value counts as unset, just as 0
        // does.
        if (error != std::errc() || stop != end) {
            wanted = 0;
        }
    }
    if (wanted == 0) {
        return window == 0 ? kDefaultTerminalWidth : window;
    }
    // COLUMNS of 100 in a window of 80 gives 80; 60 gives 60.
    return window == 0 ? wanted : std::min(wanted, window);
}

} // namespace vek::host
