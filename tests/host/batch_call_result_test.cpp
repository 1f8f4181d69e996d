// A batch call's result comes out of its bytes as it went in, whichever optional parts it has,
// and bytes cut short are refused rather than read past their end.
#include "host/vek-host/batch/batch_call_result.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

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
    };
}

TEST(BatchCallResultTest, ComesBackAsItWasSent) {
    for (const BatchCallResult& sent : results()) {
        BatchCallResult received = decode_batch_call_result(encode_batch_call_result(sent));
        EXPECT_EQ(received.line, sent.line);
        EXPECT_EQ(received.figures.status, sent.figures.status);
        EXPECT_EQ(received.figures.fuel_consumed, sent.figures.fuel_consumed) << sent.line;
        EXPECT_EQ(received.figures.wall_time_ms, sent.figures.wall_time_ms);
        EXPECT_EQ(received.figures.error, sent.figures.error);
        EXPECT_EQ(received.formula_sha256, sent.formula_sha256) << sent.line;
        EXPECT_EQ(received.load_failure, sent.load_failure);
    }
}

TEST(BatchCallResultTest, RefusesBytesCutShort) {
    for (const BatchCallResult& sent : results()) {
        std::string bytes = encode_batch_call_result(sent);
        for (std::size_t size = 0; size < bytes.size(); ++size) {
            EXPECT_THROW(decode_batch_call_result(std::string_view(bytes).substr(0, size)),
                         std::runtime_error)
                << size << " of " << bytes.size();
        }
    }
}

} // namespace
