// A batch call's result comes out of its bytes as it went in, whichever optional parts it has,
// and bytes cut short are refused rather than read past their end.
#include "host/vek-host/batch/batch_call_result.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vek::host {

// Every part, so that a failed comparison shows which one came back wrong.
void PrintTo(const BatchCallResult& result, std::ostream* out) {
    const CallFigures& figures = result.figures;
    *out << "{line " << testing::PrintToString(result.line) << ", status "
         << testing::PrintToString(figures.status) << ", fuel_consumed "
         << testing::PrintToString(figures.fuel_consumed) << ", wall_time_ms "
         << figures.wall_time_ms << ", error " << testing::PrintToString(figures.error)
         << ", formula_sha256 " << testing::PrintToString(result.formula_sha256)
         << ", load_failure " << testing::PrintToString(result.load_failure) << "}";
}

} // namespace vek::host

namespace {

using vek::host::BatchCallResult;
using vek::host::CallFigures;
using vek::host::decode_batch_call_result;
using vek::host::encode_batch_call_result;

std::vector<BatchCallResult> results() {
    return {
        {R"({"index":0,"status":"solved"})", CallFigures{"solved", 6772, 0.412, ""}, std::nullopt,
         ""},
        {R"({"file":"a.cnf"})", CallFigures{"not_solved", 0, 1e-9, ""}, std::string(64, 'c'), ""},
        {R"({"file":"b.cnf","status":"error"})",
         CallFigures{"error", std::nullopt, 0.0, "b.cnf: cannot read"}, std::nullopt, ""},
        {"", CallFigures{"out_of_fuel", std::nullopt, 3.5, ""}, std::nullopt, ""},
        {"", CallFigures{}, std::nullopt, "cannot load the module m.so: not found"},
        {"x", CallFigures{"solved", INT64_MAX, 1e300, ""}, std::string(""), ""},
        // Every part set, each to its own value, so that a part skipped or read into another's
        // place comes back different.
        {R"({"index":3})", CallFigures{"error", -6772, 2.5, "a message"}, std::string(64, 'd'),
         "cannot load the module n.so"},
    };
}

TEST(BatchCallResultTest, ComesBackAsItWasSent) {
    for (const BatchCallResult& sent : results()) {
        EXPECT_EQ(decode_batch_call_result(encode_batch_call_result(sent)), sent);
    }
}

TEST(BatchCallResultTest, RefusesBytesCutShort) {
    for (const BatchCallResult& sent : results()) {
        std::string bytes = encode_batch_call_result(sent);
        // Tries each proper prefix, from no bytes at all to one byte short; the full length is
        // left out because it is valid. A missing tail must therefore never be taken for an empty
        // or absent last field.
        for (std::size_t size = 0; size < bytes.size(); ++size) {
            EXPECT_THROW(decode_batch_call_result(std::string_view(bytes).substr(0, size)),
                         std::runtime_error)
                << size << " of " << bytes.size();
        }
    }
}

} // namespace
