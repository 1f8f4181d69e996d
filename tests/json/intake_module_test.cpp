// Hyperparameter texts through the real module: a rejected text's report names the entry point's
// location and the exact diagnostic, and after every text, accepted or not, the module holds
// exactly the text buffer's capacity less than before the call.
#include "host/loader/module_loader.h"
#include "tests/support/test_module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using vek::host::CallOutcome;
using vek::host::ChallengeData;
using vek::host::LoadedModule;

const LoadedModule& module() {
    return vek::testing::test_module();
}

ChallengeData small_challenge() {
    ChallengeData challenge;
    challenge.clauses = {{1, -2}, {2, 3}};
    challenge.num_variables = 3;
    return challenge;
}

struct TextCase {
    std::string text;
    // The end of the report on standard error; absent for an accepted text.
    std::optional<std::string> report_ending;
};

TEST(IntakeThroughTheModuleTest, RejectionsReportTheirDiagnosticAndOnlyTheTextIsReleased) {
    const std::vector<TextCase> cases = {
        {R"({"b": [1, -2, 3.5e0, "\u00e9\ud83d\ude00"], "a": {"x": null}, "a": true})",
         std::nullopt},
        {"\t{\r\n}\n", std::nullopt},
        {"{\"a\" 1}", R"(Error("expected `:`", line: 1, column: 6))"},
        {"\"x\"", R"(Error("invalid type: string \"x\", expected a map", line: 1, column: 3))"},
        {"{\"a\":\"\t\"}",
         R"(Error("control character (\\u0000-\\u001F) found while parsing a string", line: 1, column: 7))"},
        {"{\n\"a\":\n[1,]}", R"(Error("trailing comma", line: 3, column: 4))"},
        {"{\"a\":" + std::string(127, '['),
         R"(Error("recursion limit exceeded", line: 1, column: 132))"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        std::uint64_t capacity = c.text.size() + 5;
        std::int64_t before = module().figures().current_memory;
        ::testing::internal::CaptureStderr();
        CallOutcome outcome = module().call(small_challenge(), {c.text, capacity, false});
        std::string report = ::testing::internal::GetCapturedStderr();

        EXPECT_EQ(module().figures().current_memory, before - static_cast<std::int64_t>(capacity));
        if (!c.report_ending) {
            EXPECT_FALSE(outcome.error_message);
            EXPECT_FALSE(outcome.reports.empty());
            EXPECT_EQ(report, "");
            continue;
        }
        EXPECT_EQ(outcome.error_message, "Panic occurred calling solve_challenge");
        EXPECT_TRUE(outcome.reports.empty()) << "the solver must not run";
        EXPECT_THAT(report, HasSubstr("src/entry_point.cpp:25:102"));
        EXPECT_THAT(report, EndsWith(*c.report_ending + "\n"));
    }
}

} // namespace
