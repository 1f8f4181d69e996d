/*
 * Checks that numbers are written in full at the ends of their 64-bit ranges, and that text copied
 * from a literal takes no spare storage and is empty after its release.
 */
#include "core/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using vek::core::Text;

TEST(TextTest, FormatsDecimalNumbersAtTheirLimits) {
    struct Case {
        std::int64_t value;
        const char* expected;
    };
    // The lowest value has no positive counterpart in its own type, so writing it by plain
    // negation would overflow.
    for (const Case& c : {Case{0, "0"}, Case{-1, "-1"}, Case{1234567890, "1234567890"},
                          Case{std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
                          Case{std::numeric_limits<std::int64_t>::max(), "9223372036854775807"}}) {
        Text text;
        text.append_decimal_signed(c.value);
        EXPECT_EQ(text.view(), c.expected);
    }
    Text largest;
    largest.append_decimal(std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(largest.view(), "18446744073709551615");
}

TEST(TextTest, FromCopiesIntoExactlySizedStorage) {
    Text text = Text::from("Panic occurred calling solve_challenge");
    EXPECT_EQ(text.size(), 38u);
    EXPECT_EQ(text.capacity(), 38u);
    text.release();
    EXPECT_TRUE(text.empty());
}

} // namespace
