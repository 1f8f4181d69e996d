// Building the clause indexes and the two operations on the unsatisfied set, for both widths of
// clause index.
#include "src/satisfiability/talvex/clause_indexes.h"
#include "tests/solver/solver_fixtures.h"

#include <gtest/gtest.h>

namespace {

using vek::algorithms::satisfiability::talvex::build_indexes;
using vek::algorithms::satisfiability::talvex::ClauseIndexes;
using vek::testing::clause_list;
using vek::testing::list_of;
using vek::testing::vector_of;

template <class ClauseIndex>
class ClauseIndexesTest : public ::testing::Test {
protected:
    using Indexes = ClauseIndexes<ClauseIndex>;
    using Lists = std::vector<std::vector<ClauseIndex>>;

    static Lists lists_of(const vek::core::List<vek::core::List<ClauseIndex>>& lists) {
        Lists out;
        for (const auto& list : lists) {
            out.push_back(vector_of(list));
        }
        return out;
    }
    static std::vector<std::uint64_t>
    capacities(const vek::core::List<vek::core::List<ClauseIndex>>& lists) {
        std::vector<std::uint64_t> out;
        for (const auto& list : lists) {
            out.push_back(list.capacity());
        }
        return out;
    }
    // An unsatisfied set over `num_clauses` clauses holding `clauses` in this order.
    static Indexes unsat_set(std::uint64_t num_clauses, const std::vector<ClauseIndex>& clauses) {
        Indexes indexes;
        indexes.unsat_list = vek::core::List<ClauseIndex>::with_capacity(num_clauses);
        indexes.unsat_position = vek::core::List<ClauseIndex>::zeroed(num_clauses);
        for (ClauseIndex clause : clauses) {
            indexes.mark_unsat(clause);
        }
        return indexes;
    }
    static void expect_positions_match(Indexes& indexes) {
        for (std::uint64_t p = 0; p < indexes.unsat_list.size(); ++p) {
            EXPECT_EQ(indexes.unsat_position[indexes.unsat_list[p]], p);
        }
    }
};

using ClauseIndexWidths = ::testing::Types<std::uint32_t, std::uint64_t>;
TYPED_TEST_SUITE(ClauseIndexesTest, ClauseIndexWidths);

TYPED_TEST(ClauseIndexesTest, BuildsOccurrencesCountsAndTheUnsatisfiedSet) {
    auto formula = clause_list({{1, -2}, {2, 3}, {-1, -3}});
    auto values = list_of<std::uint8_t>({1, 0, 0});
    auto indexes = build_indexes<TypeParam>(formula, values, 3);
    using Lists = typename TestFixture::Lists;
    EXPECT_EQ(TestFixture::lists_of(indexes.pos_occurrences), (Lists{{0}, {1}, {1}}));
    EXPECT_EQ(TestFixture::lists_of(indexes.neg_occurrences), (Lists{{2}, {0}, {2}}));
    EXPECT_EQ(vek::testing::true_counts_of(indexes), (std::vector<std::uint64_t>{2, 0, 1}));
    EXPECT_EQ(indexes.clause_truth[0].true_variables, 0u ^ 1u);
    EXPECT_EQ(indexes.clause_truth[2].true_variables, 2u);
    EXPECT_EQ(vector_of(indexes.break_count), (std::vector<TypeParam>{0, 0, 1}))
        << "only clause 2 has a single true literal, of variable 3";
    EXPECT_EQ(vector_of(indexes.unsat_list), (std::vector<TypeParam>{1}));
    EXPECT_EQ(indexes.unsat_position[1], 0u);
    // Each list reserves 3 / 3 + 1 entries; the unsatisfied set has room for every clause.
    EXPECT_EQ(TestFixture::capacities(indexes.pos_occurrences),
              (std::vector<std::uint64_t>{2, 2, 2}));
    EXPECT_EQ(TestFixture::capacities(indexes.neg_occurrences),
              (std::vector<std::uint64_t>{2, 2, 2}));
    EXPECT_EQ(indexes.unsat_list.capacity(), 3u);
    EXPECT_EQ(indexes.unsat_position.size(), 3u);
}

TYPED_TEST(ClauseIndexesTest, ReservesOnFirstUseGrowsByDoublingAndListsUnsatAscending) {
    // Variable 3 never occurs; variable 1 occurs positively five times: 5 / 4 + 1 = 2 reserved,
    // then grown to 4 and 8. Every clause is unsatisfied under all-false values but clause 3.
    auto formula = clause_list({{1, 2}, {1, 2}, {1, 4}, {1, -4}, {1, 2}});
    auto values = list_of<std::uint8_t>({0, 0, 0, 0});
    auto indexes = build_indexes<TypeParam>(formula, values, 4);
    using Capacities = std::vector<std::uint64_t>;
    EXPECT_EQ(TestFixture::capacities(indexes.pos_occurrences), (Capacities{8, 4, 0, 2}));
    EXPECT_EQ(TestFixture::capacities(indexes.neg_occurrences), (Capacities{0, 0, 0, 2}));
    EXPECT_EQ(vector_of(indexes.unsat_list), (std::vector<TypeParam>{0, 1, 2, 4}));
    TestFixture::expect_positions_match(indexes);
}

TYPED_TEST(ClauseIndexesTest, NoClausesReserveNothing) {
    auto formula = clause_list({});
    auto values = list_of<std::uint8_t>({1, 0});
    auto indexes = build_indexes<TypeParam>(formula, values, 2);
    EXPECT_EQ(TestFixture::capacities(indexes.pos_occurrences), (std::vector<std::uint64_t>{0, 0}));
    EXPECT_EQ(TestFixture::capacities(indexes.neg_occurrences), (std::vector<std::uint64_t>{0, 0}));
    EXPECT_EQ(indexes.clause_truth.capacity(), 0u);
    EXPECT_EQ(indexes.unsat_list.capacity(), 0u);
    EXPECT_EQ(indexes.unsat_position.capacity(), 0u);
}

TYPED_TEST(ClauseIndexesTest, RemovalMovesTheLastEntryIntoTheHole) {
    using Entries = std::vector<TypeParam>;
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
    EXPECT_EQ(appended.unsat_position[5], 2u);

    auto only = TestFixture::unsat_set(10, {3});
    only.mark_sat(3);
    EXPECT_TRUE(only.unsat_list.empty());
}

} // namespace
