// The DIMACS reader: what it accepts, and that every departure from the header is refused with
// the line that shows it.
#include "host/vek-host/io/dimacs_reader.h"
#include "host/vek-host/sys/errors.h"
#include "host/vek-host/sys/memory_limit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

using vek::host::FlatChallenge;
using vek::host::InputError;

using Clauses = std::vector<std::vector<std::int32_t>>;

// Wraps the text in an in-memory source and reads it in one call. The name "test.cnf" is what the
// refusal messages below start with, so a change here breaks every expected message.
FlatChallenge read(const std::string& text) {
    vek::host::TextOfString input(text, "test.cnf");
    return vek::host::read_dimacs(input, "test.cnf");
}

// Copies the literals out of the flat storage clause by clause, so the result compares with a
// nested list by content and order, and stays valid after a temporary challenge such as the one
// from read() is gone.
Clauses clauses_of(const FlatChallenge& challenge) {
    Clauses clauses;
    for (std::size_t i = 0; i < challenge.num_clauses(); ++i) {
        auto clause = challenge.clause(i);
        clauses.emplace_back(clause.begin(), clause.end());
    }
    return clauses;
}

// `count` lines of the clause "1 -2 3 0": long runs of the form the reader takes at full speed.
std::string clause_lines(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i) {
        lines += "1 -2 3 0\n";
    }
    return lines;
}

// The clauses of `before` lines of clause_lines, then `between`, then `after` lines.
Clauses clauses_around(int before, const Clauses& between, int after) {
    // The parentheses choose the constructor that takes a count and a value: `before` copies of
    // the clause {1, -2, 3}. Either count may be 0, which adds nothing on that side.
    Clauses clauses(static_cast<std::size_t>(before), {1, -2, 3});
    clauses.insert(clauses.end(), between.begin(), between.end());
    clauses.insert(clauses.end(), static_cast<std::size_t>(after), {1, -2, 3});
    return clauses;
}

// One text the reader must take, with what it must yield. `name` becomes the end of the test's
// name, so it has to be unique within the suite and made of letters, digits or underscores.
// `num_variables` is the header's count, not the largest variable used: "p cnf 7 0" gives 7 with
// no clause at all.
struct Accepted {
    const char* name;
    std::string text;
    std::uint64_t num_variables;
    Clauses clauses;
};

// GoogleTest finds this overload by the argument's type. Without it a parameter would be printed
// as the raw bytes of the struct.
void PrintTo(const Accepted& param, std::ostream* out) {
    *out << param.name;
}

class DimacsAcceptedTest : public ::testing::TestWithParam<Accepted> {};

TEST_P(DimacsAcceptedTest, ReadsTheFormula) {
    FlatChallenge challenge = read(GetParam().text);
    EXPECT_EQ(challenge.num_variables, GetParam().num_variables);
    EXPECT_EQ(clauses_of(challenge), GetParam().clauses);
    // A DIMACS text carries no seed, so the challenge must come back with a value-initialized one.
    EXPECT_EQ(challenge.seed, vek::challenges::satisfiability::Seed{});
}

// The clause count in each header must match the text: 201 is 100 + 100 lines and "-3 0", and 103
// is 50 + 50 lines and three odd ones, where "-0" closes an empty clause just as "0" does. In the
// percent case the "0" after "%" would be a second clause if it were read, one more than declared.
// The byte-order mark before "c x" is a literal of its own because "c" is a hexadecimal digit and
// would otherwise extend the escape "\xbf"; before "p" no split is needed.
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
            "LargestVariable", "p cnf 2147483647 1\n-2147483647 0\n", 2147483647, {{-2147483647}}},
        Accepted{"CommentAndBlankLineAmidLongRuns",
                 "p cnf 3 201\n" + clause_lines(100) + "c 1 2 0\n\n" + clause_lines(100) + "-3 0\n",
                 3, clauses_around(200, {{-3}}, 0)},
        Accepted{"OtherBlanksAmidLongRuns",
                 "p cnf 9 103\n" + clause_lines(50) + "1  2\t3 0\r\n-0\n-9 0 \n" + clause_lines(50),
                 9, clauses_around(50, {{1, 2, 3}, {}, {-9}}, 50)},
        Accepted{"EightDigitsAmidLongRuns",
                 "p cnf 99999999 101\n" + clause_lines(100) + "-12345678 99999999 0\n", 99999999,
                 clauses_around(100, {{-12345678, 99999999}}, 0)}),
    [](const auto& info) { return info.param.name; });

// One text the reader must refuse. `message` needs to be only a part of the error's text, so a
// case can leave out the file and line or the end of a long message.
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
        // Reached only if the reader took the text. FAIL() records the failure and returns, so the
        // handler below is not entered; an exception of another type leaves the test and is
        // reported as a failure too.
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
                "test.cnf:3: this clause is not terminated by 0"},
        Refused{"VariableBeyondHeaderAfterLongRuns",
                "p cnf 3 101\n" + clause_lines(100) + "1 -4 0\n" + clause_lines(100),
                "test.cnf:102: literal -4 names variable 4, but the header declares 3 variables"},
        Refused{"MoreClausesThanDeclaredInALongRun", "p cnf 3 100\n" + clause_lines(200),
                "test.cnf:102: more clauses than the 100 the header declares"},
        Refused{"ControlByteAfterALiteralInALongRun",
                "p cnf 3 200\n" + clause_lines(100) + "2\x01 0\n" + clause_lines(100),
                "test.cnf:102: expected a literal (a nonzero integer) or 0, found '2\\x01'"},
        Refused{"NineDigitsInALongRun",
                "p cnf 3 200\n" + clause_lines(100) + "1 000000002 123456789 0\n" +
                    clause_lines(100),
                "test.cnf:102: literal 123456789 names variable 123456789"},
        Refused{"HeaderAfterLongRuns", "p cnf 3 200\n" + clause_lines(100) + "p cnf 3 1\n",
                "test.cnf:102: a second 'p' header (the first is on line 1)"},
        Refused{"ClauseOpenAfterLongRuns", "p cnf 3 101\n" + clause_lines(100) + "1 2\n",
                "test.cnf:102: this clause is not terminated by 0"}),
    [](const auto& info) { return info.param.name; });

// A source that hands the text over in pieces of one size, so that every token, line and block
// of the reader's fast path is cut by a chunk's end somewhere.
class TextInPieces final : public vek::host::TextSource {
public:
    // Keeps a view, not a copy, so the text must outlive the source. `piece` must be at least 1:
    // with 0 the first chunk would be empty, as if the text had ended.
    TextInPieces(std::string_view text, std::size_t piece) : rest_(text), piece_(piece) {}
    std::string_view next() override {
        // The last chunk may be shorter than the others, and once nothing is left the chunk is
        // empty, which marks the end of the text.
        std::string_view chunk = rest_.substr(0, std::min(piece_, rest_.size()));
        // Moves only the start of the view. The chunk handed out still points into the caller's
        // text and stays valid.
        rest_.remove_prefix(chunk.size());
        return chunk;
    }

private:
    std::string_view rest_;
    std::size_t piece_;
};

TEST(DimacsChunksTest, EveryCutOfTheTextReadsTheSameFormula) {
    std::string text = "p cnf 9999999 60\n";
    // The numbers stay within the 9999999 declared variables: the first literal runs from 1 to 59
    // * 166666 + 1 = 9833295, the second from -9999999 up to -9999586. Lengths of one, six and
    // seven digits and a comment after every seventh clause vary where a cut falls.
    for (int i = 0; i < 60; ++i) {
        text += std::to_string(i * 166666 + 1) + " -" + std::to_string(9999999 - i * 7) + " " +
                std::to_string(i % 9 + 1) + (i % 7 == 0 ? " 0\nc note\n" : " 0\n");
    }
    Clauses whole = clauses_of(read(text));
    // The text read in one go is the reference for every cut, so it must first be shown to hold
    // all its clauses; otherwise two equally short results would pass as equal.
    ASSERT_EQ(whole.size(), 60u);
    for (std::size_t piece = 1; piece <= 200; ++piece) {
        // Reading uses a source up, so each piece size gets a new one.
        TextInPieces input(text, piece);
        EXPECT_EQ(clauses_of(vek::host::read_dimacs(input, "test.cnf")), whole) << piece;
    }
}

TEST(DimacsChunksTest, EveryCutNamesTheSameFaultyLine) {
    std::string text = "p cnf 3 200\n" + clause_lines(30) + "1 -4 0\n";
    for (std::size_t piece = 1; piece <= 200; ++piece) {
        TextInPieces input(text, piece);
        EXPECT_THAT([&] { vek::host::read_dimacs(input, "test.cnf"); },
                    ::testing::ThrowsMessage<InputError>(::testing::HasSubstr(
                        "test.cnf:32: literal -4 names variable 4, but the header declares 3")))
            << piece;
    }
}

// A text of `lines` copies of `clause_line`, read under `limit` bytes. `clause_line` must be
// exactly one clause with its newline, because `lines` is also the clause count the header
// declares.
struct GrowthCase {
    const char* name;
    std::string clause_line;
    int lines;
    std::uint64_t limit;
    std::string message;
};

void PrintTo(const GrowthCase& param, std::ostream* out) {
    *out << param.name;
}

class DimacsGrowthTest : public ::testing::TestWithParam<GrowthCase> {
protected:
    // The limit stays set after a test body ends, so it is lifted here, which also happens when an
    // assertion failed. Otherwise later tests in the same process would run under a few tens of
    // kilobytes.
    void TearDown() override {
        vek::host::set_memory_limit(std::numeric_limits<std::uint64_t>::max());
    }
};

// The challenge is counted against the memory limit each time its literals or its clauses pass
// the next mark (4096 past the first literal, here): the message names the bytes at that point.
TEST_P(DimacsGrowthTest, RefusesTheChallengeWhereItPassesAMark) {
    std::string text = "p cnf 3 " + std::to_string(GetParam().lines) + "\n";
    for (int i = 0; i < GetParam().lines; ++i) {
        text += GetParam().clause_line;
    }
    vek::host::set_memory_limit(GetParam().limit);
    // The whole message is compared, not a part, since the exact byte count shows at which literal
    // or clause the check was made.
    EXPECT_THAT([&] { read(text); },
                ::testing::ThrowsMessage<InputError>(::testing::StrEq(GetParam().message)));
}

// Each limit is one byte below the need. First case: 1365 clauses hold 4095 literals, so the
// 4097th is the second of an open clause, and (4097 * 4 + 1365 * 8) * 2 = 54616. Second case:
// (4096 * 4 + 4096 * 8) * 2 = 98304; with one literal per clause, the 4096th clause ends before a
// 4097th literal is read, so the clauses reach their mark first. Both texts run well past these
// points.
INSTANTIATE_TEST_SUITE_P(
    Marks, DimacsGrowthTest,
    ::testing::Values(
        // The 4097th literal: 4097 literals of 4 bytes and 1365 clause ends of 8, doubled.
        GrowthCase{"LiteralsPassTheirMark", "1 -2 3 0\n", 2000, 54615,
                   "test.cnf: the challenge needs 54616 bytes, beyond the memory limit of 54615 "
                   "bytes (--memory-limit)"},
        // The 4096th clause: 4096 literals and 4096 clause ends, doubled.
        GrowthCase{"ClausesPassTheirMark", "-1 0\n", 5000, 98303,
                   "test.cnf: the challenge needs 98304 bytes, beyond the memory limit of 98303 "
                   "bytes (--memory-limit)"}),
    [](const auto& info) { return info.param.name; });

} // namespace
