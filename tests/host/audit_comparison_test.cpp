// audit compares each deterministic field of a record with its replay, and those derived from
// them: every one of them, altered alone, is reported as itself, and the host's own figures (wall
// time, host heap), the limits the call ran under and the challenge's origin are not compared.
#include "host/vek-host/batch/audit_comparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;
using vek::host::audited_values;
using vek::host::record_differences;

// A solve --json record of a solved call.
Json solved_record() {
    return Json::parse(R"({
        "challenge": {"source": "dimacs", "file": "r.cnf", "formula_sha256": "26", "seed": "05",
                      "num_variables": 100, "num_clauses": 350},
        "module_sha256": "98", "hyperparameters": null, "status": "solved", "solved": true,
        "error": null, "reports": 2, "last_report": {"satisfies": true, "verdict": "satisfies"},
        "fuel": {"budget": 9223372036854775807, "consumed": 136853,
                 "remaining": 9223372036854638954},
        "runtime_signature": 3116715462032239792,
        "memory": {"current": 0, "peak": 12612, "total": 13760},
        "host_heap": {"peak": 13236, "allocations": 13},
        "wall_time_ms": 0.127, "solution": "KLUv/SAWsQAAAWQAAAAA"})");
}

std::vector<std::string> differences(const Json& claimed, const Json& replayed) {
    return record_differences(audited_values(claimed), audited_values(replayed));
}

struct Alteration {
    // Where the record is altered, as a JSON pointer, and the field audit names for it.
    const char* pointer;
    const char* field;
    Json value;
};

TEST(AuditComparisonTest, EachComparedFieldAlteredAloneIsReportedAsItself) {
    // Written out rather than taken from audited_fields: a field dropped from the comparison
    // would drop out of a derived table as well.
    const Alteration alterations[] = {
        {"/status", "status", "not_solved"},
        {"/solved", "solved", false},
        {"/error", "error", "scripted failure"},
        {"/reports", "reports", 3},
        {"/last_report", "last_report", {{"satisfies", false}, {"verdict", "satisfies"}}},
        {"/last_report/verdict", "last_report", "breaks clause 3"},
        {"/fuel/consumed", "fuel.consumed", 136854},
        {"/fuel/remaining", "fuel.remaining", 9223372036854638953},
        {"/runtime_signature", "runtime_signature", 3116715462032239793u},
        {"/memory/current", "memory.current", -1},
        {"/memory/peak", "memory.peak", 12613},
        {"/memory/total", "memory.total", 13761},
        {"/solution", "solution", "KLUv/SAWsQAAAWQAAAAB"},
        {"/challenge/num_variables", "challenge.num_variables", 1000000},
        {"/challenge/num_clauses", "challenge.num_clauses", 349},
    };
    const Json replayed = solved_record();
    for (const Alteration& alteration : alterations) {
        Json claimed = solved_record();
        claimed[Json::json_pointer(alteration.pointer)] = alteration.value;
        std::string field_pointer = "/" + std::string(alteration.field);
        std::replace(field_pointer.begin(), field_pointer.end(), '.', '/');
        const Json::json_pointer field(field_pointer);
        EXPECT_EQ(differences(claimed, replayed),
                  std::vector<std::string>{std::string(alteration.field) + ": the record has " +
                                           claimed[field].dump() + ", the replay " +
                                           replayed[field].dump()})
            << alteration.pointer;
    }
}

TEST(AuditComparisonTest, TheHostsFiguresAndTheOriginAreNotCompared) {
    const Json replayed = solved_record();
    for (const char* pointer :
         {"/wall_time_ms", "/host_heap/peak", "/host_heap/allocations", "/challenge/file",
          "/module_sha256", "/timeout_s", "/memory_limit", "/out_of_memory"}) {
        Json claimed = solved_record();
        claimed[Json::json_pointer(pointer)] = "altered";
        EXPECT_EQ(differences(claimed, replayed), std::vector<std::string>{}) << pointer;
    }
    EXPECT_EQ(differences(replayed, replayed), std::vector<std::string>{});
}

// The record with its 64-bit figures written as strings of their digits.
Json with_figures_as_digits(Json record) {
    for (const char* pointer : {"/fuel/budget", "/fuel/remaining", "/runtime_signature"}) {
        Json& figure = record[Json::json_pointer(pointer)];
        figure = figure.dump();
    }
    return record;
}

TEST(AuditComparisonTest, FiguresCompareByValueWhicheverFormEachSideHas) {
    const Json numbers = solved_record();
    const Json digits = with_figures_as_digits(numbers);
    ASSERT_EQ(digits["runtime_signature"], "3116715462032239792");
    EXPECT_EQ(differences(numbers, digits), std::vector<std::string>{});
    EXPECT_EQ(differences(digits, numbers), std::vector<std::string>{});
    EXPECT_EQ(audited_values(digits), audited_values(numbers));

    // A figure that differs is shown as its digits, in whichever form it was written.
    const std::vector<std::string> expected = {
        "fuel.remaining: the record has 9223372036854638953, the replay 9223372036854638954",
        "runtime_signature: the record has 18446744073709551615, the replay "
        "3116715462032239792"};
    Json claimed = numbers;
    claimed["fuel"]["remaining"] = 9223372036854638953;
    claimed["runtime_signature"] = UINT64_MAX;
    for (const Json& record : {claimed, with_figures_as_digits(claimed)}) {
        EXPECT_EQ(differences(record, numbers), expected) << record.dump();
        EXPECT_EQ(differences(record, digits), expected) << record.dump();
    }
    // A null figure stays null: a call that never returned has none.
    claimed = digits;
    claimed["runtime_signature"] = nullptr;
    EXPECT_EQ(differences(claimed, numbers),
              std::vector<std::string>{
                  "runtime_signature: the record has null, the replay 3116715462032239792"});
}

TEST(AuditComparisonTest, AMissingFieldIsNullAndDifferencesComeInTheFieldsOrder) {
    // An out-of-fuel record has no memory counters; a replay that returned has.
    Json claimed = solved_record();
    claimed["memory"] = nullptr;
    claimed.erase("last_report");
    claimed["solution"] = "other";
    EXPECT_EQ(
        differences(claimed, solved_record()),
        (std::vector<std::string>{
            R"(last_report: the record has null, the replay {"satisfies":true,"verdict":"satisfies"})",
            "memory.current: the record has null, the replay 0",
            "memory.peak: the record has null, the replay 12612",
            "memory.total: the record has null, the replay 13760",
            R"(solution: the record has "other", the replay "KLUv/SAWsQAAAWQAAAAA")"}));
}

TEST(AuditComparisonTest, TheSizeFieldsAreThoseTheRecordGivesWhereItGivesThem) {
    using Fields = std::vector<std::string>;
    EXPECT_EQ(vek::host::size_fields(solved_record()),
              (Fields{"challenge.num_variables", "challenge.num_clauses"}));
    Json line = Json::parse(R"({"index": 3, "track": "t", "clause_ratio": 4200,
                                "num_variables": 50, "num_clauses": 210, "status": "solved"})");
    EXPECT_EQ(vek::host::size_fields(line),
              (Fields{"num_variables", "num_clauses", "clause_ratio"}));
    // A file the call could not read has a size of null, which is a claim too.
    line = Json::parse(R"({"index": 3, "file": "f", "num_variables": null, "num_clauses": null})");
    EXPECT_EQ(vek::host::size_fields(line), (Fields{"num_variables", "num_clauses"}));
    // Written before records named their challenge's size, a record claims none.
    Json earlier = solved_record();
    earlier["challenge"].erase("num_variables");
    earlier["challenge"].erase("num_clauses");
    EXPECT_EQ(vek::host::size_fields(earlier), Fields{});
    EXPECT_EQ(differences(earlier, solved_record()), Fields{});
}

TEST(AuditComparisonTest, AValueIsShownWithItsControlsEscaped) {
    Json claimed = solved_record();
    claimed["error"] = "\x1b[8mhidden\xc2\x9b\n";
    EXPECT_EQ(differences(claimed, solved_record()),
              std::vector<std::string>{
                  R"(error: the record has "\u001b[8mhidden\u009b\n", the replay null)"});
}

} // namespace
