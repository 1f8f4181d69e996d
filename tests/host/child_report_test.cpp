// The record the module's process sends back: a full round trip, and what survives when the
// process ends in the middle of a call (fuel exhaustion ends it before the call's record).
#include "host/vek-host/run/child_report.h"

#include <gtest/gtest.h>

namespace {

using vek::host::ChildReport;
using vek::host::decode_child_report;
using vek::host::ReturnedCall;

TEST(ChildReportTest, RoundTripsAReturnedCall) {
    ReturnedCall call;
    call.end_ns = 99;
    call.outcome.reports = {{1, 0, 1}};
    call.outcome.report_count = 2;
    call.outcome.error_message = "Panic occurred calling solve_challenge";
    call.outcome.callback_errors_released = 2;
    call.figures = {-5, 0xfedcba9876543210u, 0, 300, 400};
    call.heap = {1, 2, 3};
    ChildReport report = decode_child_report(vek::host::encode_call_start(7) +
                                             vek::host::encode_returned_call(call));
    ASSERT_TRUE(report.start_ns && report.returned);
    EXPECT_EQ(*report.start_ns, 7u);
    const ReturnedCall& back = *report.returned;
    EXPECT_EQ(back.end_ns, 99u);
    EXPECT_EQ(back.outcome.reports, call.outcome.reports);
    EXPECT_EQ(back.outcome.report_count, 2u);
    EXPECT_EQ(back.outcome.error_message, call.outcome.error_message);
    EXPECT_EQ(back.outcome.callback_errors_released, 2u);
    EXPECT_EQ(back.figures.fuel_remaining, -5);
    EXPECT_EQ(back.figures.runtime_signature, 0xfedcba9876543210u);
    EXPECT_EQ(back.figures.peak_memory, 300);
    EXPECT_EQ(back.figures.total_memory, 400);
    EXPECT_EQ(back.heap.peak_bytes, 2);
    EXPECT_EQ(back.heap.allocations, 3);
}

TEST(ChildReportTest, ARecordCutShortIsDropped) {
    ReturnedCall call;
    call.outcome.reports = {{1, 1}};
    std::string bytes = vek::host::encode_call_start(5) + vek::host::encode_returned_call(call);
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
