// The calling contract of the real module, driven through the host loader on a recording heap.
#include "host/loader/module_loader.h"
#include "tests/support/recording_heap.h"
#include "tests/support/small_challenges.h"
#include "tests/support/test_module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using vek::host::CallOptions;
using vek::host::CallOutcome;
using vek::host::ChallengeData;
using vek::host::LoadedModule;
using vek::testing::HeapEvent;
using vek::testing::satisfiable_challenge;

// Only the fixed text reaches the host as error_message. The cause goes to stderr, which is why
// tests that care about it capture stderr around the call.
constexpr const char* kPanic = "Panic occurred calling solve_challenge";

const LoadedModule& module() {
    return vek::testing::test_module();
}

// Releases of blocks of exactly `size` bytes with alignment 1 since the heap was cleared.
int byte_buffer_releases(std::uint64_t size) {
    // Blocks are matched by size and alignment, not by address, so another byte buffer of the same
    // size would be counted too. Choose sizes for new cases with that in mind.
    int count = 0;
    for (const HeapEvent& event : vek::testing::heap_events()) {
        count +=
            event.kind == HeapEvent::Kind::release && event.size == size && event.alignment == 1;
    }
    return count;
}

TEST(EntryPointTest, FirstReportIsAllFalseAndMemoryReturnsToWhereItWas) {
    // The counter is compared with its value before the call, not with zero, because calls that
    // hand over a text leave it lower for every later test.
    std::int64_t before = module().figures().current_memory;
    CallOutcome outcome = module().call(satisfiable_challenge());
    EXPECT_FALSE(outcome.error_message);
    ASSERT_FALSE(outcome.reports.empty());
    EXPECT_EQ(outcome.reports[0], (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(module().figures().current_memory, before);
}

TEST(EntryPointTest, NoVariablesGiveAnEmptyAssignment) {
    CallOutcome outcome = module().call(ChallengeData{});
    EXPECT_FALSE(outcome.error_message);
    ASSERT_FALSE(outcome.reports.empty());
    // A report still arrives when there is nothing to assign; it just has length zero.
    EXPECT_TRUE(outcome.reports[0].empty());
}

TEST(EntryPointTest, AnUnrepresentableVariableCountFailsBeforeAnyReport) {
    ChallengeData challenge;
    // Reports hold one byte per variable, and 2^63 is one more than the largest signed 64-bit
    // value. The call has to end in an error the host can read, with not even the all-false report
    // delivered.
    challenge.num_variables = std::uint64_t{1} << 63;
    ::testing::internal::CaptureStderr();
    CallOutcome outcome = module().call(challenge);
    std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome.error_message, kPanic);
    EXPECT_TRUE(outcome.reports.empty());
    EXPECT_THAT(report, HasSubstr("capacity overflow"));
}

struct TextCase {
    const char* name;
    std::string text;
    // Size of the buffer handed over, separate from the text's length: an empty text may own 16
    // bytes of storage or none.
    std::uint64_t capacity;
    bool accepted;
    friend void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }
};

class HyperparameterTextTest : public ::testing::TestWithParam<TextCase> {};

// Ownership of the text passes to the module, which must give the buffer back with its full
// capacity whether the text is accepted or rejected.
TEST_P(HyperparameterTextTest, IsReleasedExactlyOnceWithItsCapacity) {
    const TextCase& c = GetParam();
    std::int64_t before = module().figures().current_memory;
    // Events from earlier tests would be counted as releases of this text if they were still
    // recorded here.
    vek::testing::clear_heap_events();
    ::testing::internal::CaptureStderr();
    CallOutcome outcome = module().call(satisfiable_challenge(), {c.text, c.capacity, false});
    std::string report = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(byte_buffer_releases(c.capacity), c.capacity == 0 ? 0 : 1);
    // The module counts the release of a buffer whose allocation it never counted, so a capacity
    // of 32 leaves the counter 32 below where it was. The cast keeps the subtraction signed.
    EXPECT_EQ(module().figures().current_memory, before - static_cast<std::int64_t>(c.capacity));
    if (c.accepted) {
        EXPECT_FALSE(outcome.error_message);
        EXPECT_FALSE(outcome.reports.empty());
    } else {
        EXPECT_EQ(outcome.error_message, kPanic);
        EXPECT_TRUE(outcome.reports.empty()) << "the solver must not run";
        // Matched as literal text, so a different position in the report fails the rejected cases.
        EXPECT_THAT(report, HasSubstr("src/entry_point.cpp:25:102"));
        EXPECT_THAT(report, HasSubstr("Error(\""));
    }
}

// The spaced object is 8 characters in a 32-byte buffer, so releasing by length instead of
// capacity would be noticed. The two empty texts differ only in storage: the one with 16 bytes
// expects a release, the other none.
INSTANTIATE_TEST_SUITE_P(Texts, HyperparameterTextTest,
                         ::testing::Values(TextCase{"empty_object", "{}", 2, true},
                                           TextCase{"spaced_object_spare_room", " \t\r\n{ }\n", 32,
                                                    true},
                                           TextCase{"empty_text_no_storage", "", 0, false},
                                           TextCase{"empty_text_with_storage", "", 16, false},
                                           TextCase{"only_whitespace", "   ", 3, false},
                                           TextCase{"not_an_object", "[1]", 3, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EntryPointTest, AbsentTextReleasesNothingOnItsAccount) {
    vek::testing::clear_heap_events();
    std::int64_t before = module().figures().current_memory;
    CallOutcome outcome = module().call(satisfiable_challenge());
    EXPECT_FALSE(outcome.error_message);
    // Every block released during the call was allocated during it.
    std::set<const void*> allocated;
    // Events are walked in order, so a release passes only if its block was allocated earlier in
    // the same call. A buffer that came from the host would fail here.
    for (const HeapEvent& event : vek::testing::heap_events()) {
        if (event.kind == HeapEvent::Kind::release) {
            EXPECT_TRUE(allocated.count(event.block)) << "released a block it never allocated";
        } else {
            allocated.insert(event.block);
        }
    }
    EXPECT_EQ(module().figures().current_memory, before);
}

// Collects the assignments a call reports, for calls made on entry_point directly.
TalvexResult keep_report(void* data, const TalvexSolution* solution) {
    // Copies the bytes so that they can be read after the call. The cast is unchecked: data must
    // point to a vector of byte vectors.
    static_cast<std::vector<std::vector<std::uint8_t>>*>(data)->emplace_back(
        solution->assignment, solution->assignment + solution->length);
    return TALVEX_SUCCESS;
}

constexpr TalvexCallbackOperations kKeepReport = {{}, keep_report};

// The solver runs as without a text, and nothing is released on the text's account.
TEST(EntryPointTest, ANullTextRecordIsAnAbsentText) {
    module(); // loaded, so that the handle below is the test module's
    // RTLD_NOLOAD yields a handle only if the library is already loaded. It cannot bring in a
    // second copy, whose counters would be separate from those module() reads.
    void* handle = dlopen(TALVEX_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    // Calling the symbol directly lets the test pass a null text pointer. The decltype takes the
    // signature from the header without needing the symbol at link time.
    auto call_entry_point = reinterpret_cast<decltype(&entry_point)>(dlsym(handle, "entry_point"));
    ASSERT_NE(call_entry_point, nullptr);

    const ChallengeData challenge = satisfiable_challenge();
    vek::host::ChallengeRecord record(challenge);
    const TalvexHyperparameters absent = {TALVEX_NO_HYPERPARAMETERS, nullptr, 0};
    struct Seen {
        std::vector<std::vector<std::uint8_t>> reports;
        TalvexResult result;
        std::int64_t memory_change;
    };
    auto call_with = [&](const TalvexHyperparameters* text) {
        Seen seen{};
        vek::host::MeteringFigures before = module().figures();
        seen.result = call_entry_point(record.get(), &seen.reports, &kKeepReport, text);
        vek::host::MeteringFigures after = module().figures();
        seen.memory_change = after.current_memory - before.current_memory;
        return seen;
    };
    // The explicit absent record sets the baseline that the null pointer's reports are compared
    // with.
    Seen with_absent_text = call_with(&absent);
    Seen with_null_record = call_with(nullptr);
    // Gives back the reference dlopen took; call_entry_point is not used after this.
    dlclose(handle);

    EXPECT_EQ(with_null_record.result, TALVEX_SUCCESS);
    EXPECT_EQ(with_null_record.reports, with_absent_text.reports);
    EXPECT_EQ(with_null_record.memory_change, 0);
}

TEST(EntryPointTest, RejectedTextReportsTheDiagnosticWithItsPosition) {
    ::testing::internal::CaptureStderr();
    CallOutcome outcome =
        module().call(satisfiable_challenge(), {std::string("   "), std::nullopt, false});
    std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome.error_message, kPanic);
    // The parser runs through all three spaces before it meets the end, hence column 3.
    EXPECT_THAT(report, HasSubstr("Error(\"EOF while parsing a value\", line: 1, column: 3)"));
}

TEST(EntryPointTest, ReleasingTheErrorObjectIsCountedByTheModule) {
    ChallengeData challenge;
    challenge.num_variables = std::uint64_t{1} << 63;
    std::int64_t before = module().figures().current_memory;
    ::testing::internal::CaptureStderr();
    CallOutcome outcome = module().call(challenge);
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(outcome.error_message, kPanic);
    // The loader has released the error object: everything the call allocated is back.
    EXPECT_EQ(module().figures().current_memory, before);
    // Shows that the module counts allocations at all, so the equality above is not that of a
    // counter that never moves.
    EXPECT_GT(module().figures().total_memory, 0);
}

TEST(EntryPointTest, ACallbackThatFailsEveryTimeChangesNothing) {
    CallOutcome plain = module().call(satisfiable_challenge());
    // The third option makes the host's callback return an error for each report.
    CallOutcome failing =
        module().call(satisfiable_challenge(), {std::nullopt, std::nullopt, true});
    // With two reports expected, the comparison below shows that the solver goes on after the
    // first callback has failed.
    ASSERT_EQ(plain.reports.size(), 2u) << "the all-false report and the solution";
    EXPECT_EQ(failing.reports, plain.reports);
    EXPECT_EQ(failing.error_message, plain.error_message);
    // Each error object the callback returned must be released, one per report.
    EXPECT_EQ(failing.callback_errors_released, failing.reports.size());
}

TEST(EntryPointTest, AHostKeepingTheLastReportOnlyCountsEveryOne) {
    CallOutcome every = module().call(satisfiable_challenge());
    CallOptions options;
    options.keep_last_report_only = true;
    CallOutcome last = module().call(satisfiable_challenge(), options);
    ASSERT_EQ(every.report_count, 2u);
    EXPECT_EQ(last.report_count, every.report_count);
    // The list shrinks to the final report while report_count stays at 2.
    EXPECT_EQ(last.reports, std::vector<std::vector<std::uint8_t>>{every.reports.back()});
}

TEST(EntryPointTest, HelpWritesExactlyItsText) {
    ::testing::internal::CaptureStdout();
    module().help();
    std::fflush(stdout);
    std::string written = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(written, "No help information available.\n");
    // 30 characters and the newline.
    EXPECT_EQ(written.size(), 31u);
}

TEST(EntryPointTest, HelpThatCannotWriteAborts) {
    // The statement runs in a child process, so closing stdout does not affect other tests. The
    // pattern is matched against the child's stderr.
    EXPECT_DEATH(
        {
            ::close(STDOUT_FILENO);
            module().help();
        },
        "failed to write the help text");
}

} // namespace
