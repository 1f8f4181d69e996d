// Text kept from outside input grows within the memory limit by its storage, not its size: a
// string that doubles would take up to twice what it holds.
#include "host/vek-host/io/bounded_line_reader.h"
#include "host/vek-host/io/text_within_limit.h"
#include "host/vek-host/sys/errors.h"
#include "host/vek-host/sys/memory_limit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

namespace {

// Growth of kept text is checked both through append_within_memory_limit and through
// BoundedLineReader, with bytes already held counted against the same limit. The limit is set by a
// free function and outlives the fixture object, so TearDown lifts it to keep later tests in the
// process unbound.
class TextWithinLimitTest : public ::testing::Test {
protected:
    void SetUp() override { vek::host::set_memory_limit(1000); }
    void TearDown() override { vek::host::set_memory_limit(UINT64_MAX); }
};

TEST_F(TextWithinLimitTest, TheStorageNeverOutgrowsWhatTheLimitLeaves) {
    constexpr std::uint64_t kHeld = 10;
    std::string text;
    // Capacity is checked after each single-byte append, because an overshoot could occur at one
    // growth step and be hidden at the end. The last size is 990, since 990 + 10 held bytes is
    // exactly 1000.
    for (std::size_t size = 1; size <= 990; ++size) {
        vek::host::append_within_memory_limit(text, "x", kHeld, "the text");
        ASSERT_EQ(text.size(), size);
        ASSERT_LE(text.capacity() + kHeld, 1000u) << size;
    }
    EXPECT_THAT([&] { vek::host::append_within_memory_limit(text, "x", kHeld, "the text"); },
                testing::ThrowsMessage<vek::host::InputError>(
                    "the text needs 1001 bytes, beyond the memory limit of 1000 bytes "
                    "(--memory-limit)"));
    // The refused append leaves the text as it was.
    EXPECT_EQ(text.size(), 990u);
    std::string pieces(600, 'x');
    vek::host::append_within_memory_limit(pieces, std::string(400, 'y'), 0, "the pieces");
    // 600 + 400 fills the limit exactly; doubling the 600 would have asked for 1200.
    EXPECT_EQ(pieces.capacity(), 1000u);
}

TEST_F(TextWithinLimitTest, ALineIsHeldWithinWhatTheLimitLeaves) {
    const std::uint64_t held = 200;
    // With 200 bytes held, 700 makes 900 and fits, while 801 makes 1001; the line feed is not
    // counted.
    std::istringstream in(std::string(700, 'x') + "\n" + std::string(801, 'y') + "\n");
    vek::host::BoundedLineReader lines(in, "the list", held);
    ASSERT_TRUE(lines.next());
    EXPECT_EQ(lines.text().size(), 700u);
    EXPECT_LE(lines.text().capacity() + held, 1000u);
    EXPECT_THAT([&] { lines.next(); },
                testing::ThrowsMessage<vek::host::InputError>(
                    testing::StartsWith("the list line 2 needs 1001 bytes, beyond the memory "
                                        "limit of 1000 bytes")));
}

} // namespace
