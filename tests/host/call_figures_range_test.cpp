// The figures a tally takes from a call's line read back from a file: fuel consumed null or a
// count in 0..2^63-1, a wall time of at least 0 ms; anything else is refused before it is tallied.
#include "host/vek-host/batch/record_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vek::host::figures_in_range;

// Both arguments are spliced in as raw JSON text, so a row of the table picks the type of a figure
// as well as its value: 5 is a number, "5" in quotes a string.
bool in_range(const std::string& fuel, const std::string& wall_time) {
    return figures_in_range(nlohmann::ordered_json::parse(
        R"({"status": "solved", "fuel": )" + fuel + R"(, "wall_time_ms": )" + wall_time + "}"));
}

struct Figures {
    const char* fuel;
    const char* wall_time;
    bool in_range;
};

TEST(CallFiguresRangeTest, TakesFiguresInTheirRangesOnly) {
    // The upper bound is tested on both sides: 2^63 - 1 passes and 2^63 fails, though it still
    // parses as an unsigned integer. 2^64 no longer fits one and parses as a floating-point
    // number, which is refused like 1.0 and 1e3, whole or not. A consumed of null passes, but an
    // absent one does not. For the wall time, even -1e-300 counts as negative.
    const Figures table[] = {
        {R"({"consumed": 0})", "0", true},
        {R"({"consumed": 9223372036854775807})", "0.5", true},
        {R"({"consumed": null})", "1e300", true},
        {R"({"consumed": 6772, "budget": 10000})", "0.0", true},
        {R"({"consumed": -0})", "3", true},
        {R"({"consumed": -1})", "0", false},
        {R"({"consumed": -9223372036854775808})", "0", false},
        {R"({"consumed": 9223372036854775808})", "0", false},
        {R"({"consumed": 18446744073709551615})", "0", false},
        {R"({"consumed": 18446744073709551616})", "0", false},
        {R"({"consumed": 1.0})", "0", false},
        {R"({"consumed": 1e3})", "0", false},
        {R"({"consumed": "5"})", "0", false},
        {R"({"consumed": true})", "0", false},
        {R"({"consumed": [5]})", "0", false},
        {R"({"budget": 5})", "0", false},
        {"5", "0", false},
        {"null", "0", false},
        {R"({"consumed": 5})", "-1", false},
        {R"({"consumed": 5})", "-1e-300", false},
        {R"({"consumed": 5})", "-9223372036854775808", false},
        {R"({"consumed": 5})", R"("1")", false},
        {R"({"consumed": 5})", "null", false},
        {R"({"consumed": 5})", "[1]", false},
    };
    for (const Figures& figures : table) {
        EXPECT_EQ(in_range(figures.fuel, figures.wall_time), figures.in_range)
            << "fuel " << figures.fuel << ", wall time " << figures.wall_time;
    }
}

// An absent key must give false rather than an exception, which would fail the test too. The three
// lines lack the wall time, the fuel, and both.
TEST(CallFiguresRangeTest, RefusesALineWithoutItsFigures) {
    using Json = nlohmann::ordered_json;
    EXPECT_FALSE(figures_in_range(Json::parse(R"({"fuel": {"consumed": 5}})")));
    EXPECT_FALSE(figures_in_range(Json::parse(R"({"wall_time_ms": 1})")));
    EXPECT_FALSE(figures_in_range(Json::parse(R"({})")));
}

} // namespace
