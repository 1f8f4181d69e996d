// Simplification on the plain build: what survives, what is forced, and which literals are
// tested against the variable count.
#include "core/failure_payload.h"
#include "src/satisfiability/talvex/simplify.h"
#include "tests/solver/solver_fixtures.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using vek::algorithms::satisfiability::talvex::measure_clauses;
using vek::algorithms::satisfiability::talvex::simplify;
using vek::testing::clause_list;
using vek::testing::Clauses;
using vek::testing::clauses_of;
using vek::testing::vector_of;
using Bytes = std::vector<std::uint8_t>;

struct SimplifyCase {
    const char* name;
    Clauses input;
    std::uint64_t num_variables;
    bool unsatisfiable;
    Clauses formula;
    Bytes forced_true;
    Bytes forced_false;
    friend void PrintTo(const SimplifyCase& c, std::ostream* out) { *out << c.name; }
};

class SimplifyTest : public ::testing::TestWithParam<SimplifyCase> {};

template <class Index>
void expect_simplified(const SimplifyCase& c) {
    auto clauses = clause_list(c.input);
    auto result = simplify<Index>(clauses, c.num_variables, measure_clauses(clauses).literals);
    ASSERT_EQ(result.unsatisfiable, c.unsatisfiable);
    EXPECT_EQ(clauses_of(clauses), c.input) << "the input is never modified";
    if (c.unsatisfiable) {
        return;
    }
    EXPECT_EQ(clauses_of(result.formula), c.formula);
    EXPECT_EQ(vector_of(result.forced.forced_true), c.forced_true);
    EXPECT_EQ(vector_of(result.forced.forced_false), c.forced_false);
}

TEST_P(SimplifyTest, KeepsOrderAndForcesUnits) {
    expect_simplified<std::uint32_t>(GetParam());
    expect_simplified<std::uint64_t>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Formulas, SimplifyTest,
    ::testing::Values(
        // The last clause holds the out-of-range literal 4 behind a complementary pair.
        SimplifyCase{"three_passes_with_untested_literal_behind_tautology",
                     {{1, 2}, {-1}, {-2, 3, 3}, {2, -2, 4}},
                     3,
                     false,
                     {},
                     {0, 1, 1},
                     {1, 0, 0}},
        SimplifyCase{"opposite_units", {{1}, {-1}}, 1, true, {}, {}, {}},
        SimplifyCase{"repeat_becomes_unit", {{1, 1}}, 1, false, {}, {1}, {0}},
        SimplifyCase{"no_clauses", {}, 2, false, {}, {0, 0}, {0, 0}},
        SimplifyCase{
            "empty_clause_stops_before_later_literals", {{1, 2}, {}, {5}}, 2, true, {}, {}, {}},
        SimplifyCase{"all_literals_falsified", {{-1}, {1, 2}, {-2, 1}}, 2, true, {}, {}, {}},
        // A repeated literal stands where it occurred last; the clause stays in place.
        SimplifyCase{"repeats_keep_last_position",
                     {{2, 1, 2, 3}, {-3, 1}, {-1, -3, -1}},
                     3,
                     false,
                     {{1, 2, 3}, {-3, 1}, {-3, -1}},
                     {0, 0, 0},
                     {0, 0, 0}},
        // A literal behind one that a forced value satisfies is never tested.
        SimplifyCase{"satisfied_clause_hides_out_of_range_literal",
                     {{1}, {1, 7}, {-2, 1, 2}},
                     2,
                     false,
                     {},
                     {1, 0},
                     {0, 0}},
        // Longer than 16 literals: each literal is examined in a call of its own.
        SimplifyCase{"long_clause_drops_repeats_and_keeps_last_positions",
                     {{1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {-9, 10}},
                     10,
                     false,
                     {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {-9, 10}},
                     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        SimplifyCase{"long_tautology_hides_out_of_range_literal",
                     {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, -1, 99}, {2, 3}},
                     16,
                     false,
                     {{2, 3}},
                     Bytes(16, 0),
                     Bytes(16, 0)},
        // Each pass finds one unit that shortens an earlier clause, which the next pass rewrites
        // in place, moving the clauses behind it forward.
        SimplifyCase{"units_cascade_over_passes_in_place",
                     {{-3, 4}, {-2, 3}, {-1, 2}, {1}, {5, 6}},
                     6,
                     false,
                     {{5, 6}},
                     {1, 1, 1, 1, 0, 0},
                     {0, 0, 0, 0, 0, 0}},
        SimplifyCase{"unit_affects_later_clauses_of_the_same_pass",
                     {{-1, 2, 3}, {1}, {-1, 2, -3}, {3, 4}},
                     4,
                     false,
                     {{2, 3}, {2, -3}, {3, 4}},
                     {1, 0, 0, 0},
                     {0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

std::string failure_of(const Clauses& input, std::uint64_t num_variables) {
    auto clauses = clause_list(input);
    try {
        simplify<std::uint32_t>(clauses, num_variables, measure_clauses(clauses).literals);
    } catch (const vek::core::Failure& failure) {
        return std::string(failure.message.view());
    }
    return "no failure";
}

TEST(SimplifyErrorTest, AnExaminedLiteralOutsideTheVariablesNamesItsIndexUnsigned) {
    const std::string prefix = "index out of bounds: the len is 3 but the index is ";
    EXPECT_EQ(failure_of({{0, 1}}, 3), prefix + "18446744073709551615");
    EXPECT_EQ(failure_of({{1, 2}, {-2, 4}}, 3), prefix + "3");
    EXPECT_EQ(failure_of({{1, -2147483647 - 1}}, 3), prefix + "2147483647");
    EXPECT_EQ(failure_of({{2147483647}}, 3), prefix + "2147483646");
    // A falsified literal is examined, so the literal behind it is tested too.
    EXPECT_EQ(failure_of({{-1}, {1, 9, 2}}, 3), prefix + "8");
    EXPECT_EQ(failure_of({{1}}, 0), "index out of bounds: the len is 0 but the index is 0");
    // Behind 18 dropped repeats of a long clause, and behind a literal a unit of the same pass
    // falsified.
    EXPECT_EQ(failure_of({{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 7}}, 3),
              prefix + "6");
    EXPECT_EQ(failure_of({{-1}, {1, 2, 3}, {-2}, {2, 3, -5}}, 3), prefix + "4");
}

} // namespace
