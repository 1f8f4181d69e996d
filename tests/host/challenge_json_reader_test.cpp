// The reader of the Challenge's JSON form: the form the generator writes, and the refusals in a
// typed decoder's words.
#include "host/vek-host/io/challenge_json_reader.h"
#include "host/vek-host/sys/errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using vek::host::FlatChallenge;
using vek::host::InputError;

// Thirty-two bytes counting up from 1, two hex digits each. As no two bytes are equal, a swapped
// or shifted byte shows.
const std::string kSeed = "0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20";

// Parses a text held in memory under the name "c.json", the name that the expected messages begin
// with. An InputError passes through to the caller.
FlatChallenge read(const std::string& text) {
    vek::host::TextOfString input(text, "c.json");
    return vek::host::read_challenge_json(input, "c.json");
}

// The clauses come before num_variables here, so their literals can be checked against the count
// only once it has been read. The count equals the largest literal, 2147483647, which puts both
// literals of the last clause exactly on the bound. The empty clause must keep its place between
// its neighbours.
TEST(ChallengeJsonReaderTest, ReadsEveryFieldInAnyOrder) {
    FlatChallenge challenge = read(R"({"clauses": [[1, -2, 3], [], [-2147483647, 2147483647]],
        "num_variables": 2147483647, "seed": ")" +
                                   kSeed + "\"}");
    EXPECT_EQ(challenge.num_variables, 2147483647u);
    // Stops the test on a wrong count, since the calls below index clauses 0 to 2.
    ASSERT_EQ(challenge.num_clauses(), 3u);
    EXPECT_THAT(challenge.clause(0), ::testing::ElementsAre(1, -2, 3));
    EXPECT_TRUE(challenge.clause(1).empty());
    EXPECT_THAT(challenge.clause(2), ::testing::ElementsAre(-2147483647, 2147483647));
    // The first pair "01" must give 1 at index 0, and the last pair "20" must give 32 at index 31.
    for (std::size_t i = 0; i < challenge.seed.size(); ++i) {
        EXPECT_EQ(challenge.seed[i], i + 1);
    }
}

// The upper edge of the count, 2^31 - 1, with the count read before the clauses; the refused cases
// try 2147483648, one more. An empty list of clauses is accepted.
TEST(ChallengeJsonReaderTest, TakesTheLargestVariableCount) {
    FlatChallenge challenge =
        read(R"({"seed": ")" + kSeed + R"(", "num_variables": 2147483647, "clauses": []})");
    EXPECT_EQ(challenge.num_variables, 2147483647u);
    EXPECT_EQ(challenge.num_clauses(), 0u);
}

// One text the reader must turn down. The name becomes part of the test's name, so it has to be
// unique and made of characters that GoogleTest allows there.
struct Refused {
    const char* name;
    std::string text;
    // Looked for anywhere in the error's text, so a case may give only the part that matters to
    // it.
    std::string message;
};

// GoogleTest finds this through the argument's namespace. It prints the name alone, which keeps
// texts of up to 100000 characters out of the test output.
void PrintTo(const Refused& param, std::ostream* out) {
    *out << param.name;
}

class ChallengeJsonRefusedTest : public ::testing::TestWithParam<Refused> {};

// Only an InputError counts as a refusal: any other exception leaves the body and fails the test.
// The message is compared as well, so a text refused for the wrong reason fails too.
TEST_P(ChallengeJsonRefusedTest, SaysWhatWasExpected) {
    try {
        read(GetParam().text);
        // Reached only when the reader returned normally.
        FAIL() << "accepted";
    } catch (const InputError& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr(GetParam().message));
    }
}

// The fields without their braces, so that each case can add its own clauses or a faulty field and
// close the object. With three variables, 4 is the smallest literal out of range. It must stay
// below kSeed, which has to be initialised first.
const std::string kFields = R"("seed": ")" + kSeed + R"(", "num_variables": 3)";

// Offsets count from 0 and columns from 1: in {"seed": "aaa the value's opening quote is at offset
// 9, and in {"seed": } the stray brace is at column 10. The count 18446744073709551615 still fits
// 64 bits, so it is refused for its size, where -1 is refused as no u64. Both oversized counts
// come without clauses and still expect the message about the count, so that check precedes the
// one for missing fields. The literal -2147483648 fits an i32 and fails only against the number of
// variables.
INSTANTIATE_TEST_SUITE_P(
    Faults, ChallengeJsonRefusedTest,
    ::testing::Values(
        Refused{"Sequence", "[1, 2]", "c.json: invalid type: sequence, expected struct Challenge"},
        Refused{"String", R"("text")",
                R"(c.json: invalid type: string "text", expected struct Challenge)"},
        Refused{"Null", "null", "invalid type: null, expected struct Challenge"},
        Refused{"UnknownField", "{" + kFields + R"(, "foo": 1, "clauses": []})",
                "c.json: unknown field `foo`, expected field identifier `seed`, `num_variables` "
                "or `clauses`"},
        Refused{"MissingField", "{" + kFields + "}", "c.json: missing field `clauses`"},
        Refused{"MissingSeed", R"({"num_variables": 1, "clauses": []})", "missing field `seed`"},
        Refused{"DuplicateField", "{" + kFields + R"(, "num_variables": 4, "clauses": []})",
                "duplicate field `num_variables`"},
        Refused{"SeedNotAString", R"({"seed": 5, "num_variables": 1, "clauses": []})",
                "seed: invalid type: integer `5`, expected a string of 64 hex digits"},
        Refused{"SeedTooShort", R"({"seed": "00ff", "num_variables": 1, "clauses": []})",
                "seed: invalid length 4, expected a string of 64 hex digits"},
        Refused{"SeedNotHex",
                R"({"seed": ")" + std::string(63, '0') +
                    R"(g", "num_variables": 1, "clauses": []})",
                "seed: invalid seed"},
        Refused{"NegativeVariableCount",
                R"({"seed": ")" + kSeed + R"(", "num_variables": -1, "clauses": []})",
                "num_variables: invalid value: integer `-1`, expected u64"},
        Refused{"FractionalVariableCount",
                R"({"seed": ")" + kSeed + R"(", "num_variables": 1.5, "clauses": []})",
                "num_variables: invalid type: floating point `1.5`, expected u64"},
        Refused{"ClausesNotASequence", "{" + kFields + R"(, "clauses": {}})",
                "clauses: invalid type: map, expected a sequence of clauses"},
        Refused{"ClauseNotASequence", "{" + kFields + R"(, "clauses": [[1], 2]})",
                "clauses[1]: invalid type: integer `2`, expected a clause"},
        Refused{"LiteralAbove32Bits", "{" + kFields + R"(, "clauses": [[1, 2147483648]]})",
                "clauses[0][1]: invalid value: integer `2147483648`, expected i32"},
        Refused{"LiteralBelow32Bits", "{" + kFields + R"(, "clauses": [[], [-2147483649]]})",
                "clauses[1][0]: invalid value: integer `-2147483649`, expected i32"},
        Refused{"LiteralZero", "{" + kFields + R"(, "clauses": [[1], [2, 0]]})",
                "clauses[1][1]: invalid value: integer `0`, expected a literal"},
        Refused{"LiteralBeyondTheVariables", "{" + kFields + R"(, "clauses": [[-4]]})",
                "clauses[0][0]: invalid value: literal -4 names variable 4, but num_variables "
                "is 3"},
        Refused{"LowestLiteral", "{" + kFields + R"(, "clauses": [[-2147483648]]})",
                "clauses[0][0]: invalid value: literal -2147483648 names variable 2147483648"},
        Refused{"LiteralBeyondTheVariablesThatFollow",
                R"({"clauses": [[1], [2, 3, 4]], "seed": ")" + kSeed + R"(", "num_variables": 3})",
                "clauses[1][2]: invalid value: literal 4 names variable 4, but num_variables is 3"},
        Refused{"MostVariablesOf64Bits",
                R"({"seed": ")" + kSeed + R"(", "num_variables": 18446744073709551615})",
                "num_variables: invalid value: integer `18446744073709551615`, expected at most "
                "2147483647"},
        Refused{"MoreVariablesThanLiteralsName",
                R"({"seed": ")" + kSeed + R"(", "num_variables": 2147483648})",
                "num_variables: invalid value: integer `2147483648`, expected at most"},
        Refused{"SeedOfAGibibyteCutShort", R"({"seed": ")" + std::string(100000, 'a') + R"("})",
                "c.json: a string or number at offset 9 runs past 512 bytes"},
        Refused{"NumberCutShort", R"({"num_variables": )" + std::string(1000, '1') + "}",
                "c.json: a string or number at offset 18 runs past 512 bytes"},
        Refused{"ControlBytesInAFieldName", "{\"f\\u0000\\u001b\": 1}",
                "unknown field `f\\x00\\x1b`"},
        Refused{"LiteralAString", "{" + kFields + R"(, "clauses": [["1"]]})",
                R"(clauses[0][0]: invalid type: string "1", expected i32)"},
        Refused{"NestedTooDeep", "{" + kFields + R"(, "clauses": [[[1]]]})",
                "clauses[0][0]: invalid type: sequence, expected i32"},
        Refused{"SyntaxError", R"({"seed": })",
                "c.json: not valid JSON: parse error at line 1, column 10"},
        Refused{"Empty", "", "c.json: not valid JSON: "},
        Refused{"TrailingText", "{" + kFields + R"(, "clauses": []} x)",
                "c.json: not valid JSON: "}),
    [](const auto& info) { return info.param.name; });

} // namespace
