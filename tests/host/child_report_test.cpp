// The record the module's process sends back: a full round trip, and what survives when the
// process ends in the middle of a call (fuel exhaustion ends it before the call's record).
#include "host/vek-host/run/child_report.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace vek::host {

// Every field, so that a failed comparison shows which one came back wrong.
void PrintTo(const ReturnedCall& call, std::ostream* out) {
    const CallOutcome& outcome = call.outcome;
    *out << "{end_ns " << call.end_ns << ", reports " << testing::PrintToString(outcome.reports)
         << ", report_count " << outcome.report_count << ", error_message "
         << testing::PrintToString(outcome.error_message) << ", callback_errors_released "
         << outcome.callback_errors_released << ", figures {" << call.figures.fuel_remaining << ", "
         << call.figures.runtime_signature << ", " << call.figures.current_memory << ", "
         << call.figures.peak_memory << ", " << call.figures.total_memory << "}, heap {"
         << call.heap.current_bytes << ", " << call.heap.peak_bytes << ", " << call.heap.allocations
         << "}}";
}

} // namespace vek::host

namespace {

using vek::host::ChildReport;
using vek::host::decode_child_report;
using vek::host::ReturnedCall;

// Each number its own and none 0, so that a field skipped, read into another's place or left
// at its default comes back different.
std::vector<ReturnedCall> returned_calls() {
    ReturnedCall failed;
    failed.end_ns = 99;
    failed.outcome.reports = {{1, 0, 1}, {0, 1}};
    failed.outcome.report_count = 4;
    failed.outcome.error_message = "Panic occurred calling solve_challenge";
    failed.outcome.callback_errors_released = 3;
    failed.figures = {-5, 0xfedcba9876543210u, 200, 300, 400};
    failed.heap = {500, 600, 70};
    // No error message and no report kept: the absent parts stay absent.
    ReturnedCall quiet = failed;
    quiet.outcome.reports.clear();
    quiet.outcome.error_message.reset();
    return {failed, quiet};
}

TEST(ChildReportTest, RoundTripsAReturnedCall) {
    for (const ReturnedCall& call : returned_calls()) {
        ChildReport report = decode_child_report(vek::host::encode_call_start(7) +
                                                 vek::host::encode_returned_call(call));
        ASSERT_TRUE(report.start_ns && report.returned);
        EXPECT_EQ(*report.start_ns, 7u);
        EXPECT_EQ(*report.returned, call);
    }
}

TEST(ChildReportTest, ARecordCutShortIsDropped) {
    ReturnedCall call;
    call.outcome.reports = {{1, 1}};
    std::string bytes = vek::host::encode_call_start(5) + vek::host::encode_returned_call(call);
    // Nine bytes must already hold the whole start record, since the start is expected back at
    // every cut from here to one byte short of the end.
    for (std::size_t cut = 9; cut < bytes.size(); ++cut) {
        ChildReport report = decode_child_report(std::string_view(bytes).substr(0, cut));
        EXPECT_EQ(report.start_ns, 5u) << cut;
        EXPECT_FALSE(report.returned) << cut;
    }
}

TEST(ChildReportTest, CarriesARefusedRequestAfterTheStart) {
    std::string bytes = vek::host::encode_call_start(7) +
                        vek::host::encode_out_of_memory({1u << 30, 8, 1u << 20, -3});
    ChildReport report = decode_child_report(bytes);
    EXPECT_EQ(report.start_ns, 7u);
    ASSERT_TRUE(report.out_of_memory);
    EXPECT_EQ(report.out_of_memory->size, 1u << 30);
    EXPECT_EQ(report.out_of_memory->alignment, 8u);
    EXPECT_EQ(report.out_of_memory->limit, 1u << 20);
    EXPECT_EQ(report.out_of_memory->held, -3);
    EXPECT_FALSE(decode_child_report(bytes.substr(0, bytes.size() - 1)).out_of_memory);
}

} // namespace
