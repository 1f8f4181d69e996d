// The DIMACS reader: what it accepts, and that every departure from the header is refused with
// the line that shows it.
#include "host/vek-host/dimacs_reader.h"
#include "host/vek-host/input_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vek::host::FlatChallenge;
using vek::host::InputError;

using Clauses = std::vector<std::vector<std::int32_t>>;

FlatChallenge read(const std::string& text) {
    vek::host::TextOfString input(text, "test.cnf");
    return vek::host::read_dimacs(input, "test.cnf");
}

Clauses clauses_of(const FlatChallenge& challenge) {
    Clauses clauses;
    for (std::size_t i = 0; i < challenge.num_clauses(); ++i) {
        auto clause = challenge.clause(i);
        clauses.emplace_back(clause.begin(), clause.end());
    }
    return clauses;
}

struct Accepted {
    const char* name;
    std::string text;
    std::uint64_t num_variables;
    Clauses clauses;
};

void PrintTo(const Accepted& param, std::ostream* out) {
    *out << param.name;
}

class DimacsAcceptedTest : public ::testing::TestWithParam<Accepted> {};

TEST_P(DimacsAcceptedTest, ReadsTheFormula) {
    FlatChallenge challenge = read(GetParam().text);
    EXPECT_EQ(challenge.num_variables, GetParam().num_variables);
    EXPECT_EQ(clauses_of(challenge), GetParam().clauses);
    EXPECT_EQ(challenge.seed, vek::challenges::satisfiability::Seed{});
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DimacsAcceptedTest,
    ::testing::Values(
        Accepted{"CommentsAndOneClausePerLine",
                 "c a comment\nc\np cnf 3 2\n1 -2 3 0\n-1 2 0\n",
                 3,
                 {{1, -2, 3}, {-1, 2}}},
        Accepted{"ClausesSpanLinesAndShareThem",
                 "p cnf 4 3\n1 2\n3 0 -4 0\n\n  4 0\n",
                 4,
                 {{1, 2, 3}, {-4}, {4}}},
        Accepted{"LongClauseAndEmptyClause",
                 "p cnf 5 2\n1 2 3 4 5 -1 -2 0\n0\n",
                 5,
                 {{1, 2, 3, 4, 5, -1, -2}, {}}},
        Accepted{"NoClauses", "p cnf 7 0\n", 7, {}},
        Accepted{"CarriageReturnsAndTabs", "p cnf 2 1\r\n1\t-2 0\r\n", 2, {{1, -2}}},
        Accepted{"PercentLineEndsTheFormula", "p cnf 2 1\n1 2 0\n%\n0\n\n", 2, {{1, 2}}},
        Accepted{"ByteOrderMarkBeforeTheHeader", "\xef\xbb\xbfp cnf 1 1\n1 0\n", 1, {{1}}},
        Accepted{"ByteOrderMarkBeforeAComment",
                 "\xef\xbb\xbf"
                 "c x\np cnf 1 1\n-1 0\n",
                 1,
                 {{-1}}},
        Accepted{
            "LongCommentLine", "c " + std::string(1 << 20, 'x') + "\np cnf 1 1\n1 0\n", 1, {{1}}},
        Accepted{
            "EveryDigitCountAtFullSpeed",
            "p cnf 2147483647 2\n1 -22 333 -4444 55555 -666666 7777777 -88888888 999999999 "
            "-2147483647 00000000000000012 0\n-9 0" +
                std::string(32, ' ') + "\n",
            2147483647,
            {{1, -22, 333, -4444, 55555, -666666, 7777777, -88888888, 999999999, -2147483647, 12},
             {-9}}},
        Accepted{"LeadingZeros", "p cnf 3 1\n0003 -02 0\n", 3, {{3, -2}}},
        Accepted{
            "LargestVariable", "p cnf 2147483647 1\n-2147483647 0\n", 2147483647, {{-2147483647}}}),
    [](const auto& info) { return info.param.name; });

struct Refused {
    const char* name;
    std::string text;
    std::string message;
};

void PrintTo(const Refused& param, std::ostream* out) {
    *out << param.name;
}

class DimacsRefusedTest : public ::testing::TestWithParam<Refused> {};

TEST_P(DimacsRefusedTest, NamesTheFaultAndItsLine) {
    try {
        read(GetParam().text);
        FAIL() << "accepted";
    } catch (const InputError& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr(GetParam().message));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DimacsRefusedTest,
    ::testing::Values(
        Refused{"EmptyFile", "", "test.cnf: no 'p cnf VARIABLES CLAUSES' header"},
        Refused{"ClauseBeforeHeader", "c x\n1 2 0\np cnf 2 1\n", "test.cnf:2: a clause before"},
        Refused{"NotCnf", "p sat 3 1\n", "test.cnf:1: expected the header 'p cnf"},
        Refused{"HeaderMissingCount", "p cnf 3\n", "test.cnf:1: expected the header"},
        Refused{"HeaderExtraField", "p cnf 3 1 9\n", "test.cnf:1: expected the header"},
        Refused{"NegativeHeaderCount", "p cnf -3 1\n", "test.cnf:1: expected the header"},
        Refused{"SecondHeader", "p cnf 3 1\np cnf 3 1\n1 0\n",
                "test.cnf:2: a second 'p' header (the first is on line 1)"},
        Refused{"TooManyVariablesForLiterals", "p cnf 2147483648 0\n",
                "test.cnf:1: the header declares 2147483648 variables, more than"},
        Refused{"VariableBeyondHeader", "p cnf 3 2\n1 2 0\n\n-4 1 0\n",
                "test.cnf:4: literal -4 names variable 4, but the header declares 3 variables"},
        Refused{"HugeLiteral", "p cnf 3 1\n-9223372036854775808 0\n",
                "test.cnf:2: literal -9223372036854775808 names variable 9223372036854775808"},
        Refused{"LiteralOutOf64Bits", "p cnf 3 1\n99999999999999999999 0\n",
                "test.cnf:2: expected a literal (a nonzero integer) or 0, found "
                "'99999999999999999999'"},
        Refused{"NotANumber", "p cnf 3 1\n1 x 0\n",
                "test.cnf:2: expected a literal (a nonzero integer) or 0, found 'x'"},
        Refused{"NulByte", std::string("p cnf 3 1\n1 \0 0\n", 16),
                "test.cnf: a NUL byte at offset 12 of the text"},
        Refused{"ControlBytesShownEscaped", "p cnf 3 1\n1 \x1b[2J\x7f 0\n",
                "found '\\x1b[2J\\x7f'"},
        Refused{"BytesBeyondAsciiShownEscaped",
                "p cnf 3 1\n\xef\xbb\xbf"
                "1 0\n",
                "found '\\xef\\xbb\\xbf1'"},
        Refused{"PartOfAByteOrderMark", "\xef\xbbp cnf 1 0\n",
                "test.cnf:1: the text starts with part of a UTF-8 byte-order mark, '\\xef\\xbb'"},
        Refused{"TokenCutShort", "p cnf 3 1\n" + std::string(1000, '1') + " 0\n",
                "found '11111111111111111111111111111111...'"},
        Refused{"HeaderLineCutShort", "p cnf 3 1" + std::string(1000, ' ') + "x\n",
                "test.cnf:1: expected the header 'p cnf VARIABLES CLAUSES' with two "
                "non-negative integers, found 'p cnf 3 1 "},
        Refused{"PlusSign", "p cnf 3 1\n+1 0\n", "test.cnf:2: expected a literal"},
        Refused{"MoreClausesThanDeclared", "p cnf 3 1\n1 0\n2 0\n",
                "test.cnf:3: more clauses than the 1 the header declares"},
        Refused{"FewerClausesThanDeclared", "p cnf 3 3\n1 0\n2 0\n",
                "test.cnf: the header declares 3 clauses, but the file holds 2"},
        Refused{"LastClauseOpen", "p cnf 3 2\n1 0\n2\n3\n",
                "test.cnf:3: this clause is not terminated by 0"}),
    [](const auto& info) { return info.param.name; });

} // namespace
