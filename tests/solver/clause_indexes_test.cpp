// Building the clause indexes and the two operations on the unsatisfied set, in every layout of
// clause index and clause word.
#include "src/satisfiability/talvex/bucket_filling.h"
#include "src/satisfiability/talvex/clause_indexes.h"
#include "tests/solver/solver_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <tuple>
#include <type_traits>

namespace {

using vek::algorithms::satisfiability::talvex::build_indexes;
using vek::algorithms::satisfiability::talvex::ClauseIndexes;
using vek::testing::flat_formula;
using vek::testing::list_of;
using vek::testing::vector_of;

// Runs the same checks over three layouts of clause index and clause word. Most tests turn signed,
// 1-based literals into a flat formula, pass it with one value byte per variable to build_indexes,
// and compare the runs, the clause words and the unsatisfied list with figures worked out by hand
// or by a plain walk. build_indexes also rewrites the formula's literals in place, so a formula
// serves one build. A clause word holds a count of true literals and a payload: the position in
// unsat_list while the count is 0, otherwise the sum of the true literals' variable indices.
template <class Layout>
class ClauseIndexesTest : public ::testing::Test {
protected:
    using Index = typename Layout::Index;
    using Indexes = ClauseIndexes<Layout>;
    using Lists = std::vector<std::vector<Index>>;

    // Copies each run into a vector of its own, so a whole index compares in one expectation. A
    // variable without occurrences still gets an empty vector, which keeps a list's place equal to
    // its variable index.
    static Lists negative_lists(const Indexes& indexes, std::uint32_t num_variables) {
        Lists out;
        for (std::uint32_t variable = 0; variable < num_variables; ++variable) {
            auto run = indexes.negative(variable);
            out.emplace_back(run.begin(), run.end());
        }
        return out;
    }
    // Variables count from 0 here, so the occurrences of literal 1 are in the list at place 0.
    static Lists positive_lists(const Indexes& indexes, std::uint32_t num_variables) {
        Lists out;
        for (std::uint32_t variable = 0; variable < num_variables; ++variable) {
            auto run = indexes.positive(variable);
            out.emplace_back(run.begin(), run.end());
        }
        return out;
    }
    // An unsatisfied set over `num_clauses` clauses holding `clauses` in this order.
    static Indexes unsat_set(std::uint64_t num_clauses, const std::vector<Index>& clauses) {
        // No formula stands behind this set: only the two members that mark_unsat and mark_sat are
        // tested on are filled, and the variable runs stay as default construction leaves them.
        Indexes indexes;
        // Room for one entry only, so that marking a second clause already has to grow the list.
        indexes.unsat_list = vek::core::List<Index>::with_capacity(1);
        // A word is needed for each clause number that may be marked, not just for the marked
        // ones, because a clause's number is its place in this array. Zeroed words mean no true
        // literals.
        indexes.clause_truth = vek::algorithms::satisfiability::talvex::SearchArray<
            vek::algorithms::satisfiability::talvex::ClauseTruth<Layout>>::zeroed(num_clauses);
        // Appending one by one gives the first clause position 0, the next position 1 and so on;
        // the tests rely on this order.
        for (Index clause : clauses) {
            indexes.mark_unsat(clause);
        }
        return indexes;
    }
    // Checks the link from list to clause word: the clause at position p must carry p as its
    // payload. After a removal this catches an entry that was moved without its word being told.
    static void expect_positions_match(Indexes& indexes) {
        for (std::uint64_t p = 0; p < indexes.unsat_list.size(); ++p) {
            EXPECT_EQ(indexes.clause_truth[indexes.unsat_list[p]].payload(), p);
        }
    }
};

using ClauseLayouts = ::testing::Types<vek::algorithms::satisfiability::talvex::NarrowLayout,
                                       vek::algorithms::satisfiability::talvex::WideLayout,
                                       vek::algorithms::satisfiability::talvex::WideLayout64>;
// Each TYPED_TEST below is instantiated once per layout, with the layout as TypeParam;
// expectations must therefore hold for both widths of clause index and of clause word.
TYPED_TEST_SUITE(ClauseIndexesTest, ClauseLayouts);

// With variable 0 true and the others false, clause 0 has both literals true, clause 1 has none
// and clause 2 has only -3. That gives one clause for each kind of word: several true literals,
// none, and exactly one.
TYPED_TEST(ClauseIndexesTest, BuildsOccurrencesCountsAndTheUnsatisfiedSet) {
    auto formula = flat_formula<typename TestFixture::Index>({{1, -2}, {2, 3}, {-1, -3}});
    auto values = list_of<std::uint8_t>({1, 0, 0});
    auto indexes = build_indexes<TypeParam>(formula, values, 3);
    using Lists = typename TestFixture::Lists;
    EXPECT_EQ(TestFixture::positive_lists(indexes, 3), (Lists{{0}, {1}, {1}}));
    EXPECT_EQ(TestFixture::negative_lists(indexes, 3), (Lists{{2}, {0}, {2}}));
    EXPECT_EQ(vek::testing::true_counts_of(indexes), (std::vector<std::uint64_t>{2, 0, 1}));
    // Both literals of clause 0 are true, so its payload is the sum of variable indices 0 and 1.
    // Clause 2 has a single true literal, and there the sum is simply that variable's index, 2.
    EXPECT_EQ(indexes.clause_truth[0].payload(), 0u + 1u);
    EXPECT_EQ(indexes.clause_truth[2].payload(), 2u);
    // A variable's break count is the number of clauses that flipping it would leave without a
    // true literal. Clause 0 adds to nobody's count, since one of its two true literals would
    // remain.
    EXPECT_EQ(vek::testing::break_counts_of(indexes), (std::vector<std::uint64_t>{0, 0, 1}))
        << "only clause 2 has a single true literal, of variable 3";
    EXPECT_EQ(vector_of(indexes.unsat_list), (std::vector<typename TestFixture::Index>{1}));
    EXPECT_EQ(indexes.clause_truth[1].payload(), 0u) << "its position in unsat_list";
    EXPECT_EQ(indexes.unsat_list.capacity(), 1u) << "room for the clauses unsatisfied now";
    EXPECT_EQ(indexes.longest_clause, 2u);
    // Runs lie back to back, the negative one of a variable before its positive one, and a run
    // ends where the next begins. The last variable's positive run thus needs the extra entry,
    // whose begin is 6, the number of literals.
    EXPECT_EQ(indexes.variables.size(), 4u) << "one entry per variable and one that ends the runs";
    EXPECT_EQ(indexes.variables[3].negative_begin, 6u);
    // Each variable occurs once in either sign here, so it takes two places: variable 1 has its
    // negative run at 2 and its positive run at 3.
    for (std::uint32_t variable = 0; variable < 3; ++variable) {
        const auto& entry = indexes.variables[variable];
        EXPECT_EQ(entry.negative_begin, 2 * variable) << "variable " << variable;
        EXPECT_EQ(entry.positive_begin, 2 * variable + 1) << "variable " << variable;
    }
    // The signs are gone from the formula after the build: {1, -2} has become {0, 1}. Which sign a
    // variable had in a clause can then be told only from the run that lists the clause.
    EXPECT_EQ(vek::testing::clauses_of(formula), (vek::testing::Clauses{{0, 1}, {1, 2}, {0, 2}}))
        << "each literal replaced by its variable index";
}

// Clauses 1 and 3 contain -4, which is true while variable index 3 is 0, so 0, 2 and 4 remain
// unsatisfied. Index 2 has two empty runs between filled ones, which shows that the begins carry
// over a variable that does not occur.
TYPED_TEST(ClauseIndexesTest, ListsOccurrencesAndUnsatAscending) {
    // Variable 3 never occurs; variable 1 occurs positively five times. Every clause is
    // unsatisfied under all-false values but clause 3.
    auto formula =
        flat_formula<typename TestFixture::Index>({{1, 2}, {1, 2, -4}, {1, 4}, {1, -4}, {1, 2}});
    auto values = list_of<std::uint8_t>({0, 0, 0, 0});
    auto indexes = build_indexes<TypeParam>(formula, values, 4);
    using Lists = typename TestFixture::Lists;
    EXPECT_EQ(TestFixture::positive_lists(indexes, 4),
              (Lists{{0, 1, 2, 3, 4}, {0, 1, 4}, {}, {2}}));
    EXPECT_EQ(TestFixture::negative_lists(indexes, 4), (Lists{{}, {}, {}, {1, 3}}));
    EXPECT_EQ(vector_of(indexes.unsat_list), (std::vector<typename TestFixture::Index>{0, 2, 4}));
    EXPECT_EQ(indexes.longest_clause, 3u);
    TestFixture::expect_positions_match(indexes);
}

// From kBucketsFromVariables variables on, the occurrences are filled by buckets of
// consecutive variables; below, straight into their runs. Either way every run, count and
// clause comes out the same. The variables that occur lie in different buckets, some of them
// neighbours; clause lengths 1 to 5 put chunk ends inside and between clauses.
TYPED_TEST(ClauseIndexesTest, FillingByBucketsBuildsWhatFillingDirectlyDoes) {
    namespace talvex = vek::algorithms::satisfiability::talvex;
    // These are 0-based indices; 1 is added below to make literals of them. The largest, 262142,
    // must be smaller than both variable counts passed to build, or the values and runs would be
    // accessed out of range.
    const std::vector<std::int32_t> occurring = {0,      1,      8191,   8192,   9000,  20000,
                                                 100000, 131071, 131072, 200000, 262142};
    vek::testing::Clauses clauses;
    for (std::int32_t clause = 0; clause < 300; ++clause) {
        std::vector<std::int32_t> literals;
        for (std::int32_t at = 0; at <= clause % 5; ++at) {
            // Within a clause the steps of 3 give offsets 0, 3, 6, 9 and 12, which differ modulo
            // 11, so no clause names a variable twice. Clause 1, for example, takes places 7 and
            // 10 and becomes {131072, 263143 - 1000}.
            std::int32_t variable =
                occurring[static_cast<std::size_t>(clause * 7 + at * 3) % occurring.size()] + 1;
            // One literal in three along a clause is negative, so the clauses fill runs of both
            // signs.
            literals.push_back((clause + at) % 3 == 0 ? -variable : variable);
        }
        clauses.push_back(literals);
    }
    // Builds from the same clauses and values for a given number of variables and returns what is
    // compared. The formula is flattened anew in each call, because build_indexes overwrites its
    // literals.
    auto build = [&](std::uint64_t num_variables) {
        auto values = vek::core::List<std::uint8_t>::zeroed(num_variables);
        // Every other entry of the list is set true, from index 0 to 262142, so that clauses end
        // up with differing numbers of true literals.
        for (std::size_t at = 0; at < occurring.size(); at += 2) {
            values[static_cast<std::uint64_t>(occurring[at])] = 1;
        }
        auto formula = flat_formula<typename TestFixture::Index>(clauses);
        auto indexes = build_indexes<TypeParam>(formula, values, num_variables);
        typename TestFixture::Lists runs;
        std::vector<std::uint64_t> breaks;
        // Only variables that occur are read. The two builds differ in their number of variables,
        // so whole arrays of runs could not be compared entry by entry.
        for (std::int32_t variable : occurring) {
            auto negative = indexes.negative(static_cast<std::uint32_t>(variable));
            auto positive = indexes.positive(static_cast<std::uint32_t>(variable));
            runs.emplace_back(negative.begin(), negative.end());
            runs.emplace_back(positive.begin(), positive.end());
            breaks.push_back(indexes.variables[static_cast<std::uint64_t>(variable)].break_count);
        }
        return std::tuple{runs,
                          breaks,
                          vek::testing::true_counts_of(indexes),
                          vector_of(indexes.unsat_list),
                          indexes.longest_clause,
                          vek::testing::clauses_of(formula)};
    };
    // These two guard the comparison: if both sizes took the same route, the equality below would
    // hold without saying anything about the other one.
    ASSERT_TRUE(talvex::fills_by_buckets(talvex::kBucketsFromVariables));
    ASSERT_FALSE(talvex::fills_by_buckets(talvex::kBucketsFromVariables - 1));
    EXPECT_EQ(build(talvex::kBucketsFromVariables), build(talvex::kBucketsFromVariables - 1));
}

// Filling takes the literals apart a few hundred at a time: a clause longer than that, and
// clauses that straddle where one such piece ends, come out as short clauses do. Every run, true
// count and sum of true variables is checked against a plain walk over the clauses.
TYPED_TEST(ClauseIndexesTest, ClausesLongerThanAPieceOfLiteralsAreFilledWhole) {
    // Variable indices stay below 700 and the longest clause has 600 literals, so a clause can be
    // filled with distinct variables.
    constexpr std::uint32_t kVariables = 700;
    vek::testing::Clauses clauses;
    for (std::int32_t length : {3, 600, 3, 2, 300, 3, 5, 257, 3}) {
        std::vector<std::int32_t> literals;
        for (std::int32_t at = 0; at < length; ++at) {
            // 37 and 700 have no common factor, so positions 0 to 699 give different variables and
            // a clause keeps its full length. For length 3 the variables are 4, 41 and 78, and the
            // clause becomes {4, -41, 78}.
            std::int32_t variable = (at * 37 + length) % static_cast<std::int32_t>(kVariables) + 1;
            // Looks for the variable in either sign, since a repeated or complementary literal
            // would make a clause shorter or always true.
            if (std::find(literals.begin(), literals.end(), variable) != literals.end() ||
                std::find(literals.begin(), literals.end(), -variable) != literals.end()) {
                continue;
            }
            literals.push_back(at % 2 == 0 ? variable : -variable);
        }
        clauses.push_back(literals);
    }
    // A clause of 600 literals may have more true ones than a narrow count can hold, so a layout
    // that does not fit leaves the test here, before anything is built.
    if (!TypeParam::fits(kVariables, clauses.size(), 600)) {
        GTEST_SKIP() << "the layout counts the true literals of shorter clauses only";
    }
    auto values = vek::core::List<std::uint8_t>::zeroed(kVariables);
    for (std::uint32_t variable = 0; variable < kVariables; variable += 3) {
        values[variable] = 1;
    }
    // The expected runs come from visiting clauses in ascending order and appending, which is also
    // the order that the built runs must have.
    typename TestFixture::Lists negative(kVariables);
    typename TestFixture::Lists positive(kVariables);
    std::vector<std::uint64_t> true_counts;
    vek::testing::Clauses variables_of;
    for (std::size_t clause = 0; clause < clauses.size(); ++clause) {
        std::uint64_t count = 0;
        std::uint64_t sum = 0;
        // Each entry collects the clause's variable indices and, if a literal is true, minus their
        // sum at the end. For clause {4, -41, 78} variables 3 and 40 are true: the first by its
        // value, the second by its negation being met, and the entry reads 3, 40, 77, -43.
        variables_of.emplace_back();
        for (std::int32_t literal : clauses[clause]) {
            auto variable = static_cast<std::uint32_t>(std::abs(literal) - 1);
            (literal > 0 ? positive : negative)[variable].push_back(
                static_cast<typename TestFixture::Index>(clause));
            if ((literal > 0) == (values[variable] != 0)) {
                ++count;
                sum += variable;
            }
            variables_of.back().push_back(static_cast<std::int32_t>(variable));
        }
        true_counts.push_back(count);
        // A clause without a true literal gets no sum, because its payload is a list position
        // instead. The loop over the built clauses below leaves it out under the same condition.
        if (count != 0) {
            variables_of.back().push_back(-static_cast<std::int32_t>(sum));
        }
    }
    auto formula = flat_formula<typename TestFixture::Index>(clauses);
    auto indexes = build_indexes<TypeParam>(formula, values, kVariables);
    EXPECT_EQ(TestFixture::negative_lists(indexes, kVariables), negative);
    EXPECT_EQ(TestFixture::positive_lists(indexes, kVariables), positive);
    EXPECT_EQ(vek::testing::true_counts_of(indexes), true_counts);
    vek::testing::Clauses filled = vek::testing::clauses_of(formula);
    for (std::size_t clause = 0; clause < filled.size(); ++clause) {
        if (true_counts[clause] != 0) {
            filled[clause].push_back(
                -static_cast<std::int32_t>(indexes.clause_truth[clause].payload()));
        }
    }
    EXPECT_EQ(filled, variables_of) << "variable indices, then minus the sum of the true ones";
    // Clause 1 is the one of 600 literals, so the maximum must come from a clause that spans
    // several pieces.
    EXPECT_EQ(indexes.longest_clause, clauses[1].size());
}

// Clauses of two or three literals move into threes where the literals' storage has room for
// three per clause, and otherwise stay where they are; either way each clause keeps its variables
// in their order. The long case crosses the chunks of the move, which goes from the last clause
// back.
TYPED_TEST(ClauseIndexesTest, ClausesOfTwoOrThreeLiteralsAreLaidOutInThreesWhereThereIsRoom) {
    using vek::algorithms::satisfiability::talvex::SearchArray;
    // One clause in three has two literals, the others three: 1600 literals in 600 clauses. The
    // first variable runs through 1 to 9 and the second never equals it; clause 0 is {1, -3, 11}
    // and clause 1 is {-2, 4}.
    vek::testing::Clauses mixed;
    for (std::int32_t clause = 0; clause < 600; ++clause) {
        const std::int32_t first = clause % 9 + 1;
        mixed.push_back(clause % 3 == 1 ? std::vector<std::int32_t>{-first, first % 9 + 2}
                                        : std::vector<std::int32_t>{first, -(first % 9 + 2), 11});
    }
    struct Case {
        const char* name;
        vek::testing::Clauses clauses;
        std::uint64_t room; // literals the storage has room for, at least the formula's
        bool in_threes;
    };
    // Three places per clause is the bound. Clauses of 3, 2 and 3 literals need 9 places, so 9 is
    // enough and 8, which just holds the literals, is not. The clauses of four and of one have
    // that room too and are refused for their length alone.
    const Case cases[] = {
        {"two_and_three_with_room", {{1, -2, 3}, {-2, 4}, {3, -4, 1}}, 9, true},
        {"ending_in_two_with_room", {{1, -2, 3}, {-2, 4}}, 6, true},
        {"without_room", {{1, -2, 3}, {-2, 4}, {3, -4, 1}}, 8, false},
        {"a_clause_of_four", {{1, 2, 3, 4}, {1, 2}}, 9, false},
        {"a_clause_of_one", {{1}, {1, 2, 3}}, 6, false},
        {"many_chunks", mixed, 1800, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto formula = flat_formula<typename TestFixture::Index>(c.clauses);
        // Swaps in storage of exactly the wanted room: it is allocated at c.room, filled with the
        // literals and truncated to their number, which leaves the spare places behind the end for
        // the build to use.
        auto roomy = SearchArray<std::int32_t>::zeroed(c.room);
        std::copy(formula.literals.begin(), formula.literals.end(), roomy.data());
        roomy.truncate(formula.literals.size());
        formula.literals = std::move(roomy);
        auto values = list_of(std::vector<std::uint8_t>(11, 0));
        // The returned indexes are dropped, as the test is about what the build does to the
        // formula itself.
        build_indexes<TypeParam>(formula, values, 11);
        EXPECT_EQ(formula.in_threes, c.in_threes);
        for (std::uint64_t clause = 0; clause < c.clauses.size(); ++clause) {
            std::vector<std::uint32_t> expected;
            for (std::int32_t literal : c.clauses[clause]) {
                expected.push_back(static_cast<std::uint32_t>(std::abs(literal) - 1));
            }
            // Has the clause's true length, so a clause of two yields two variables in either
            // arrangement.
            auto variables = formula.clause_variables(clause);
            ASSERT_EQ(std::vector<std::uint32_t>(variables.begin(), variables.end()), expected)
                << "clause " << clause;
            // In threes, the third place of a two-literal clause repeats its second variable: {-2,
            // 4} is stored as 1, 3, 3. That place lies past the end of the returned range and
            // belongs to this clause only when the formula is in threes.
            if (c.in_threes && expected.size() == 2) {
                EXPECT_EQ(variables.data()[2], expected[1]) << "clause " << clause;
            }
        }
    }
}

// Two variables still need two entries and the closing one, all beginning at 0 because there is
// nothing to list. The zero capacities show that the arrays kept per clause are not allocated at
// all.
TYPED_TEST(ClauseIndexesTest, NoClausesAllocateOnlyTheEmptyRunsAndCounts) {
    auto formula = flat_formula<typename TestFixture::Index>({});
    auto values = list_of<std::uint8_t>({1, 0});
    auto indexes = build_indexes<TypeParam>(formula, values, 2);
    EXPECT_EQ(indexes.variables.size(), 3u);
    for (const auto& entry : indexes.variables) {
        EXPECT_EQ(entry.negative_begin, 0u);
        EXPECT_EQ(entry.positive_begin, 0u);
    }
    EXPECT_EQ(indexes.clause_truth.capacity(), 0u);
    EXPECT_EQ(indexes.unsat_list.capacity(), 0u);
    EXPECT_EQ(indexes.longest_clause, 0u);
}

// Removing 4 from {4, 7, 9} puts 9 at position 0, and the word of clause 9 must follow. Removing
// the last entry has no other entry to move, and removing the only one leaves the list empty. The
// order of the list is thus not kept, which matters to a search that picks clauses by position.
TYPED_TEST(ClauseIndexesTest, RemovalMovesTheLastEntryIntoTheHoleAndAppendingGrows) {
    using Entries = std::vector<typename TestFixture::Index>;
    auto first = TestFixture::unsat_set(10, {4, 7, 9});
    first.mark_sat(4);
    EXPECT_EQ(vector_of(first.unsat_list), (Entries{9, 7}));
    TestFixture::expect_positions_match(first);

    auto last = TestFixture::unsat_set(10, {4, 7, 9});
    last.mark_sat(9);
    EXPECT_EQ(vector_of(last.unsat_list), (Entries{4, 7}));
    TestFixture::expect_positions_match(last);

    auto appended = TestFixture::unsat_set(10, {4, 7});
    appended.mark_unsat(5);
    EXPECT_EQ(vector_of(appended.unsat_list), (Entries{4, 7, 5}));
    EXPECT_EQ(appended.clause_truth[5].payload(), 2u);
    EXPECT_GE(appended.unsat_list.capacity(), 3u);

    auto only = TestFixture::unsat_set(10, {3});
    only.mark_sat(3);
    EXPECT_TRUE(only.unsat_list.empty());
}

// The narrow word holds a formula only while its count and payload fields do; one clause, one
// variable or one clause index past either field's room takes the wide word, and a formula of
// 2^32 literals or more the 64-bit indices.
struct LayoutCase {
    // Names the case in test listings and, through PrintTo, in failure messages.
    const char* name;
    // The total over all clauses, which decides between 32-bit and 64-bit clause indices.
    std::uint64_t literals;
    std::uint64_t longest_clause;
    std::uint64_t num_variables;
    std::uint64_t num_clauses;
    const char* layout;
    friend void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }
};

// Plain numbers describe each formula, so sizes near 2^32 literals can be tested without
// allocating any clauses.
class ChooseLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// choose_layout hands its choice to the callable as a template argument. Names are appended rather
// than assigned, so a callable run twice would give a joined name and one never run an empty
// string; both fail the comparison.
TEST_P(ChooseLayoutTest, TakesTheNarrowestLayoutThatHoldsTheFormula) {
    namespace talvex = vek::algorithms::satisfiability::talvex;
    const LayoutCase& c = GetParam();
    std::string chosen;
    talvex::choose_layout({c.literals, c.longest_clause}, c.num_variables, c.num_clauses,
                          [&]<class Layout>() {
                              if (std::is_same_v<Layout, talvex::NarrowLayout>) {
                                  chosen += "narrow";
                              } else if (std::is_same_v<Layout, talvex::WideLayout>) {
                                  chosen += "wide";
                              } else if (std::is_same_v<Layout, talvex::WideLayout64>) {
                                  chosen += "wide64";
                              }
                          });
    EXPECT_EQ(chosen, c.layout);
}

// The number of values in a 24-bit field. Indices start at 0, so exactly this many variables or
// clauses still fit, the last being 2^24 - 1.
constexpr std::uint64_t kPayloadRoom = std::uint64_t{1} << 24;

// Neighbouring cases differ by one step over a bound. The last two have the same number of
// clauses, 1431655765, as both divisions round to it; only the one literal more separates wide
// from wide64.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, ChooseLayoutTest,
    ::testing::Values(
        LayoutCase{"three_literal_clauses", 12600, 3, 1000, 4200, "narrow"},
        LayoutCase{"no_clauses", 0, 0, 5, 0, "narrow"},
        LayoutCase{"longest_clause_of_255", 2550, 255, 1000, 10, "narrow"},
        LayoutCase{"longest_clause_of_256", 2560, 256, 1000, 10, "wide"},
        LayoutCase{"as_many_variables_as_the_payload_names", 300, 3, kPayloadRoom, 100, "narrow"},
        LayoutCase{"one_variable_more", 300, 3, kPayloadRoom + 1, 100, "wide"},
        LayoutCase{"as_many_clauses_as_the_payload_places", 3 * kPayloadRoom, 3, 1000, kPayloadRoom,
                   "narrow"},
        LayoutCase{"one_clause_more", 3 * (kPayloadRoom + 1), 3, 1000, kPayloadRoom + 1, "wide"},
        LayoutCase{"most_literals_of_32_bit_indices", UINT32_MAX, 3, 1000, UINT32_MAX / 3, "wide"},
        LayoutCase{"literals_beyond_32_bit_indices", std::uint64_t{1} << 32, 3, 1000,
                   (std::uint64_t{1} << 32) / 3, "wide64"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
