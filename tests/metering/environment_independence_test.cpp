// The same calls give the same reports, fuel, signature and memory figures whatever the host's
// surroundings: the calling thread's name, the state of standard error, the addresses its heap
// hands out. A verifier that re-runs a call in another host must get the figures of the first.
#include "host/loader/module_loader.h"
#include "tests/support/recording_heap.h"
#include "tests/support/small_challenges.h"
#include "tests/support/test_module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using ::testing::HasSubstr;
using vek::host::CallOptions;
using vek::host::CallOutcome;
using vek::host::ChallengeData;
using vek::host::LoadedModule;
using vek::testing::satisfiable_challenge;
using vek::testing::unsatisfiable_challenge;

// Large enough that no call here runs out, since exhausted fuel would end the whole test process.
constexpr std::int64_t kPlentyOfFuel = std::int64_t{1} << 60;

const LoadedModule& module() {
    return vek::testing::test_module();
}

// A literal past the variable count: the solver fails with an index out of bounds.
ChallengeData out_of_range_challenge() {
    ChallengeData challenge;
    challenge.clauses = {{1, -2}, {2, 5}};
    challenge.num_variables = 3;
    return challenge;
}

struct Call {
    const char* name;
    ChallengeData challenge;
    CallOptions options;
};

// A solved challenge, an unsolved one, a rejected text and a failure inside the solver.
std::vector<Call> the_calls() {
    // The order matters: the coverage test below reads the results by position, 0 to 3. The third
    // call's text is JSON cut off in the middle of a literal.
    return {{"solved", satisfiable_challenge(), {}},
            {"unsolved", unsatisfiable_challenge(), {}},
            {"rejected_text", satisfiable_challenge(), {std::string("{\"a\": tru"), 16, false}},
            {"solver_failure", out_of_range_challenge(), {}}};
}

// What a host learns from one call.
struct Observed {
    // The defaulted comparison takes in the full bytes of the reports, and a field added here is
    // compared without further work.
    std::vector<std::vector<std::uint8_t>> reports;
    std::optional<std::string> error_message;
    std::int64_t fuel = 0;
    std::uint64_t signature_change = 0;
    std::int64_t memory_change = 0;
    std::int64_t total_memory = 0;
    bool operator==(const Observed&) const = default;
    // Prints only the number of reports, so two values that differ just in report bytes look the
    // same in a failure message.
    friend void PrintTo(const Observed& o, std::ostream* out) {
        *out << "{reports " << o.reports.size() << ", error " << o.error_message.value_or("none")
             << ", fuel " << o.fuel << ", signature change " << o.signature_change
             << ", memory change " << o.memory_change << ", allocated " << o.total_memory << "}";
    }
};

Observed observe(const Call& call) {
    // The module's figures carry over from one call to the next. Fuel is set afresh here, and the
    // other figures are read before and after so that only this call's share is left.
    module().set_fuel(kPlentyOfFuel);
    vek::host::MeteringFigures before = module().figures();
    CallOutcome outcome = module().call(call.challenge, call.options);
    vek::host::MeteringFigures after = module().figures();
    // XOR with the earlier signature takes out what previous calls contributed, as subtraction
    // does for the memory figures.
    return {outcome.reports,
            outcome.error_message,
            kPlentyOfFuel - after.fuel_remaining,
            after.runtime_signature ^ before.runtime_signature,
            after.current_memory - before.current_memory,
            after.total_memory - before.total_memory};
}

// With closed, a write fails because there is no descriptor; with full, the descriptor is valid
// but the device reports that no space is left.
enum class StandardError { captured, closed, full };

struct Environment {
    const char* name;
    // Linux allows at most 15 characters plus the terminating null, so "fifteen-letters" is the
    // longest name that can be set.
    const char* thread_name;
    StandardError standard_error;
    bool heap_off_alignment;
    friend void PrintTo(const Environment& e, std::ostream* out) { *out << e.name; }
};

struct CallsRun {
    std::vector<Observed> observed;
    std::string standard_error; // what the calls wrote there, when it was captured
};

// Points standard error where the environment wants it until end() puts it back.
class StandardErrorSetting {
public:
    // The setting acts on the whole process, and there is no destructor to undo it: each object
    // needs one call of end().
    explicit StandardErrorSetting(StandardError setting) : setting_(setting) {
        if (setting_ == StandardError::captured) {
            ::testing::internal::CaptureStderr();
            return;
        }
        // Keeps a second descriptor for the original standard error, from which end() can restore
        // it after number 2 was closed or replaced.
        saved_ = ::dup(STDERR_FILENO);
        if (setting_ == StandardError::closed) {
            ::close(STDERR_FILENO);
        } else {
            int full = ::open("/dev/full", O_WRONLY);
            ::dup2(full, STDERR_FILENO);
            ::close(full);
        }
    }

    // Restores standard error; returns what was written to it if it was captured.
    std::string end() {
        if (setting_ == StandardError::captured) {
            return ::testing::internal::GetCapturedStderr();
        }
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        return {};
    }

private:
    StandardError setting_;
    // Stays -1 when output is captured; end() then leaves it alone.
    int saved_ = -1;
};

// Makes every call of the_calls() on a fresh thread of the environment's name.
CallsRun run_in(const Environment& environment) {
    CallsRun run;
    // Heap placement and standard error are set before the thread starts and put back after it is
    // joined, so they hold for the whole of the calls.
    vek::testing::place_blocks_off_alignment(environment.heap_off_alignment);
    StandardErrorSetting setting(environment.standard_error);
    // A separate thread lets the name be changed without renaming the test's own thread, and it
    // enters the module with no earlier calls behind it.
    std::thread([&] {
        pthread_setname_np(pthread_self(), environment.thread_name);
        for (const Call& call : the_calls()) {
            run.observed.push_back(observe(call));
        }
    }).join();
    // Must follow the join, as the thread writes to both standard error and run.observed until
    // then.
    run.standard_error = setting.end();
    vek::testing::place_blocks_off_alignment(false);
    return run;
}

const Environment kReference{"one_character_name", "a", StandardError::captured, false};

class EnvironmentTest : public ::testing::TestWithParam<Environment> {};

TEST_P(EnvironmentTest, LeavesReportsFuelSignatureAndMemoryAsTheyAre) {
    // Both runs share one process and one loaded module, so the comparison relies on observe()
    // reporting differences rather than running figures.
    const CallsRun reference = run_in(kReference);
    const CallsRun run = run_in(GetParam());
    std::vector<Call> calls = the_calls();
    // Stops the test before the loop could index past the end of a shorter result.
    ASSERT_EQ(run.observed.size(), calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(run.observed[i], reference.observed[i]) << calls[i].name;
    }
}

// The first five environments differ from the reference in one respect each, which lets a failure
// point to its cause; the last combines name, standard error and heap placement. The names become
// part of the test names, where GoogleTest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Environments, EnvironmentTest,
    ::testing::Values(Environment{"fifteen_character_name", "fifteen-letters",
                                  StandardError::captured, false},
                      Environment{"empty_name", "", StandardError::captured, false},
                      Environment{"standard_error_closed", "a", StandardError::closed, false},
                      Environment{"standard_error_full", "a", StandardError::full, false},
                      Environment{"heap_off_alignment", "a", StandardError::captured, true},
                      Environment{"all_at_once", "fifteen-letters", StandardError::full, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The comparisons above would also hold if all four calls failed alike, so this pins down what
// each one does in the reference environment.
TEST(EnvironmentTest, TheCallsCoverSuccessAndBothKindsOfFailure) {
    const CallsRun reference = run_in(kReference);
    ASSERT_EQ(reference.observed.size(), 4u);
    EXPECT_EQ(reference.observed[0].reports.size(), 2u) << "the all-false report and the solution";
    EXPECT_EQ(reference.observed[1].reports.size(), 1u) << "the all-false report only";
    EXPECT_TRUE(reference.observed[2].error_message);
    EXPECT_TRUE(reference.observed[2].reports.empty()) << "the solver must not run";
    EXPECT_TRUE(reference.observed[3].error_message);
    // The text includes the source position of the failure, so moving that code in
    // src/entry_point.cpp means changing it here.
    EXPECT_THAT(reference.standard_error,
                HasSubstr("thread 'a' failed at src/entry_point.cpp:25:102:\ninvalid "
                          "hyperparameters: Error("));
    EXPECT_THAT(reference.standard_error, HasSubstr("index out of bounds"));
}

TEST(EnvironmentTest, TheReportNamesTheThreadWhateverItsLength) {
    // The shortest non-empty name and the longest one. Together with the equal fuel checked above,
    // this shows that the name reaches the report without affecting the figures.
    for (const char* name : {"a", "fifteen-letters"}) {
        CallsRun run = run_in({name, name, StandardError::captured, false});
        EXPECT_THAT(run.standard_error, HasSubstr(std::string("thread '") + name + "' failed at "));
    }
    // An empty thread name is reported as a placeholder, not as empty quotes.
    CallsRun unnamed = run_in({"empty_name", "", StandardError::captured, false});
    EXPECT_THAT(unnamed.standard_error, HasSubstr("thread '<unnamed>' failed at "));
}

} // namespace
