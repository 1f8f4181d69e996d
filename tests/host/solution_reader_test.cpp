// Solutions as verify reads them from a stream: the form told from the start, the text form read
// no further than a solution of the challenge's variables takes, a start that is plainly no
// solution refused before the rest is read.
#include "host/vek-host/io/solution_codec.h"
#include "host/vek-host/io/solution_reader.h"
#include "host/vek-host/sys/errors.h"
#include "tests/host/repeating_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using vek::host::fixtures::RepeatingSource;

// Variables 1 and 3 true, 2 false.
const std::string kText = vek::host::encode_solution(std::vector<std::uint8_t>{1, 0, 1});
const std::vector<std::uint8_t> kValues = {1, 0, 1};

std::string without_padding(std::string text) {
    return text.substr(0, text.find('='));
}

vek::host::GivenAssignment read(vek::host::TextSource& source, std::uint64_t num_variables) {
    vek::host::SolutionReader reader(source, "the solution");
    return reader.read(num_variables);
}

TEST(SolutionReaderTest, EitherFormIsReadFromAStream) {
    const std::pair<std::string, bool> cases[] = {
        {kText + "\n", false},
        {" \r\n\t" + kText + "\r\n", false},
        {"c a comment\ns SATISFIABLE\nv 1 -2 3 0\n", true},
        {"\n\nv 3\nv -2 1 0\ns SATISFIABLE\n", true},
        {"SAT\n1 -2 3 0\n", true},
    };
    for (const auto& [text, competition] : cases) {
        vek::host::TextOfString source(text, "solution.txt");
        vek::host::SolutionReader reader(source, "the solution");
        EXPECT_EQ(reader.competition(), competition) << text;
        vek::host::GivenAssignment given = reader.read(3);
        EXPECT_EQ(given.values, kValues) << text << given.refusal;
    }
}

// Each case: a prefix, then one piece over and over; the variables of the challenge; the
// refusal. The reading stops within a few chunks of the source, whatever the case.
TEST(SolutionReaderTest, AnEndlessOrOverlongTextIsRefusedAsSoonAsItOutgrowsTheSolution) {
    struct Case {
        std::string prefix;
        std::string piece;
        std::uint64_t num_variables;
        std::string message;
    };
    const std::string expected = std::string(vek::host::kSolutionFormExpectation) + ": ";
    const Case cases[] = {
        // The start of a text of 3 values, then more characters than a solution of 4 variables
        // takes.
        {kText.substr(0, 24), "A", 4,
         "the text runs past 100 characters, more than a Solution of 4 variables takes; the "
         "rest is not read"},
        // A solution of many variables (without its padding, so that more may follow): the
        // refusal names its header.
        {without_padding(vek::host::encode_solution(std::vector<std::uint8_t>(100000, 1))), "A", 4,
         "the header gives 100000 variables, more than the 4 a solution here may hold; the rest "
         "is not decompressed"},
        {kText, "\n", 3, "more than 4096 bytes of white space around the text"},
        {kText + "\n", "x", 3,
         "character " + std::to_string(kText.size() + 1) +
             " ('\\x0a') is not in the base64 alphabet"},
        // Refused from the start alone, before the challenge is known.
        {"", "!", 3, "character 1 ('!') is not in the base64 alphabet"},
        {"", "KLUv", 3, "the decoded bytes are not a zstd frame"},
        {"", " \n", 3, "the first 4096 bytes hold only white space"},
    };
    for (const Case& c : cases) {
        RepeatingSource source(c.prefix, c.piece);
        EXPECT_THAT([&] { read(source, c.num_variables); },
                    testing::ThrowsMessage<vek::host::InputError>(expected + c.message))
            << c.prefix << c.piece;
        EXPECT_LE(source.delivered(), std::uint64_t{1} << 20) << c.prefix << c.piece;
    }
}

} // namespace
