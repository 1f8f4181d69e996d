// The lines batch, sweep and merge write name their fields in one order wherever they are
// written, each behind its record head.
#include "host/vek-host/batch/record_lines.h"

#include "host/vek-host/io/seed_hex.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Json = nlohmann::ordered_json;

// 64 hex digits for 32 bytes; the parsed seed must print back as this same text.
const std::string kSeed = "0a" + std::string(62, '0');
// The rule's wording is part of the output, so a change to it has to be made here as well.
const std::string kRule = "\"seed_rule\":\"seed i = first seed with bytes 0..7, read as a "
                          "little-endian u64, plus i (wrapping); bytes 8..31 unchanged\"";

// The limit goes in as the text 2K and must come out as the number 2048. The fuel of 500 is absent
// from a call line's settings, but a sweep's identity names it.
vek::host::ModuleOptions module() {
    vek::host::ModuleOptions options;
    options.fuel = 500;
    options.hyperparameters = "{\"walk\":1}";
    options.timeout_seconds = 0.5;
    options.memory_limit = "2K";
    options.module_sha256 = "ab";
    options.metering_sha256 = "ef";
    return options;
}

// What a call was run with, as a call line names it after its head.
const std::string kSettings = "\"module_sha256\":\"ab\",\"metering_sha256\":\"ef\","
                              "\"hyperparameters\":\"{\\\"walk\\\":1}\","
                              "\"timeout_s\":0.5,\"memory_limit\":2048";

// The expected lines are compared as dumped text, so a field that moves fails as surely as one
// that changes. That works because ordered_json keeps insertion order, with the record's own
// fields coming last.
TEST(RecordLinesTest, ACallLineNamesItsHeadAndSettingsBeforeTheRecord) {
    const Json record = {{"status", "solved"}};
    vek::host::CallLineHead head;
    head.index = 7;
    head.seed = vek::host::parse_seed_hex(kSeed);
    head.track = "num_variables=20,clause_ratio=4000";
    head.clause_ratio = 4000;
    // 20 variables and 80 clauses agree with the ratio of 4000, which counts clauses per thousand
    // variables: 20 * 4000 / 1000 = 80.
    head.size = {20, 80};
    EXPECT_EQ(vek::host::call_line(head, module(), record).dump(),
              "{\"record\":\"call\",\"schema_version\":2,\"index\":7,\"seed\":\"" + kSeed +
                  "\",\"track\":\"num_variables=20,clause_ratio=4000\",\"clause_ratio\":4000,"
                  "\"num_variables\":20,\"num_clauses\":80," +
                  kSettings + ",\"status\":\"solved\"}");

    // With the track empty, the line names the file and its hash instead. The clause ratio is
    // still 4000 in the head, yet it is left out, since it goes with the track.
    head.track.clear();
    head.file = "a.cnf";
    head.formula_sha256 = "cd";
    EXPECT_EQ(vek::host::call_line(head, module(), record).dump(),
              "{\"record\":\"call\",\"schema_version\":2,\"index\":7,\"seed\":\"" + kSeed +
                  "\",\"file\":\"a.cnf\",\"formula_sha256\":\"cd\",\"num_variables\":20,"
                  "\"num_clauses\":80," +
                  kSettings + ",\"status\":\"solved\"}");
}

TEST(RecordLinesTest, WhatACallLineCouldNotTellOrWasNotGivenIsNull) {
    // Index and seed keep their defaults, 0 and 32 zero bytes, and are written as such. The size
    // and the formula hash were never set, so they appear as null rather than being dropped, and
    // an empty record adds nothing after the settings.
    vek::host::CallLineHead head;
    head.file = "missing.cnf";
    vek::host::ModuleOptions defaults;
    defaults.module_sha256 = "ab";
    EXPECT_EQ(vek::host::call_line(head, defaults, Json::object()).dump(),
              "{\"record\":\"call\",\"schema_version\":2,\"index\":0,\"seed\":\"" +
                  std::string(64, '0') +
                  "\",\"file\":\"missing.cnf\",\"formula_sha256\":null,\"num_variables\":null,"
                  "\"num_clauses\":null,\"module_sha256\":\"ab\",\"metering_sha256\":null,"
                  "\"hyperparameters\":null,\"timeout_s\":null,\"memory_limit\":null}");
}

TEST(RecordLinesTest, ABatchNamesItselfInOneOrder) {
    vek::host::BatchDescription batch;
    batch.track = "num_variables=20,clause_ratio=4000";
    batch.seeds = 10;
    batch.first_seed = vek::host::parse_seed_hex(kSeed);
    batch.jobs = 4;
    // The budget is written as a string: this value is beyond 2^53, and a JSON reader that holds
    // numbers as doubles would round it.
    batch.fuel_budget = INT64_MAX;
    batch.module_sha256 = "ab";
    EXPECT_EQ(vek::host::batch_identity(batch).dump(),
              "{\"track\":\"num_variables=20,clause_ratio=4000\",\"seeds\":10,\"first_seed\":\"" +
                  kSeed + "\"," + kRule +
                  ",\"module_sha256\":\"ab\",\"metering_sha256\":null,\"jobs\":4,"
                  "\"fuel_budget\":\"9223372036854775807\","
                  "\"hyperparameters\":null,\"timeout_s\":null,\"memory_limit\":null}");

    // Clearing the track makes the batch name its files in the same place. The shard, which had no
    // field at all while unset, now stands between the hashes and the jobs; the other optional
    // settings were null until given.
    batch.track.clear();
    batch.files = {"a.cnf", "b.cnf"};
    batch.shard = vek::host::BatchShard{1, 2};
    batch.fuel_budget = 500;
    batch.hyperparameters = "{}";
    batch.timeout_s = 1.5;
    batch.memory_limit = 4096;
    batch.metering_sha256 = "ef";
    EXPECT_EQ(vek::host::batch_identity(batch).dump(),
              "{\"files\":[\"a.cnf\",\"b.cnf\"],\"seeds\":10,\"first_seed\":\"" + kSeed + "\"," +
                  kRule +
                  ",\"module_sha256\":\"ab\",\"metering_sha256\":\"ef\",\"shard\":\"1/2\","
                  "\"jobs\":4,\"fuel_budget\":\"500\","
                  "\"hyperparameters\":\"{}\",\"timeout_s\":1.5,\"memory_limit\":4096}");
}

TEST(RecordLinesTest, ASweepNamesItselfAndItsTracksInTheirOrders) {
    const vek::host::ModuleOptions options = module();
    auto first_seed = vek::host::parse_seed_hex(kSeed);
    // This tail is shared by the track's and the sweep's identity, closing brace included. Here
    // the hashes follow the settings, whereas a batch puts them before its jobs and fuel.
    const std::string settings = "\"fuel_budget\":\"500\",\"hyperparameters\":\"{\\\"walk\\\":1}\","
                                 "\"timeout_s\":0.5,\"memory_limit\":2048,\"module_sha256\":\"ab\","
                                 "\"metering_sha256\":\"ef\"}";
    EXPECT_EQ(vek::host::sweep_track_identity("t", 3, first_seed, options, std::nullopt).dump(),
              "{\"track\":\"t\",\"seeds\":3,\"first_seed\":\"" + kSeed + "\"," + kRule + "," +
                  settings);
    EXPECT_EQ(vek::host::sweep_identity({1000, 2000}, {4200}, 3, first_seed, options, std::nullopt)
                  .dump(),
              "{\"variables\":[1000,2000],\"ratios\":[4200],\"seeds\":3,\"first_seed\":\"" + kSeed +
                  "\"," + kRule + "," + settings);
    // A sweep of one shard names it last, in its header and in its tracks' summaries.
    const vek::host::BatchShard shard{1, 4};
    // Dropping the last character of the settings removes their closing brace, so that the shard
    // can follow as the final field.
    EXPECT_EQ(vek::host::sweep_track_identity("t", 3, first_seed, options, shard).dump(),
              "{\"track\":\"t\",\"seeds\":3,\"first_seed\":\"" + kSeed + "\"," + kRule + "," +
                  settings.substr(0, settings.size() - 1) + ",\"shard\":\"1/4\"}");
    // Only the value is checked here; at() throws if the field is missing, which fails the test
    // too.
    EXPECT_EQ(vek::host::sweep_identity({1000}, {4200}, 3, first_seed, options, shard)
                  .at("shard")
                  .get<std::string>(),
              "1/4");
    // An optional that is reset and a limit that is an empty string both mean "not given", and
    // each must come out as null.
    vek::host::ModuleOptions plain = options;
    plain.hyperparameters.reset();
    plain.timeout_seconds.reset();
    plain.memory_limit.clear();
    Json identity = vek::host::sweep_identity({1000}, {4200}, 3, first_seed, plain, std::nullopt);
    // Three values that are not name and value pairs make a JSON array, so the settings are
    // compared in one step.
    EXPECT_EQ(Json({identity["hyperparameters"], identity["timeout_s"], identity["memory_limit"]}),
              Json({nullptr, nullptr, nullptr}));
}

TEST(RecordLinesTest, SummariesAndHeadersAreLinesOfTheirOwn) {
    // The inner braces pair a name with a value, so the argument is an object, and it is nested
    // whole under the key that repeats the record's kind.
    EXPECT_EQ(vek::host::summary_line({{"track", "t"}}).dump(),
              "{\"record\":\"summary\",\"schema_version\":2,\"summary\":{\"track\":\"t\"}}");
    EXPECT_EQ(vek::host::sweep_header_line({{"seeds", 3}}).dump(),
              "{\"record\":\"sweep\",\"schema_version\":2,\"sweep\":{\"seeds\":3}}");
}

} // namespace
