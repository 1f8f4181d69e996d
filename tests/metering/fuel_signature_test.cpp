// Fuel and runtime signature of the real, metered module. Calls that may end the process run in
// a child process; the child reports through a pipe what the host would read.
#include "host/loader/module_loader.h"
#include "tests/support/small_challenges.h"
#include "tests/support/test_module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using vek::host::ChallengeData;
using vek::host::LoadedModule;
using vek::testing::satisfiable_challenge;
using vek::testing::unsatisfiable_challenge;

constexpr std::int64_t kPlentyOfFuel = std::int64_t{1} << 60;
constexpr int kOutOfFuelStatus = 87;

const LoadedModule& module() {
    return vek::testing::test_module();
}

struct Spent {
    std::int64_t fuel;
    std::uint64_t signature_change;
};

// Fuel and signature change of one call on this thread, with a budget that cannot run out.
Spent spend(const ChallengeData& challenge) {
    module().set_fuel(kPlentyOfFuel);
    std::uint64_t before = module().figures().runtime_signature;
    module().call(challenge);
    auto figures = module().figures();
    return {kPlentyOfFuel - figures.fuel_remaining, figures.runtime_signature ^ before};
}

struct ChildResult {
    int exit_status = -1; // -1 when the child did not exit normally in time
    std::string output;   // what the child wrote to standard output
};

// However a child goes wrong, it does not hold up the test for longer than this.
constexpr int kChildDeadlineMilliseconds = 120'000;

// Runs `body` in a child whose standard output is captured; the child exits with 0 when the
// body returns. A child that has not ended by the deadline is killed.
template <class Body>
ChildResult run_in_child(Body body) {
    int pipe_ends[2];
    EXPECT_EQ(pipe(pipe_ends), 0);
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        dup2(pipe_ends[1], STDOUT_FILENO);
        body();
        std::fflush(stdout);
        std::_Exit(0);
    }
    close(pipe_ends[1]);
    ChildResult result;
    char buffer[256];
    pollfd readable{pipe_ends[0], POLLIN, 0};
    while (poll(&readable, 1, kChildDeadlineMilliseconds) > 0) {
        ssize_t got = read(pipe_ends[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipe_ends[0]);
    kill(child, SIGKILL); // nothing to do for a child that has ended
    int status = 0;
    waitpid(child, &status, 0);
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string signature_line(std::uint64_t signature) {
    return "\nRuntime signature: " + std::to_string(signature) + "\n";
}

TEST(FuelTest, ABudgetDebitedToExactlyZeroLivesAndTheNextDebitEndsTheProcess) {
    const Spent spent = spend(satisfiable_challenge(1));
    ChildResult result = run_in_child([&] {
        module().set_fuel(spent.fuel);
        module().call(satisfiable_challenge(1));
        std::printf("fuel left %lld\n", static_cast<long long>(module().figures().fuel_remaining));
        std::fflush(stdout);
        module().call(satisfiable_challenge(1));
    });
    EXPECT_EQ(result.exit_status, kOutOfFuelStatus);
    EXPECT_THAT(result.output, ::testing::StartsWith("fuel left 0\n\nRuntime signature: "));
}

TEST(FuelTest, ExhaustionPrintsTheSignatureThatEarlierCommitsLeft) {
    // The smallest budgets: a debit that would wrap past the smallest value is exhaustion too.
    constexpr std::int64_t kSmallest = std::numeric_limits<std::int64_t>::min();
    for (std::int64_t budget :
         {std::int64_t{0}, std::int64_t{5}, std::int64_t{-1000}, kSmallest, kSmallest + 1}) {
        const std::uint64_t stored_signature = 0x0123456789abcdefULL;
        ChildResult result = run_in_child([&] {
            module().set_signature(stored_signature);
            module().set_fuel(budget);
            module().call(unsatisfiable_challenge());
        });
        EXPECT_EQ(result.exit_status, kOutOfFuelStatus) << "budget " << budget;
        EXPECT_EQ(result.output, signature_line(stored_signature)) << "budget " << budget;
    }
}

TEST(FuelTest, TheSameCallTwiceCostsTheSameAndCancelsItsSignature) {
    std::uint64_t before = module().figures().runtime_signature;
    Spent first = spend(unsatisfiable_challenge());
    Spent second = spend(unsatisfiable_challenge());
    EXPECT_GT(first.fuel, 0);
    EXPECT_EQ(first.fuel, second.fuel);
    EXPECT_NE(first.signature_change, 0u);
    EXPECT_EQ(module().figures().runtime_signature, before);
}

TEST(FuelTest, FuelIsDebitedInsideTheSearch) {
    // Were the search debited only when it ends, a budget of half its cost would be overshot by
    // about half; debited at every flip, the overshoot is at most what one commit had pending.
    const Spent whole = spend(unsatisfiable_challenge());
    int report_pipe[2];
    ASSERT_EQ(pipe(report_pipe), 0);
    static int report_fd;
    report_fd = report_pipe[1];
    ChildResult result = run_in_child([&] {
        std::atexit([] {
            std::int64_t left = module().figures().fuel_remaining;
            (void)!write(report_fd, &left, sizeof left);
        });
        module().set_fuel(whole.fuel / 2);
        module().call(unsatisfiable_challenge());
    });
    close(report_pipe[1]);
    std::int64_t left = 0;
    ASSERT_EQ(read(report_pipe[0], &left, sizeof left), static_cast<ssize_t>(sizeof left));
    close(report_pipe[0]);
    EXPECT_EQ(result.exit_status, kOutOfFuelStatus);
    EXPECT_LT(left, 0);
    EXPECT_LT(-left, whole.fuel / 20) << "overshoot of a budget of " << whole.fuel / 2;
}

TEST(FuelTest, AFailureCaughtByTheGuardLeavesNothingPending) {
    ChallengeData broken;
    broken.clauses = {{1, 0}};
    broken.num_variables = 3;
    module().set_fuel(kPlentyOfFuel);
    ::testing::internal::CaptureStderr();
    module().call(broken);
    ::testing::internal::GetCapturedStderr();
    std::int64_t after_failure = module().figures().fuel_remaining;
    EXPECT_LT(after_failure, kPlentyOfFuel);
    // help() alone costs the same before and after: the failed call left no charge pending.
    ::testing::internal::CaptureStdout();
    module().help();
    std::int64_t help_after_failure = after_failure - module().figures().fuel_remaining;
    std::int64_t before_second_help = module().figures().fuel_remaining;
    module().help();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(help_after_failure, before_second_help - module().figures().fuel_remaining);
}

TEST(FuelTest, CallsOnSeveralThreadsAddTheirFuelAndXorTheirSignatures) {
    // The threads start together and call again and again, so that their commits meet: a debit
    // that is not one atomic subtraction loses some of them. An odd number of calls each keeps
    // every thread's signature change.
    constexpr int kCallsPerThread = 201;
    std::vector<ChallengeData> challenges;
    for (std::uint8_t seed = 1; seed <= 8; ++seed) {
        challenges.push_back(seed % 2 == 0 ? satisfiable_challenge(seed)
                                           : unsatisfiable_challenge());
    }
    std::int64_t fuel_sum = 0;
    std::uint64_t signature_xor = 0;
    for (const ChallengeData& challenge : challenges) {
        Spent spent = spend(challenge);
        fuel_sum += spent.fuel * kCallsPerThread;
        signature_xor ^= spent.signature_change;
    }
    module().set_fuel(kPlentyOfFuel);
    std::uint64_t before = module().figures().runtime_signature;
    std::latch start(static_cast<std::ptrdiff_t>(challenges.size()));
    std::vector<std::thread> threads;
    for (const ChallengeData& challenge : challenges) {
        threads.emplace_back([&challenge, &start] {
            start.arrive_and_wait();
            for (int call = 0; call < kCallsPerThread; ++call) {
                module().call(challenge);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(kPlentyOfFuel - module().figures().fuel_remaining, fuel_sum);
    EXPECT_EQ(module().figures().runtime_signature ^ before, signature_xor);
}

TEST(FuelTest, ModuleCodeRunByAnExitHandlerAfterExhaustionEndsTheProcessAtOnce) {
    // The exiting thread comes back into the module from an exit handler: the budget is still
    // spent, and the process ends with the one line already printed.
    ChildResult result = run_in_child([] {
        std::atexit([] { module().call(unsatisfiable_challenge()); });
        module().set_fuel(0);
        module().call(unsatisfiable_challenge());
    });
    EXPECT_EQ(result.exit_status, kOutOfFuelStatus);
    EXPECT_THAT(result.output, ::testing::MatchesRegex("\nRuntime signature: [0-9]+\n"));
}

TEST(FuelTest, ThreadsExhaustingTogetherPrintExactlyOneLine) {
    // Sixteen threads search at once on a budget that runs out while they all do: every one of
    // them finds it spent at its next commit, but only one may print and end the process.
    constexpr int kThreads = 16;
#if defined(__x86_64__)
    constexpr int kRepetitions = 200;
#else
    constexpr int kRepetitions = 20; // emulated: slower, and the x86_64 run has the numbers
#endif
    const Spent one_call = spend(unsatisfiable_challenge());
    for (int repetition = 0; repetition < kRepetitions; ++repetition) {
        ChildResult result = run_in_child([&] {
            module().set_fuel(one_call.fuel * kThreads / 2);
            std::atomic<int> started{0};
            std::vector<std::thread> threads;
            for (int i = 0; i < kThreads; ++i) {
                threads.emplace_back([&started] {
                    started.fetch_add(1);
                    while (started.load() < kThreads) {
                    }
                    for (;;) {
                        module().call(unsatisfiable_challenge());
                    }
                });
            }
            for (std::thread& thread : threads) {
                thread.join();
            }
        });
        ASSERT_EQ(result.exit_status, kOutOfFuelStatus) << "repetition " << repetition;
        ASSERT_THAT(result.output, ::testing::MatchesRegex("\nRuntime signature: [0-9]+\n"))
            << "repetition " << repetition;
    }
}

} // namespace
