// The text form of a track: what it accepts, and what each malformed text is told.
#include "challenges/satisfiability/track_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using namespace vek::challenges::satisfiability;
using ::testing::HasSubstr;

// The parser checks form and integer width only: zero variables are accepted here, although
// generate_instance refuses them. Leading zeros do not switch to octal, so 0100 is read as 100,
// not 64. The largest values show that the first key has 64 bits and the second 32.
TEST(TrackTextTest, ReadsBothKeysInEitherOrderOverTheirWholeRanges) {
    struct Valid {
        const char* text;
        std::uint64_t num_variables;
        std::uint32_t clause_ratio;
    };
    const Valid cases[] = {
        {"num_variables=20,clause_ratio=4000", 20, 4000},
        {"clause_ratio=4267,num_variables=1000000", 1000000, 4267},
        {"num_variables=0,clause_ratio=0", 0, 0},
        {"num_variables=18446744073709551615,clause_ratio=4294967295", UINT64_MAX, UINT32_MAX},
        {"num_variables=007,clause_ratio=0100", 7, 100},
    };
    for (const Valid& c : cases) {
        Track track = parse_track_text(c.text);
        EXPECT_EQ(track.num_variables, c.num_variables) << c.text;
        EXPECT_EQ(track.clause_ratio, c.clause_ratio) << c.text;
    }
}

// The rows show the splitting rules. Text is cut at commas, and an empty piece is an error even at
// either end. A piece is cut at its first '=', so num_variables==1 has the value '=1'. Keys are
// matched exactly, with neither case folding nor trimming of spaces. Signs and a hexadecimal
// prefix are refused, and each limit is tested with the first number above it.
TEST(TrackTextTest, RejectsEachMalformationWithTheExpectationAndTheProblem) {
    struct Malformed {
        const char* text;
        // Matched as a substring, so some rows give just the beginning of the problem.
        const char* problem;
    };
    const Malformed cases[] = {
        {"", "'' is not a key=value pair"},
        {"num_variables=20", "the key clause_ratio is missing"},
        {"clause_ratio=4000", "the key num_variables is missing"},
        {"num_variables=20,clause_ratio=4000,", "'' is not a key=value pair"},
        {",num_variables=20,clause_ratio=4000", "'' is not a key=value pair"},
        {"num_variables,clause_ratio=4000", "'num_variables' is not a key=value pair"},
        {"num_variables=20;clause_ratio=4000",
         "the value '20;clause_ratio=4000' of num_variables is not an unsigned decimal number"},
        {"num_variables=1,num_variables=1,clause_ratio=3", "the key num_variables is given twice"},
        {"clause_ratio=3,num_variables=1,clause_ratio=3", "the key clause_ratio is given twice"},
        {"num_variables=1,clause_ratio=2,seed=3", "'seed' is not a key of a track"},
        {"Num_Variables=1,clause_ratio=2", "'Num_Variables' is not a key of a track"},
        {"num_variables=1, clause_ratio=2", "' clause_ratio' is not a key of a track"},
        {"num_variables=,clause_ratio=2", "the value '' of num_variables is not an unsigned"},
        {"num_variables=-1,clause_ratio=2", "the value '-1' of num_variables is not an unsigned"},
        {"num_variables=+1,clause_ratio=2", "the value '+1' of num_variables is not an unsigned"},
        {"num_variables= 1,clause_ratio=2", "the value ' 1' of num_variables is not an unsigned"},
        {"num_variables=1x,clause_ratio=2", "the value '1x' of num_variables is not an unsigned"},
        {"num_variables==1,clause_ratio=2", "the value '=1' of num_variables is not an unsigned"},
        {"num_variables=0x10,clause_ratio=2", "the value '0x10' of num_variables is not"},
        {"num_variables=18446744073709551616,clause_ratio=2",
         "the value '18446744073709551616' of num_variables is above 18446744073709551615"},
        {"num_variables=1,clause_ratio=4294967296",
         "the value '4294967296' of clause_ratio is above 4294967295"},
    };
    for (const Malformed& c : cases) {
        // Only TrackTextError is caught; another exception type would leave the test body and fail
        // the test.
        try {
            parse_track_text(c.text);
            // Reached only when the text was accepted. It records a failure without leaving the
            // loop, so the remaining rows still run.
            ADD_FAILURE() << "accepted '" << c.text << "'";
        } catch (const TrackTextError& error) {
            std::string message = error.what();
            // Whatever the problem, the message must quote the whole text and state the expected
            // form, so it can be understood without seeing the input.
            EXPECT_THAT(message, HasSubstr("invalid track '" + std::string(c.text) + "'"));
            EXPECT_THAT(message, HasSubstr("a string of the form 'key=value,key=value'"));
            EXPECT_THAT(message, HasSubstr(c.problem));
        }
    }
}

} // namespace
