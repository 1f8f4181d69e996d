// The lines batch, sweep and merge write name their fields in one order wherever they are
// written: the order their readers, and the outputs people keep, have always had.
#include "host/vek-host/batch/record_lines.h"

#include "host/vek-host/io/seed_hex.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Json = nlohmann::ordered_json;

const std::string kSeed = "0a" + std::string(62, '0');
const std::string kRule = "\"seed_rule\":\"seed i = first seed with bytes 0..7, read as a "
                          "little-endian u64, plus i (wrapping); bytes 8..31 unchanged\"";

vek::host::ModuleOptions module() {
    vek::host::ModuleOptions options;
    options.fuel = 500;
    options.hyperparameters = "{\"walk\":1}";
    options.module_sha256 = "ab";
    return options;
}

TEST(RecordLinesTest, ACallLineNamesItsCallBeforeTheRecord) {
    const Json record = {{"module_sha256", "ab"}, {"status", "solved"}};
    vek::host::CallLineHead head;
    head.index = 7;
    head.seed = vek::host::parse_seed_hex(kSeed);
    head.track = "num_variables=20,clause_ratio=4000";
    EXPECT_EQ(vek::host::call_line(head, record).dump(),
              "{\"index\":7,\"seed\":\"" + kSeed +
                  "\",\"track\":\"num_variables=20,clause_ratio=4000\",\"module_sha256\":\"ab\","
                  "\"status\":\"solved\"}");

    head.track.clear();
    head.file = "a.cnf";
    EXPECT_EQ(vek::host::call_line(head, record).dump(),
              "{\"index\":7,\"seed\":\"" + kSeed +
                  "\",\"file\":\"a.cnf\",\"formula_sha256\":null,\"module_sha256\":\"ab\","
                  "\"status\":\"solved\"}");
    head.formula_sha256 = "cd";
    EXPECT_EQ(vek::host::call_line(head, record)["formula_sha256"], "cd");
}

TEST(RecordLinesTest, ASweepsCallLineNamesItsTrackFirstAndOnce) {
    const Json call = {{"index", 2}, {"seed", kSeed}, {"track", "t"}, {"status", "solved"}};
    EXPECT_EQ(vek::host::sweep_call_line("t", call).dump(),
              "{\"track\":\"t\",\"index\":2,\"seed\":\"" + kSeed + "\",\"status\":\"solved\"}");
}

TEST(RecordLinesTest, ABatchNamesItselfInOneOrder) {
    vek::host::BatchDescription batch;
    batch.track = "num_variables=20,clause_ratio=4000";
    batch.seeds = 10;
    batch.first_seed = vek::host::parse_seed_hex(kSeed);
    batch.jobs = 4;
    batch.fuel_budget = 500;
    batch.module_sha256 = "ab";
    EXPECT_EQ(vek::host::batch_identity(batch).dump(),
              "{\"track\":\"num_variables=20,clause_ratio=4000\",\"seeds\":10,\"first_seed\":\"" +
                  kSeed + "\"," + kRule +
                  ",\"module_sha256\":\"ab\",\"jobs\":4,\"fuel_budget\":500}");

    batch.track.clear();
    batch.files = {"a.cnf", "b.cnf"};
    batch.shard = vek::host::BatchShard{1, 2};
    EXPECT_EQ(vek::host::batch_identity(batch).dump(),
              "{\"files\":[\"a.cnf\",\"b.cnf\"],\"seeds\":10,\"first_seed\":\"" + kSeed + "\"," +
                  kRule +
                  ",\"module_sha256\":\"ab\",\"shard\":\"1/2\",\"jobs\":4,\"fuel_budget\":500}");
}

TEST(RecordLinesTest, ASweepNamesItselfAndItsTracksInTheirOrders) {
    const vek::host::ModuleOptions options = module();
    auto first_seed = vek::host::parse_seed_hex(kSeed);
    EXPECT_EQ(vek::host::sweep_track_identity("t", 3, first_seed, options).dump(),
              "{\"track\":\"t\",\"seeds\":3,\"first_seed\":\"" + kSeed + "\"," + kRule +
                  ",\"fuel_budget\":500,\"module_sha256\":\"ab\"}");
    EXPECT_EQ(vek::host::sweep_identity({1000, 2000}, {4200}, 3, first_seed, options).dump(),
              "{\"variables\":[1000,2000],\"ratios\":[4200],\"seeds\":3,\"first_seed\":\"" + kSeed +
                  "\"," + kRule +
                  ",\"fuel_budget\":500,\"hyperparameters\":\"{\\\"walk\\\":1}\","
                  "\"module_sha256\":\"ab\"}");
    vek::host::ModuleOptions plain = options;
    plain.hyperparameters.reset();
    EXPECT_EQ(vek::host::sweep_identity({1000}, {4200}, 3, first_seed, plain)["hyperparameters"],
              nullptr);
}

TEST(RecordLinesTest, SummariesAndHeadersAreLinesOfTheirOwn) {
    EXPECT_EQ(vek::host::summary_line({{"track", "t"}}).dump(), "{\"summary\":{\"track\":\"t\"}}");
    EXPECT_EQ(vek::host::sweep_header_line({{"seeds", 3}}).dump(), "{\"sweep\":{\"seeds\":3}}");
}

} // namespace
