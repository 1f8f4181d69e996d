// Outside text shown whole: what could steer a terminal (controls, C1, marks that reorder text)
// and what is not UTF-8 is shown as escapes, the rest as it is, and shown text shows as itself.
#include "host/vek-host/io/escaped_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vek::host::escaped_text;

TEST(EscapedTextTest, ShowsWhatCouldSteerATerminalAsEscapes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"num_variables=50,clause_ratio=4200", "num_variables=50,clause_ratio=4200"},
        {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {"\x1b[8mhidden", "\\x1b[8mhidden"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x7f\x01", "\\x7f\\x01"},
        // Valid UTF-8 stays, but for C1 controls and the marks that reorder what follows.
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82"},
        {"\xc2\x9b"
         "31m",
         "\\u009b31m"},
        {"\xe2\x80\xae"
         "txt.exe",
         "\\u202etxt.exe"},
        // Not UTF-8: a stray byte, an overlong form, a surrogate, a sequence cut short.
        {"\xff", "\\xff"},
        {"\xc0\x80", "\\xc0\\x80"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xe2\x82", "\\xe2\\x82"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        // A backslash is text: an escape shown again shows as itself.
        {"\\x1b", "\\x1b"},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(escaped_text(text), shown) << shown;
        EXPECT_EQ(escaped_text(shown), shown) << shown;
    }
}

} // namespace
