// The terminal's width: COLUMNS when it is a positive number, never wider than the window.
#include "host/vek-host/sys/terminal_width.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

TEST(TerminalWidthTest, ColumnsIsBoundedByTheWindow) {
    const std::tuple<const char*, std::size_t, std::size_t> cases[] = {
        {nullptr, 0, 80}, {nullptr, 120, 120}, {"100", 0, 100}, {"100", 60, 60}, {"50", 120, 50},
        {"x", 120, 120},  {"0", 120, 120},     {"", 0, 80},     {"-5", 90, 90},  {"70 ", 90, 90},
    };
    for (const auto& [columns, window, width] : cases) {
        EXPECT_EQ(vek::host::chosen_terminal_width(columns, window), width)
            << (columns ? columns : "unset") << " " << window;
    }
}

} // namespace
