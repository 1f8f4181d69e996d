// A sweep's grid: the lists of variable counts and ratios it reads, each bad list refused with
// its exact message, and the tracks in the order of the lists, sizes outermost.
#include "host/vek-host/batch/sweep_grid.h"

#include "host/vek-host/sys/errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using testing::ThrowsMessage;
using vek::host::InputError;
using vek::host::parse_ratio_list;
using vek::host::parse_variable_list;
using vek::host::sweep_tracks;

using Variables = std::vector<std::uint64_t>;
using Ratios = std::vector<std::uint32_t>;

// Starts with the quote that closes the refused item, so each case writes the opening quote and
// the item just before it; an empty item leaves two quotes side by side.
constexpr const char* kNotA64BitCount = "' is not an unsigned decimal number of at most "
                                        "18446744073709551615";
// Ratios are 32-bit, so their bound is 2^32 - 1, where a variable count is first read as 64 bits
// and then held to its own range.
constexpr const char* kNotA32BitCount = "' is not an unsigned decimal number of at most "
                                        "4294967295";

// 2147483646, or 2^31 - 2, is the largest count accepted. The list keeps its order and its
// duplicates: a repeated count is refused only later, by sweep_tracks.
TEST(SweepGridTest, ReadsGoodVariableLists) {
    EXPECT_EQ(parse_variable_list("1000,10000"), (Variables{1000, 10000}));
    EXPECT_EQ(parse_variable_list("1"), (Variables{1}));
    EXPECT_EQ(parse_variable_list("2147483646,1,2147483646"),
              (Variables{2147483646, 1, 2147483646}));
}

// A range includes LAST when the steps land on it, and may stand beside single ratios in one list.
TEST(SweepGridTest, ReadsGoodRatioListsWithRanges) {
    EXPECT_EQ(parse_ratio_list("3000:3400:100,4260"), (Ratios{3000, 3100, 3200, 3300, 3400, 4260}));
    EXPECT_EQ(parse_ratio_list("1:10:4"), (Ratios{1, 5, 9})); // LAST not reached by the steps
    // A range with FIRST equal to LAST gives one ratio. A ratio of 0 is accepted, unlike a
    // variable count of 0.
    EXPECT_EQ(parse_ratio_list("5:5:1,0"), (Ratios{5, 0}));
    EXPECT_EQ(parse_ratio_list("4294967295"), (Ratios{4294967295u}));
    // The step past the last ratio does not wrap to 0 and go round again.
    EXPECT_EQ(parse_ratio_list("4294967290:4294967295:3"), (Ratios{4294967290u, 4294967293u}));
    // In 32 bits, 4294967295 + 4294967295 wraps to 4294967294, which is below LAST: a loop that
    // only compared the wrapped sum with LAST would go on.
    EXPECT_EQ(parse_ratio_list("4294967295:4294967295:4294967295"), (Ratios{4294967295u}));
}

// The message is the complete one: the option, the whole list in quotes, then the item at fault.
struct BadList {
    const char* text;
    std::string message;
};

// An empty item counts as an item, whether it is the whole list, follows a last comma or lies
// between two. Spaces, signs and hexadecimal prefixes are not skipped but quoted back as part of
// the item. 18446744073709551616 is 2^64, one too many to read; 0 and 2147483647 are read and then
// refused by the range of counts.
TEST(SweepGridTest, RefusesBadVariableListsWithTheirMessage) {
    const BadList lists[] = {
        {"", "--variables: '': '" + std::string(kNotA64BitCount)},
        {"10,", "--variables: '10,': '" + std::string(kNotA64BitCount)},
        {"10,,20", "--variables: '10,,20': '" + std::string(kNotA64BitCount)},
        {"10,x", "--variables: '10,x': 'x" + std::string(kNotA64BitCount)},
        {"10, 20", "--variables: '10, 20': ' 20" + std::string(kNotA64BitCount)},
        {"+10", "--variables: '+10': '+10" + std::string(kNotA64BitCount)},
        {"-1", "--variables: '-1': '-1" + std::string(kNotA64BitCount)},
        {"0x10", "--variables: '0x10': '0x10" + std::string(kNotA64BitCount)},
        {"18446744073709551616", "--variables: '18446744073709551616': '18446744073709551616" +
                                     std::string(kNotA64BitCount)},
        {"0", "--variables: '0': a variable count must lie in 1..2147483646, but one is 0"},
        {"10,2147483647",
         "--variables: '10,2147483647': a variable count must lie in 1..2147483646, but one is "
         "2147483647"},
    };
    for (const BadList& list : lists) {
        // ThrowsMessage given a string asks for an equal message, not one that contains it, so any
        // change of wording must be made here too.
        EXPECT_THAT([&] { parse_variable_list(list.text); },
                    ThrowsMessage<InputError>(list.message))
            << list.text;
    }
}

// An item holds either no colon or exactly two; with one or three, the whole item is quoted. Once
// it has the shape of a range, a part that is no number is quoted alone, as the 'x' of 3000:x:100
// is. A range of three good numbers can still be refused, for running backwards or for a step of
// 0, which would never reach LAST.
TEST(SweepGridTest, RefusesBadRatioListsWithTheirMessage) {
    const BadList lists[] = {
        {"", "--ratios: '': '" + std::string(kNotA32BitCount)},
        {"4200,", "--ratios: '4200,': '" + std::string(kNotA32BitCount)},
        {"4294967296", "--ratios: '4294967296': '4294967296" + std::string(kNotA32BitCount)},
        {"42.5", "--ratios: '42.5': '42.5" + std::string(kNotA32BitCount)},
        {"3000:4500", "--ratios: '3000:4500': '3000:4500' is neither a ratio nor FIRST:LAST:STEP"},
        {"1:2:3:4", "--ratios: '1:2:3:4': '1:2:3:4' is neither a ratio nor FIRST:LAST:STEP"},
        {"4200,3000:x:100", "--ratios: '4200,3000:x:100': 'x" + std::string(kNotA32BitCount)},
        {"3000::100", "--ratios: '3000::100': '" + std::string(kNotA32BitCount)},
        {"3000:4294967296:1",
         "--ratios: '3000:4294967296:1': '4294967296" + std::string(kNotA32BitCount)},
        {"4500:3000:100",
         "--ratios: '4500:3000:100': the range '4500:3000:100' needs FIRST <= LAST and a STEP "
         "above 0"},
        {"3000:4500:0",
         "--ratios: '3000:4500:0': the range '3000:4500:0' needs FIRST <= LAST and a STEP above "
         "0"},
    };
    for (const BadList& list : lists) {
        EXPECT_THAT([&] { parse_ratio_list(list.text); }, ThrowsMessage<InputError>(list.message))
            << list.text;
    }
}

TEST(SweepGridTest, TracksPairEveryCountWithEveryRatioSizesOutermost) {
    std::vector<std::string> texts;
    for (const vek::host::SweepTrack& track : sweep_tracks({20, 10}, {4200, 3000})) {
        texts.push_back(track.text);
        // The text is rebuilt from the numeric fields, so a track cannot carry the name of another
        // pair.
        EXPECT_EQ("num_variables=" + std::to_string(track.track.num_variables) +
                      ",clause_ratio=" + std::to_string(track.track.clause_ratio),
                  track.text);
    }
    // Neither list is sorted: 20 stays before 10, and 4200 before 3000.
    EXPECT_EQ(texts, (std::vector<std::string>{"num_variables=20,clause_ratio=4200",
                                               "num_variables=20,clause_ratio=3000",
                                               "num_variables=10,clause_ratio=4200",
                                               "num_variables=10,clause_ratio=3000"}));
}

TEST(SweepGridTest, RefusesATrackNamedTwiceAndAGridTooLarge) {
    // The range gives 4000, 4200 and 4400, so 4200 comes both alone and from the range. The track
    // is doubled for 10 and for 20 alike, and the message names the one for 10, the first count.
    EXPECT_THAT([] { sweep_tracks({10, 20}, parse_ratio_list("4200,4000:4400:200")); },
                ThrowsMessage<InputError>("the grid of --variables and --ratios names the track "
                                          "num_variables=10,clause_ratio=4200 twice"));
    EXPECT_THAT([] { sweep_tracks({10, 20, 10}, {4200}); },
                ThrowsMessage<InputError>("the grid of --variables and --ratios names the track "
                                          "num_variables=10,clause_ratio=4200 twice"));
    const std::string too_large =
        "the grid of --variables and --ratios has more than 100000 tracks";
    // A range of more ratios than a grid may have is cut short while it is read, yet still
    // refused.
    EXPECT_THAT([] { sweep_tracks({1}, parse_ratio_list("0:4294967295:1")); },
                ThrowsMessage<InputError>(too_large));
    // 50000 ratios with three counts make 150000 tracks, though neither list is too long by
    // itself. The ratios are all equal, so the grid also names tracks twice: the expected message
    // requires that the size be refused before duplicates are.
    Ratios half(vek::host::kMaxSweepTracks / 2, 4200);
    EXPECT_THAT([&] { sweep_tracks({1, 2, 3}, half); }, ThrowsMessage<InputError>(too_large));
    // At the limit itself, every track is there.
    EXPECT_EQ(sweep_tracks({1}, parse_ratio_list("1000:100999:1")).size(),
              vek::host::kMaxSweepTracks);
}

} // namespace
