// Budgets that run out anywhere in a call, through the real module: inside simplification,
// inside index building and inside the search, the process ends soon after the budget is spent,
// because the solver returns from an instrumented function at least once per clause examined or
// indexed, per chunk of variables, per literal of a long clause's scan and per move.
#include "challenges/satisfiability/generator.h"
#include "host/loader/module_loader.h"
#include "tests/support/drawn_challenge.h"
#include "tests/support/test_module.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using vek::host::ChallengeData;
using vek::host::LoadedModule;

constexpr std::int64_t kPlentyOfFuel = std::int64_t{1} << 60;
constexpr int kOutOfFuelStatus = 87;
// The promise to a host: a call that runs out consumes at most this much beyond its budget on a
// generated challenge, whatever the budget. It bounds what one commit can have pending.
constexpr std::int64_t kOvershootBound = 10'000;

const LoadedModule& module() {
    return vek::testing::test_module();
}

ChallengeData generated_challenge(std::uint64_t num_variables, std::uint8_t seed_byte) {
    vek::challenges::satisfiability::Seed seed{};
    seed[0] = seed_byte;
    seed[1] = 0x5c;
    return vek::testing::drawn_challenge(
        seed, vek::challenges::satisfiability::Track{num_variables, 4200});
}

std::int64_t fuel_of_call(const ChallengeData& challenge) {
    module().set_fuel(kPlentyOfFuel);
    module().call(challenge);
    return kPlentyOfFuel - module().figures().fuel_remaining;
}

int report_fd = -1;

// Runs the call in a child with `budget`; returns how far below zero the budget went when the
// process ended, or -1 if the child did not end for want of fuel.
std::int64_t overshoot_at(const ChallengeData& challenge, std::int64_t budget) {
    int report_pipe[2];
    EXPECT_EQ(pipe(report_pipe), 0);
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        close(report_pipe[0]);
        report_fd = report_pipe[1];
        // The exhaustion ends the process through exit, which runs this: the host's last look.
        std::atexit([] {
            std::int64_t left = module().figures().fuel_remaining;
            (void)!write(report_fd, &left, sizeof left);
        });
        std::FILE* quiet = std::freopen("/dev/null", "w", stdout);
        (void)quiet;
        module().set_fuel(budget);
        module().call(challenge);
        std::_Exit(0);
    }
    close(report_pipe[1]);
    std::int64_t left = 0;
    bool reported = read(report_pipe[0], &left, sizeof left) == static_cast<ssize_t>(sizeof left);
    close(report_pipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!reported || !WIFEXITED(status) || WEXITSTATUS(status) != kOutOfFuelStatus || left >= 0) {
        return -1;
    }
    return -left;
}

// Budgets spread over [0, whole): dense where the stages before the search run, sparser in it.
std::vector<std::int64_t> budgets_across(std::int64_t before_search, std::int64_t whole) {
    std::vector<std::int64_t> budgets;
    for (int step = 0; step < 24; ++step) {
        budgets.push_back(before_search * step / 24);
    }
    for (int step = 0; step < 8; ++step) {
        budgets.push_back(before_search + (whole - before_search) * step / 8);
    }
    return budgets;
}

TEST(SolverBudgetTest, AGeneratedChallengeStopsSoonAfterItsBudgetWhereverItRunsOut) {
    for (std::uint64_t num_variables : {2000u, 20000u}) {
        SCOPED_TRACE("n " + std::to_string(num_variables));
        ChallengeData challenge = generated_challenge(num_variables, 7);
        const std::int64_t whole = fuel_of_call(challenge);
        // The same clauses with an empty one behind them end with the first pass: the cost of
        // the stages before the indexes. Twice that reaches well into index building.
        ChallengeData ends_after_simplifying = challenge;
        ends_after_simplifying.clauses.emplace_back();
        const std::int64_t simplifying = fuel_of_call(ends_after_simplifying);
        ASSERT_LT(2 * simplifying, whole) << "the search must come after the budgets swept";
        std::int64_t largest = 0;
        for (std::int64_t budget : budgets_across(2 * simplifying, whole)) {
            std::int64_t overshoot = overshoot_at(challenge, budget);
            EXPECT_GT(overshoot, 0) << "budget " << budget << " of " << whole;
            EXPECT_LE(overshoot, kOvershootBound) << "budget " << budget << " of " << whole;
            largest = std::max(largest, overshoot);
        }
        // The figure behind the bound, in the test report (--gtest_output).
        RecordProperty("largest_overshoot_n" + std::to_string(num_variables),
                       std::to_string(largest));
    }
}

// One clause whose repeated literals make its scan quadratic: the scan debits literal by
// literal, so the overshoot grows with the clause's length, not with its square.
TEST(SolverBudgetTest, ALongClauseOvershootsByAtMostWhatOneLiteralsScanCosts) {
    constexpr std::int32_t kLength = 2000;
    ChallengeData challenge;
    challenge.num_variables = 10;
    challenge.clauses.emplace_back();
    for (std::int32_t position = 0; position < kLength; ++position) {
        challenge.clauses[0].push_back(1 + position % 10);
    }
    const std::int64_t whole = fuel_of_call(challenge);
    std::int64_t largest = 0;
    for (int step = 1; step < 10; ++step) {
        std::int64_t budget = whole * step / 20;
        std::int64_t overshoot = overshoot_at(challenge, budget);
        EXPECT_GT(overshoot, 0) << "budget " << budget << " of " << whole;
        EXPECT_LE(overshoot, kOvershootBound + 20 * kLength) << "budget " << budget;
        EXPECT_LT(overshoot, whole / 100) << "budget " << budget << " of " << whole;
        largest = std::max(largest, overshoot);
    }
    RecordProperty("largest_overshoot", std::to_string(largest));
    RecordProperty("whole_call", std::to_string(whole));
}

} // namespace
