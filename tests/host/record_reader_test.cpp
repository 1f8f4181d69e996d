// The lines of records read back: what a summary, a call line and solve's record give their
// readers, and each refusal in the words the reader has always used, with the place it names.
#include "host/vek-host/batch/batch_seeds.h"
#include "host/vek-host/batch/batch_tally.h"
#include "host/vek-host/batch/record_fields.h"
#include "host/vek-host/batch/record_lines.h"
#include "host/vek-host/batch/record_reader.h"
#include "host/vek-host/batch/record_values.h"
#include "host/vek-host/io/seed_hex.h"
#include "host/vek-host/sys/errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;
using vek::host::RecordFields;

// Sixty-four hexadecimal digits, the length that a seed's refusal text asks for: byte 0 is 0a and
// the other 31 bytes are zero. The same text is written into the test lines and expected back from
// the readers, so it has to stay a valid seed.
const std::string kSeed = "0a" + std::string(62, '0');

// A line as its reader meets it: printed and parsed again, so that a count is unsigned as the
// parser makes it.
Json as_read(const Json& written) {
    // An int literal such as 10 is held as signed until it has been through the parser, which
    // makes it unsigned. A negative stays signed, and 4.0 is printed with its decimal point, so it
    // comes back as a double. The cases that refuse a fraction rely on that last step.
    return Json::parse(written.dump());
}

// A refusal's message, or "accepted" when `read` takes the line.
std::string refusal(const std::function<void()>& read) {
    // Only InputError counts as a refusal. Another exception, such as one from the JSON library,
    // passes through and fails the test, so a reader that trips over a bad field cannot be taken
    // for one that refuses it properly.
    try {
        read();
    } catch (const vek::host::InputError& error) {
        return error.what();
    }
    // This word shares the result with real messages, so the tables below can hold both outcomes
    // in one string column.
    return "accepted";
}

// One row of a refusal table. The edit is made in place on a fresh good line and may replace the
// whole of it; the message is the full text of the refusal, place included, or "accepted".
struct Case {
    const char* name;
    std::function<void(Json&)> edit;
    std::string message;
};

// --- A batch's summary, as merge reads a shard's output ---

Json good_summary() {
    // A list of pairs that each begin with a string becomes a JSON object, in the order written.
    // This batch is given by a track, with no files and none of the optional fields, so a case
    // adds what it needs and each refusal comes from its own edit.
    return {{"track", "num_variables=20,clause_ratio=4000"},
            {"seeds", 10},
            {"first_seed", kSeed},
            {"seed_rule", vek::host::kBatchSeedRule},
            {"module_sha256", "ab"},
            {"jobs", 2},
            {"fuel_budget", 100},
            {"elapsed_ms", 1.5}};
}

// The fields are wrapped inside the lambda, so a refusal raised while wrapping is caught as well
// as one raised while reading. With this wording a missing field and one of the wrong type give
// the same message, "has no valid", as the "no track" and "track a number" cases show.
std::string summary_refusal(const Json& summary) {
    return refusal([&] {
        vek::host::read_batch_summary(RecordFields(summary, "out line 7", "the summary",
                                                   RecordFields::Wording::no_valid_field));
    });
}

TEST(RecordReaderTest, ASummaryWrittenIsReadBackAsItsBatch) {
    // The first round trip fills every optional field and uses files; the second, further down,
    // uses a track and leaves the optional fields out. Between them they cover both ways of naming
    // a batch's input.
    vek::host::BatchDescription written;
    written.files = {"a.cnf", "b.cnf"};
    written.seeds = 3;
    written.first_seed = vek::host::parse_seed_hex(kSeed);
    written.jobs = 4;
    // The largest budget there is, 2^63-1. It comes back exact only if no step on the way turns it
    // into a double, which would round it to 2^63.
    written.fuel_budget = INT64_MAX;
    written.shard = vek::host::BatchShard{2, 3};
    written.module_sha256 = "cd";
    written.metering_sha256 = "ef";
    written.hyperparameters = "{}";
    written.timeout_s = 0.25;
    written.memory_limit = 4096;
    Json summary = vek::host::batch_identity(written);
    // The elapsed time is set beside the batch's identity, since the reader returns it next to the
    // batch and not within it.
    summary["elapsed_ms"] = 12.5;
    summary = as_read(summary);

    vek::host::SummarisedBatch read = vek::host::read_batch_summary(
        RecordFields(summary, "out line 1", "the summary", RecordFields::Wording::no_valid_field));
    EXPECT_EQ(read.batch.files, written.files);
    // A batch given by files has no track, and the reader reports that as an empty string, not as
    // a refusal.
    EXPECT_EQ(read.batch.track, "");
    EXPECT_EQ(read.batch.seeds, 3u);
    EXPECT_EQ(read.batch.first_seed, written.first_seed);
    EXPECT_EQ(read.batch.jobs, 4u);
    EXPECT_EQ(read.batch.fuel_budget, INT64_MAX);
    EXPECT_EQ(read.batch.module_sha256, "cd");
    EXPECT_EQ(read.batch.metering_sha256, "ef");
    EXPECT_EQ(read.batch.hyperparameters, "{}");
    EXPECT_EQ(read.batch.timeout_s, 0.25);
    EXPECT_EQ(read.batch.memory_limit, 4096u);
    EXPECT_EQ(read.shard.text(), "2/3");
    // The shard is the output's, not the batch's: merge sets the merged batch's itself.
    EXPECT_FALSE(read.batch.shard);
    EXPECT_EQ(read.elapsed_ms, 12.5);

    // The same description is reused, so whatever the first half set must be cleared here. A field
    // left over would be written into the second summary and break the checks that it is absent.
    written.files.clear();
    written.track = "num_variables=20,clause_ratio=4000";
    written.shard.reset();
    written.hyperparameters.reset();
    written.timeout_s.reset();
    written.memory_limit.reset();
    written.metering_sha256.reset();
    summary = vek::host::batch_identity(written);
    // An elapsed time of zero written as an integer is accepted too: the lower bound is included,
    // and the number need not be a double.
    summary["elapsed_ms"] = 0;
    summary = as_read(summary);
    read = vek::host::read_batch_summary(
        RecordFields(summary, "out line 1", "the summary", RecordFields::Wording::no_valid_field));
    EXPECT_EQ(read.batch.track, written.track);
    EXPECT_TRUE(read.batch.files.empty());
    // A summary without a shard reads as shard 0 of 1, the whole batch, so a caller always has a
    // shard to work with.
    EXPECT_EQ(read.shard.text(), "0/1");
    // One check for four optionals: it passes only when none of them holds a value.
    EXPECT_FALSE(read.batch.hyperparameters || read.batch.timeout_s || read.batch.memory_limit ||
                 read.batch.metering_sha256);
}

TEST(RecordReaderTest, ASummaryIsRefusedInMergesWords) {
    // The start shared by the messages for a field that is missing or of the wrong type. A field
    // of the right type with an unusable value gets a message of its own instead, such as the one
    // for zero seeds.
    const std::string no_valid = "out line 7: the summary has no valid ";
    const std::vector<Case> cases = {
        {"good", [](Json&) {}, "accepted"},
        {"no track", [](Json& s) { s.erase("track"); }, no_valid + "\"track\""},
        {"track a number", [](Json& s) { s["track"] = 3; }, no_valid + "\"track\""},
        {"not an object", [](Json& s) { s = 3; }, no_valid + "\"track\""},
        {"files empty",
         [](Json& s) {
             // With the track gone, the empty list is the only input named. The refusal is then
             // about the list itself, and not about a missing track, so an empty list is not
             // treated as if no files were given.
             s.erase("track");
             s["files"] = Json::array();
         },
         "out line 7: the summary's files is not a list of paths"},
        {"files not all paths", [](Json& s) { s["files"] = {"a.cnf", 1}; },
         "out line 7: the summary's files is not a list of paths"},
        {"seeds zero", [](Json& s) { s["seeds"] = 0; },
         "out line 7: the summary's seeds is no count of this vek-host's batches"},
        {"seeds a fraction", [](Json& s) { s["seeds"] = 10.5; }, no_valid + "\"seeds\""},
        {"seeds negative", [](Json& s) { s["seeds"] = -1; }, no_valid + "\"seeds\""},
        {"two files' seeds that can be counted",
         [](Json& s) {
             // The track is left in place here, yet the files decide how the seeds are counted: a
             // summary that has files is read by them.
             s["files"] = {"a", "b"};
             // The seeds are counted per file, and the total must fit in 64 bits. UINT64_MAX / 2
             // is 9223372036854775807, and twice that is 18446744073709551614, one below the
             // largest count.
             s["seeds"] = UINT64_MAX / 2;
         },
         "accepted"},
        {"two files' seeds beyond a count",
         [](Json& s) {
             s["files"] = {"a", "b"};
             // One seed more for each file makes 9223372036854775808 times 2, which is 2^64 and
             // would wrap to 0. The reader has to refuse it before it multiplies.
             s["seeds"] = UINT64_MAX / 2 + 1;
         },
         "out line 7: the summary's seeds is no count of this vek-host's batches"},
        {"no module", [](Json& s) { s.erase("module_sha256"); }, no_valid + "\"module_sha256\""},
        {"metering not text", [](Json& s) { s["metering_sha256"] = 3; },
         no_valid + "\"metering_sha256\""},
        {"another seed rule", [](Json& s) { s["seed_rule"] = "seed i = i"; },
         "out line 7: the summary's seed rule is not this vek-host's: seed i = first seed with "
         "bytes 0..7, read as a little-endian u64, plus i (wrapping); bytes 8..31 unchanged"},
        {"first seed cut short", [](Json& s) { s["first_seed"] = "0a"; },
         "out line 7: the summary's first_seed: invalid seed '0a': expected exactly 64 "
         "hexadecimal digits (32 bytes, byte 0 first), but it has 2 characters"},
        {"no jobs", [](Json& s) { s.erase("jobs"); }, no_valid + "\"jobs\""},
        {"largest budget", [](Json& s) { s["fuel_budget"] = INT64_MAX; }, "accepted"},
        {"largest budget as digits", [](Json& s) { s["fuel_budget"] = "9223372036854775807"; },
         "accepted"},
        {"budget beyond 2^63-1", [](Json& s) { s["fuel_budget"] = std::uint64_t{INT64_MAX} + 1; },
         "out line 7: the summary's fuel_budget 9223372036854775808 is outside "
         "0..9223372036854775807"},
        {"budget negative", [](Json& s) { s["fuel_budget"] = -1; },
         "out line 7: the summary's fuel_budget -1 is outside 0..9223372036854775807"},
        {"budget a fraction", [](Json& s) { s["fuel_budget"] = 1.5; },
         no_valid + "\"fuel_budget\""},
        {"budget's digits padded", [](Json& s) { s["fuel_budget"] = "0100"; },
         no_valid + "\"fuel_budget\""},
        {"elapsed a string", [](Json& s) { s["elapsed_ms"] = "1"; }, no_valid + "\"elapsed_ms\""},
        {"elapsed negative", [](Json& s) { s["elapsed_ms"] = -0.5; },
         "out line 7: the summary's elapsed_ms is negative"},
        {"shard", [](Json& s) { s["shard"] = "2/3"; }, "accepted"},
        {"shard beyond its count", [](Json& s) { s["shard"] = "3/3"; },
         "out line 7: the summary's shard: --shard: expected I/N, shard I of N with 0 <= I < N "
         "(e.g. 0/4), got \"3/3\""},
        // The first field missing, in the order they are read, is the one named.
        {"seeds and jobs missing",
         [](Json& s) {
             s.erase("jobs");
             s.erase("seeds");
         },
         no_valid + "\"seeds\""},
    };
    for (const Case& test : cases) {
        // Each case starts from a new good summary, so one edit cannot leak into the next. The
        // edit comes before the round trip through text, so the reader sees the number types the
        // parser would give it.
        Json summary = good_summary();
        test.edit(summary);
        EXPECT_EQ(summary_refusal(as_read(summary)), test.message) << test.name;
    }
}

TEST(RecordReaderTest, ASummarysFiguresAreComparedWithTheLinesOneByOne) {
    // Four calls with known figures. The two fuel figures, 10 and 30, give p50 10, p90 30 and max
    // 30. The wall times in order are 0.5, 1.5, 2.0 and 4.0, which gives p50 1.5 (the second), p90
    // 4.0 and max 4.0. Two of four solved is a rate of 0.5. The expected messages below all rest
    // on these numbers.
    vek::host::BatchTally tally;
    tally.add(0, vek::host::CallFigures{"solved", 10, 1.5, ""});
    tally.add(1, vek::host::CallFigures{"solved", 30, 0.5, ""});
    tally.add(2, vek::host::CallFigures{"out_of_fuel", std::nullopt, 2.0, ""});
    tally.add(3, vek::host::CallFigures{"timed_out", std::nullopt, 4.0, ""});
    // The tally's own figures serve as the correct summary, so every difference found later comes
    // from an edit.
    const Json counted = as_read(tally.figures_json());
    // Gives the differences found, or a refusal's message as the only entry of the list. Both
    // outcomes can then be compared in the same way, and a refusal cannot pass for an empty list
    // of differences.
    auto differences = [&](const Json& written) {
        const Json summary = as_read(written);
        std::vector<std::string> found;
        std::string refused = refusal([&] {
            found = tally.figure_differences(RecordFields(summary, "out line 4", "the summary",
                                                          RecordFields::Wording::no_valid_field),
                                             "");
        });
        return refused == "accepted" ? found : std::vector<std::string>{refused};
    };
    // Works on a copy of the correct figures, so edits do not add up. The pointer form reaches a
    // nested value: "/fuel_consumed/p90" changes that one rank and leaves p50 and max alone.
    auto edited = [&](const char* pointer, const Json& value) {
        Json summary = counted;
        summary[Json::json_pointer(pointer)] = value;
        return summary;
    };
    using Lines = std::vector<std::string>;
    // The starting point for the rest: unaltered figures must give no difference at all, or the
    // single-line lists below would prove nothing.
    EXPECT_EQ(differences(counted), Lines{});
    // Each figure altered alone is reported as itself, a percentile's ranks each on its own.
    EXPECT_EQ(differences(edited("/solved", 4)), Lines{"solved: the summary has 4, the lines 2"});
    // Values are printed as JSON, so the double keeps its decimal point and the message says 1.0,
    // not 1.
    EXPECT_EQ(differences(edited("/solve_rate", 1.0)),
              Lines{"solve_rate: the summary has 1.0, the lines 0.5"});
    EXPECT_EQ(differences(edited("/not_solved", 1)),
              Lines{"not_solved: the summary has 1, the lines 0"});
    EXPECT_EQ(differences(edited("/timed_out", 0)),
              Lines{"timed_out: the summary has 0, the lines 1"});
    EXPECT_EQ(differences(edited("/out_of_fuel", 0)),
              Lines{"out_of_fuel: the summary has 0, the lines 1"});
    EXPECT_EQ(differences(edited("/out_of_memory", 1)),
              Lines{"out_of_memory: the summary has 1, the lines 0"});
    EXPECT_EQ(differences(edited("/errors", 1)), Lines{"errors: the summary has 1, the lines 0"});
    EXPECT_EQ(differences(edited("/fuel_consumed/p50", 30)),
              Lines{"fuel_consumed.p50: the summary has 30, the lines 10"});
    EXPECT_EQ(differences(edited("/fuel_consumed/p90", 10)),
              Lines{"fuel_consumed.p90: the summary has 10, the lines 30"});
    EXPECT_EQ(differences(edited("/wall_time_ms/max", 2.0)),
              Lines{"wall_time_ms.max: the summary has 2.0, the lines 4.0"});
    // Null in place of the percentiles is a permitted value, so this is a difference and not a
    // refusal. It is reported once for the whole object, with the lines' figures printed as JSON,
    // and not once for each rank.
    EXPECT_EQ(
        differences(edited("/fuel_consumed", nullptr)),
        Lines{R"(fuel_consumed: the summary has null, the lines {"p50":10,"p90":30,"max":30})"});
    // A percentile's ranks are compared by their names, in whatever order the summary has them.
    EXPECT_EQ(differences(edited("/wall_time_ms", {{"max", 4.0}, {"p90", 4.0}, {"p50", 1.5}})),
              Lines{});
    // Schema version 1 has no "timed_out", and counts the timed-out calls as not solved.
    Json first_version = counted;
    first_version.erase("timed_out");
    // The tally has no plain unsolved call and one that timed out, so the older way of counting
    // gives 0 + 1 = 1.
    first_version["not_solved"] = 1;
    EXPECT_EQ(differences(first_version), Lines{});
    // The same 0 that was right beside a "timed_out" field is wrong without one, and the message
    // shows the count of 1 that the lines give under the older rule.
    first_version["not_solved"] = 0;
    EXPECT_EQ(differences(first_version), Lines{"not_solved: the summary has 0, the lines 1"});
    // Every summary gives these three; what it gives must be of its type.
    Json without = counted;
    // Only a missing "timed_out" is excused. Another count that is missing refuses the whole
    // summary, before any difference is returned.
    without.erase("out_of_fuel");
    EXPECT_EQ(differences(without), Lines{"out line 4: the summary has no valid \"out_of_fuel\""});
    // 2.0 equals the true count of 2 in value, but a count has to be an integer, so it is refused
    // by its type and never compared.
    EXPECT_EQ(differences(edited("/solved", 2.0)),
              Lines{"out line 4: the summary has no valid \"solved\""});
    // Digits in a string are not accepted for a percentile here, though the wide figures of a
    // record may be written that way.
    EXPECT_EQ(differences(edited("/fuel_consumed/p90", "30")),
              Lines{"out line 4: the summary has no valid \"p90\""});
}

// --- Records, as audit reads them ---

Json track_line() {
    // Parsed straight from text, so its numbers already have the parser's types. The signature is
    // 2^64-1, which fits only an unsigned 64-bit integer, and the fuel adds up: 7 consumed and 93
    // remaining of 100. The digest "ab" is no real digest, so this line suits the readers but not
    // the check of each value's form.
    return Json::parse(R"({"index": 4, "seed": ")" + kSeed +
                       R"(", "track": "num_variables=20,clause_ratio=4000",
        "module_sha256": "ab", "hyperparameters": null, "status": "solved",
        "fuel": {"budget": 100, "consumed": 7, "remaining": 93},
        "runtime_signature": 18446744073709551615})");
}

// The file takes the place of the track and brings the formula's digest with it; a file line
// without a "formula_sha256" field is refused.
Json file_line() {
    Json line = track_line();
    line.erase("track");
    line["file"] = "a.cnf";
    line["formula_sha256"] = "cd";
    return line;
}

// Solve's record keeps its input under "challenge" and has no index. Every input field is present
// whatever the source, each with a text of its own, so a test can tell from the result which
// fields the source made the reader take.
Json solve_record(const char* source) {
    Json line = track_line();
    line.erase("index");
    line.erase("seed");
    line.erase("track");
    line["challenge"] = {{"source", source},
                         {"track", "t"},
                         {"file", "f.cnf"},
                         {"formula_sha256", "ef"},
                         {"seed", kSeed}};
    return line;
}

// This wording tells a missing field ("has no") from one of the wrong type ("is not a string"),
// which the summary's wording does not. The line may be a temporary, as in
// record_fields(track_line()); the read belongs in the same expression, before that temporary
// ends.
RecordFields record_fields(const Json& line) {
    return RecordFields(line, "records line 3", "the record",
                        RecordFields::Wording::missing_or_not);
}

// The three steps run in this order and the first to throw ends the read, so a line with several
// faults is refused for its input before its run, and for its run before its wide figures.
// Reordering them would change which fault the message names.
std::string record_refusal(const Json& line) {
    return refusal([&] {
        vek::host::read_recorded_input(record_fields(line));
        vek::host::read_recorded_run(record_fields(line));
        vek::host::check_wide_figures(record_fields(line));
    });
}

TEST(RecordReaderTest, RecordsGiveTheirInputAndRun) {
    // The fields that do not apply to a track come back as empty strings, while the index is an
    // optional that must hold 4.
    vek::host::RecordedInput input = vek::host::read_recorded_input(record_fields(track_line()));
    EXPECT_EQ(input.challenge.track, "num_variables=20,clause_ratio=4000");
    EXPECT_EQ(input.challenge.seed, kSeed);
    EXPECT_EQ(input.challenge.formula_file, "");
    EXPECT_EQ(input.formula_sha256, "");
    EXPECT_EQ(input.index, 4u);

    input = vek::host::read_recorded_input(record_fields(file_line()));
    EXPECT_EQ(input.challenge.formula_file, "a.cnf");
    EXPECT_EQ(input.challenge.track, "");
    EXPECT_EQ(input.formula_sha256, "cd");
    Json unread = file_line();
    // A null digest is allowed and reads as an empty string. That differs from a missing one,
    // which is refused, so a line has to say outright that it has no digest.
    unread["formula_sha256"] = nullptr;
    EXPECT_EQ(vek::host::read_recorded_input(record_fields(unread)).formula_sha256, "");

    // The record also holds a file and the digest "ef", but with the source "track" neither
    // belongs to the input, so the digest read is empty. There is no index, because solve's record
    // has none.
    input = vek::host::read_recorded_input(record_fields(solve_record("track")));
    EXPECT_EQ(input.challenge.track, "t");
    EXPECT_EQ(input.challenge.seed, kSeed);
    EXPECT_EQ(input.formula_sha256, "");
    EXPECT_FALSE(input.index);
    input = vek::host::read_recorded_input(record_fields(solve_record("dimacs")));
    EXPECT_EQ(input.challenge.formula_file, "f.cnf");
    EXPECT_EQ(input.challenge.seed, kSeed);
    EXPECT_EQ(input.formula_sha256, "ef");
    // With this source the same "file" text goes to challenge_file and not to formula_file, and
    // the recorded seed is left out of the input, though the digest is kept.
    input = vek::host::read_recorded_input(record_fields(solve_record("challenge")));
    EXPECT_EQ(input.challenge.challenge_file, "f.cnf");
    EXPECT_EQ(input.challenge.seed, "");
    EXPECT_EQ(input.formula_sha256, "ef");

    vek::host::RecordedRun run = vek::host::read_recorded_run(record_fields(track_line()));
    EXPECT_EQ(run.module_sha256, "ab");
    // A record written before records named the metering names none.
    EXPECT_FALSE(run.metering_sha256);
    Json metered = track_line();
    metered["metering_sha256"] = "ef";
    EXPECT_EQ(vek::host::read_recorded_run(record_fields(metered)).metering_sha256, "ef");
    EXPECT_EQ(run.fuel_budget, 100);
    EXPECT_FALSE(run.hyperparameters);
    Json tuned = track_line();
    // Hyperparameters are text that holds JSON, not a nested object, so "{}" is a value that is
    // present and differs from none.
    tuned["hyperparameters"] = "{}";
    EXPECT_EQ(vek::host::read_recorded_run(record_fields(tuned)).hyperparameters, "{}");
    // A missing field reads the same as null here: no hyperparameters. The module's digest gets no
    // such allowance and must be there.
    tuned.erase("hyperparameters");
    EXPECT_FALSE(vek::host::read_recorded_run(record_fields(tuned)).hyperparameters);
    Json digits = track_line();
    // The budget as a string of digits gives the same integer as the number would, exact to the
    // last digit.
    digits["fuel"]["budget"] = "9223372036854775807";
    EXPECT_EQ(vek::host::read_recorded_run(record_fields(digits)).fuel_budget, INT64_MAX);
}

// --- 64-bit figures, in either form ---

struct FigureCase {
    // The field's value as JSON text.
    const char* value;
    // Selects the permitted range, and also whether the result is held as unsigned (u64) or signed
    // (i64 and budget). A budget runs from 0 to 2^63-1, the part of the range that the other two
    // share.
    vek::host::FigureType type;
    // The figure read, as JSON text with its sign type, or the refusal after the field's name.
    std::string read;
};

// The value is pasted in as JSON text and not built in C++, so the parser decides its type. That
// matters for numbers too large for an integer, which the parser turns into doubles before the
// reader sees them.
std::string figure_read(const FigureCase& test) {
    const Json line = Json::parse(std::string(R"({"figure": )") + test.value + "}");
    std::string read;
    std::string refused = refusal([&] {
        // JSON numbers of equal value compare equal whether signed or unsigned, so the sign type
        // is added to the text; otherwise a result held in the wrong type would go unnoticed.
        Json figure = record_fields(line).figure("figure", test.type);
        read = figure.dump() + (figure.is_number_unsigned() ? " unsigned" : " signed");
    });
    // The start common to all refusals is cut off to keep the table short. A message that begins
    // otherwise is kept whole, so it fails the comparison and can be read in the failure.
    const std::string named = "records line 3: the record's figure ";
    return refused == "accepted"        ? read
           : refused.starts_with(named) ? refused.substr(named.size())
                                        : refused;
}

TEST(RecordReaderTest, AWideFigureIsReadExactlyFromEitherFormInItsRange) {
    using vek::host::FigureType;
    const std::string not_whole =
        " is not a whole number written as an integer or as a string of its decimal digits";
    const std::string u64 = " is outside 0..18446744073709551615";
    const std::string i64 = " is outside -9223372036854775808..9223372036854775807";
    const std::string budget = " is outside 0..9223372036854775807";
    // A double may be refused in either of two ways: 1e3 arrives as 1000.0 and is called not
    // whole, while 2^64 arrives as 1.8446744073709552e+19 and is called out of range. Digit
    // strings must be in plain form, without padding, spaces, a plus sign or "-0", though the
    // number -0 reads as 0. A long string is cut in the message: of 43 digits, the first 40 are
    // shown, then three dots.
    const std::vector<FigureCase> cases = {
        {"18446744073709551615", FigureType::u64, "18446744073709551615 unsigned"},
        {R"("18446744073709551615")", FigureType::u64, "18446744073709551615 unsigned"},
        {"0", FigureType::u64, "0 unsigned"},
        {R"("0")", FigureType::u64, "0 unsigned"},
        {"-0", FigureType::u64, "0 unsigned"},
        // 2^64 is beyond every integer the parser holds: it reaches the reader as a double.
        {"18446744073709551616", FigureType::u64, "1.8446744073709552e+19" + u64},
        {R"("18446744073709551616")", FigureType::u64, "18446744073709551616" + u64},
        {R"("123456789012345678901234567890")", FigureType::u64,
         "123456789012345678901234567890" + u64},
        {"-1", FigureType::u64, "-1" + u64},
        {R"("-1")", FigureType::u64, "-1" + u64},
        {R"("007")", FigureType::u64, R"("007")" + not_whole},
        {R"("1e3")", FigureType::u64, R"("1e3")" + not_whole},
        {"1e3", FigureType::u64, "1000.0" + not_whole},
        {"1.5", FigureType::u64, "1.5" + not_whole},
        {R"("1.5")", FigureType::u64, R"("1.5")" + not_whole},
        {R"("")", FigureType::u64, R"("")" + not_whole},
        {R"(" 1")", FigureType::u64, R"(" 1")" + not_whole},
        {R"("1 ")", FigureType::u64, R"("1 ")" + not_whole},
        {R"("+1")", FigureType::u64, R"("+1")" + not_whole},
        {R"("-0")", FigureType::u64, R"("-0")" + not_whole},
        {R"("-")", FigureType::u64, R"("-")" + not_whole},
        {"true", FigureType::u64, "true" + not_whole},
        {"null", FigureType::u64, "null" + not_whole},
        {"[1]", FigureType::u64, "[1]" + not_whole},
        {R"("1234567890123456789012345678901234567890123")", FigureType::u64,
         "1234567890123456789012345678901234567890..." + u64},
        {"9223372036854775807", FigureType::budget, "9223372036854775807 signed"},
        {R"("9223372036854775807")", FigureType::budget, "9223372036854775807 signed"},
        {"0", FigureType::budget, "0 signed"},
        {"9223372036854775808", FigureType::budget, "9223372036854775808" + budget},
        {R"("9223372036854775808")", FigureType::budget, "9223372036854775808" + budget},
        // 2^63-1 as a double prints it: an integer the parser holds, outside the range.
        {"9223372036854776000", FigureType::budget, "9223372036854776000" + budget},
        {"9.223372036854776e18", FigureType::budget, "9.223372036854776e+18" + budget},
        {"-1", FigureType::budget, "-1" + budget},
        {R"("-1")", FigureType::budget, "-1" + budget},
        {"-9223372036854775808", FigureType::i64, "-9223372036854775808 signed"},
        {R"("-9223372036854775808")", FigureType::i64, "-9223372036854775808 signed"},
        {R"("-9223372036854775809")", FigureType::i64, "-9223372036854775809" + i64},
        {"-9223372036854775809", FigureType::i64, "-9.223372036854776e+18" + i64},
        {R"("9223372036854775807")", FigureType::i64, "9223372036854775807 signed"},
        {R"("9223372036854775808")", FigureType::i64, "9223372036854775808" + i64},
        {"18446744073709551615", FigureType::i64, "18446744073709551615" + i64},
        {R"("-5")", FigureType::i64, "-5 signed"},
    };
    for (const FigureCase& test : cases) {
        EXPECT_EQ(figure_read(test), test.read) << test.value;
    }
}

TEST(RecordReaderTest, AFigureUnlessNullIsNullWhenNullOrMissing) {
    const Json line = Json::parse(R"({"null": null, "digits": "5"})");
    // Null and missing give the same answer from this method, and a value that is present goes
    // through the same conversion as before, so the string "5" becomes the number 5.
    EXPECT_EQ(record_fields(line).figure_unless_null("null", vek::host::FigureType::u64), nullptr);
    EXPECT_EQ(record_fields(line).figure_unless_null("none", vek::host::FigureType::u64), nullptr);
    EXPECT_EQ(record_fields(line).figure_unless_null("digits", vek::host::FigureType::u64), 5u);
    // The stricter method refuses the same missing field, so the choice between the two decides
    // whether a figure is optional.
    EXPECT_EQ(refusal([&] { record_fields(line).figure("none", vek::host::FigureType::u64); }),
              "records line 3: the record has no \"none\"");
}

// --- Every line's version ---

TEST(RecordReaderTest, ALineOfANewerSchemaVersionIsRefused) {
    const std::string none = "the line's schema_version ";
    // A line without a version passes, as do versions 1 and 2. A whole number above 2 is called
    // newer, even 2^64-1, which would be -1 if it were read as signed. Anything else, 2.0 and "2"
    // included, is called no version at all, so a malformed field is not blamed on a newer
    // program.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {R"({"index": 1})", "accepted"},
        {R"({"schema_version": 1})", "accepted"},
        {R"({"record": "call", "schema_version": 2})", "accepted"},
        {R"({"schema_version": 3})", "written by a newer vek-host: schema version 3"},
        {R"({"schema_version": 18446744073709551615})",
         "written by a newer vek-host: schema version 18446744073709551615"},
        {R"({"schema_version": 0})", none + "0 is no schema version, a whole number from 1"},
        {R"({"schema_version": -2})", none + "-2 is no schema version, a whole number from 1"},
        {R"({"schema_version": 2.0})", none + "2.0 is no schema version, a whole number from 1"},
        {R"({"schema_version": "2"})", none + R"("2" is no schema version, a whole number from 1)"},
        {R"({"schema_version": null})", none + "null is no schema version, a whole number from 1"},
    };
    for (const auto& [line, message] : cases) {
        std::string refused =
            refusal([&] { vek::host::check_schema_version(Json::parse(line), "out line 2"); });
        // The place stands before a refusal only, so it is added to each expected message except
        // "accepted".
        EXPECT_EQ(refused, message == "accepted" ? message : "out line 2: " + message) << line;
    }
}

TEST(RecordReaderTest, ARecordIsRefusedInAuditsWords) {
    const std::string at = "records line 3: ";
    // These messages depend on the order of reading and on what counts as missing. A number where
    // an object belongs is treated as an object without fields: with "fuel" set to 3, the
    // complaint is that there is no "budget".
    const std::vector<Case> cases = {
        {"track line", [](Json&) {}, "accepted"},
        {"file line", [](Json& l) { l = file_line(); }, "accepted"},
        {"no seed", [](Json& l) { l.erase("seed"); }, at + "the record has no \"seed\""},
        {"seed a number", [](Json& l) { l["seed"] = 5; },
         at + "the record's \"seed\" is not a string"},
        {"no track", [](Json& l) { l.erase("track"); }, at + "the record has no \"track\""},
        {"file a number",
         [](Json& l) {
             l = file_line();
             l["file"] = 5;
         },
         at + "the record's \"file\" is not a string"},
        {"file without its digest",
         [](Json& l) {
             // The file itself is still named, so the missing digest alone causes the refusal; a
             // null in its place would be accepted.
             l = file_line();
             l.erase("formula_sha256");
         },
         at + "the record has no \"formula_sha256\""},
        {"no index", [](Json& l) { l.erase("index"); }, at + "the record has no \"index\""},
        {"index a fraction", [](Json& l) { l["index"] = 4.0; },
         at + "the record's index is not a count"},
        {"index negative", [](Json& l) { l["index"] = -4; },
         at + "the record's index is not a count"},
        {"no module", [](Json& l) { l.erase("module_sha256"); },
         at + "the record has no \"module_sha256\""},
        {"metering not text", [](Json& l) { l["metering_sha256"] = 3; },
         at + "the record's \"metering_sha256\" is not a string"},
        {"no fuel", [](Json& l) { l.erase("fuel"); }, at + "the record has no \"fuel\""},
        {"fuel a number", [](Json& l) { l["fuel"] = 3; }, at + "the record has no \"budget\""},
        {"budget a fraction", [](Json& l) { l["fuel"]["budget"] = 1.5; },
         at + "the record's fuel.budget 1.5 is not a whole number written as an integer or as a "
              "string of its decimal digits"},
        {"budget rounded on its way", [](Json& l) { l["fuel"]["budget"] = 9223372036854776000u; },
         at + "the record's fuel.budget 9223372036854776000 is outside 0..9223372036854775807"},
        {"remaining rounded on its way",
         [](Json& l) { l["fuel"]["remaining"] = "9223372036854775808"; },
         at + "the record's fuel.remaining 9223372036854775808 is outside "
              "-9223372036854775808..9223372036854775807"},
        {"signature in neither form", [](Json& l) { l["runtime_signature"] = "0x1f"; },
         at + "the record's runtime_signature \"0x1f\" is not a whole number written as an "
              "integer or as a string of its decimal digits"},
        {"figures null", [](Json& l) { l["fuel"]["remaining"] = l["runtime_signature"] = nullptr; },
         "accepted"},
        {"figures missing",
         [](Json& l) {
             // The remaining fuel and the signature may be missing or null, and are checked only
             // when they hold a value. The budget beside them is required.
             l["fuel"].erase("remaining");
             l.erase("runtime_signature");
         },
         "accepted"},
        {"hyperparameters a number", [](Json& l) { l["hyperparameters"] = 3; },
         at + "the record's \"hyperparameters\" is not a string"},
        {"no status", [](Json& l) { l.erase("status"); }, at + "the record has no \"status\""},
        {"solve's record", [](Json& l) { l = solve_record("dimacs"); }, "accepted"},
        {"another source", [](Json& l) { l = solve_record("network"); },
         at + "the record's challenge source \"network\" is none that solve writes"},
        {"challenge not an object", [](Json& l) { l["challenge"] = 3; },
         at + "the record has no \"source\""},
        // The input is read first, the seed first of all.
        {"seed and index missing",
         [](Json& l) {
             l.erase("index");
             l.erase("seed");
         },
         at + "the record has no \"seed\""},
        {"index and module missing",
         [](Json& l) {
             // The module belongs to the run and the index to the input. The input is read first,
             // so the index is the one named, whichever was erased first.
             l.erase("module_sha256");
             l.erase("index");
         },
         at + "the record has no \"index\""},
    };
    for (const Case& test : cases) {
        Json line = track_line();
        test.edit(line);
        EXPECT_EQ(record_refusal(as_read(line)), test.message) << test.name;
    }
}

// A call line as batch --json writes it.
Json written_call_line() {
    // A line that must pass the check of every value, so its digest has all 64 digits. The two
    // largest fuel figures are strings of digits and the small one is a number, and they agree:
    // 9223372036854775807 - 284928 = 9223372036854490879. The clause count agrees as well: 50
    // variables at 4200 thousandths make 210.
    return Json::parse(R"({"record":"call","schema_version":2,"index":0,"seed":")" + kSeed +
                       R"(","track":"num_variables=50,clause_ratio=4200","clause_ratio":4200,
        "num_variables":50,"num_clauses":210,"module_sha256":")" +
                       std::string(64, 'a') +
                       R"(","hyperparameters":null,"timeout_s":null,"memory_limit":null,
        "status":"not_solved","solved":false,"error":null,"reports":1,
        "last_report":{"satisfies":false,"verdict":"unsatisfied","unsatisfied_clauses":28,
                       "first_unsatisfied_clause":2},
        "fuel":{"budget":"9223372036854775807","consumed":284928,
                "remaining":"9223372036854490879"},
        "runtime_signature":"16160087130908429106","memory":{"current":0,"peak":7306,"total":7904},
        "host_heap":{"peak":7594,"allocations":13},"wall_time_ms":0.19,"solution":null})");
}

TEST(RecordReaderTest, ARecordHoldsOnlyValuesAsVekHostWritesThem) {
    const std::string at = "records line 3: the record's ";
    // Makes an edit that sets one field. The inner lambda must capture by value, because it runs
    // long after this call's parameters are gone.
    auto set = [](const char* pointer, Json value) {
        return [=](Json& line) { line[Json::json_pointer(pointer)] = value; };
    };
    // Each case changes or adds a single field of a line that passes, and the message gives that
    // field's dotted path, such as fuel.consumed, then its value as JSON. The length 6 in the NUL
    // case is needed because a string built from the literal alone would stop at the NUL and hold
    // just "t".
    const std::vector<Case> cases = {
        {"as written", [](Json&) {}, "accepted"},
        {"a field of nobody's", set("/verified", true),
         at + "field \"verified\" is none that vek-host writes"},
        {"a field of nobody's within one", set("/fuel/spent", 3),
         at + "field \"fuel.spent\" is none that vek-host writes"},
        {"an empty seed", set("/seed", ""), at + "seed \"\" is not a seed, 64 hexadecimal digits"},
        {"an empty track", set("/track", ""),
         at + "track \"\" is not a name, not empty: an empty one would name the default"},
        {"a NUL in a name", set("/track", std::string("t\0.cnf", 6)),
         at + "track \"t\\u0000.cnf\" is not a name without a NUL byte: a path is read only up "
              "to one"},
        {"a count beyond 2^64-1", set("/reports", 18446744073709551616.0),
         at + "reports 1.8446744073709552e+19 is not null or a count, a whole number in "
              "0..18446744073709551615"},
        {"fuel consumed beyond 2^63-1", set("/fuel/consumed", 9223372036854775808u),
         at + "fuel.consumed 9223372036854775808 is not null or a count in "
              "0..9223372036854775807"},
        {"a memory figure beyond 2^63-1", set("/memory/peak", 9223372036854775808u),
         at + "memory.peak 9223372036854775808 is not a whole number in "
              "-9223372036854775808..9223372036854775807"},
        {"a ratio beyond 2^32-1", set("/clause_ratio", 4294967296u),
         at + "clause_ratio 4294967296 is not a clause ratio in thousandths, a whole number in "
              "0..4294967295"},
        {"solved not a boolean", set("/solved", "yes"), at + "solved \"yes\" is not true or false"},
        {"a status of nobody's", set("/status", "won"),
         at + "status \"won\" is not a status: solved, not_solved, out_of_fuel, out_of_memory, "
              "timed_out or error"},
        {"a negative wall time", set("/wall_time_ms", -1),
         at + "wall_time_ms -1 is not a number of milliseconds from 0"},
        {"a digest of another form", set("/module_sha256", "AB"),
         at + "module_sha256 \"AB\" is not a SHA-256 digest, 64 lower-case hexadecimal digits"},
        {"a memory limit of none", set("/memory_limit", 0),
         at + "memory_limit 0 is not null or a byte count, a whole number in "
              "1..18446744073709551615"},
        {"a verdict of nobody's", set("/last_report/verdict", "fine"),
         at + "last_report.verdict \"fine\" is not a verdict: satisfies, unsatisfied, "
              "wrong_length or invalid_value"},
    };
    for (const Case& test : cases) {
        Json line = written_call_line();
        test.edit(line);
        // The check gives no result to look at: a line passes by not throwing. It stands apart
        // from the audit readers above, which accept the digest "ab" where this check wants 64
        // digits.
        EXPECT_EQ(refusal([&] { vek::host::check_record_values(record_fields(as_read(line))); }),
                  test.message)
            << test.name;
    }
}

// --- Call lines, as a tally, sweep and merge take them ---

struct LineCase {
    const char* name;
    std::function<void(Json&)> edit;
    // The expected answer for the fuel consumed and the wall time alone: the fuel must be null or
    // an integer from 0 to 2^63-1, and the time a number from 0.
    bool in_range;
    // The expected answer for the whole line, which also needs a text status and an error that is
    // null or text. A bad status or a missing error therefore makes this false while the range
    // answer stays true.
    bool holds_figures;
};

TEST(RecordReaderTest, ACallLinesFiguresAreTakenOnlyInRange) {
    // Null and missing differ for the fuel: null is a valid figure for a call, while a line
    // without the field holds no figures. Digits in a string are refused here, and so is 7.0,
    // though its value is whole.
    const std::vector<LineCase> cases = {
        {"as written", [](Json&) {}, true, true},
        {"never returned", [](Json& l) { l["fuel"]["consumed"] = nullptr; }, true, true},
        {"largest fuel", [](Json& l) { l["fuel"]["consumed"] = INT64_MAX; }, true, true},
        {"fuel beyond 2^63-1",
         [](Json& l) { l["fuel"]["consumed"] = std::uint64_t{INT64_MAX} + 1; }, false, false},
        {"fuel negative", [](Json& l) { l["fuel"]["consumed"] = -1; }, false, false},
        {"fuel a fraction", [](Json& l) { l["fuel"]["consumed"] = 7.0; }, false, false},
        {"fuel a string", [](Json& l) { l["fuel"]["consumed"] = "7"; }, false, false},
        {"no fuel consumed", [](Json& l) { l["fuel"].erase("consumed"); }, false, false},
        {"fuel a number", [](Json& l) { l["fuel"] = 7; }, false, false},
        {"no wall time", [](Json& l) { l.erase("wall_time_ms"); }, false, false},
        {"no time at all", [](Json& l) { l["wall_time_ms"] = 0; }, true, true},
        {"wall time negative", [](Json& l) { l["wall_time_ms"] = -0.1; }, false, false},
        {"wall time a string", [](Json& l) { l["wall_time_ms"] = "1"; }, false, false},
        {"status a number", [](Json& l) { l["status"] = 1; }, true, false},
        {"no error", [](Json& l) { l.erase("error"); }, true, false},
        {"error a number", [](Json& l) { l["error"] = 1; }, true, false},
        {"error a text", [](Json& l) { l["error"] = "boom"; }, true, true},
    };
    for (const LineCase& test : cases) {
        Json line = track_line();
        // The track line has neither an error nor a wall time, and a call line needs both. They
        // are added before the edit so that a case can erase or spoil them.
        line["error"] = nullptr;
        line["wall_time_ms"] = 2.5;
        test.edit(line);
        line = as_read(line);
        EXPECT_EQ(vek::host::figures_in_range(line), test.in_range) << test.name;
        EXPECT_EQ(vek::host::holds_call_figures(line), test.holds_figures) << test.name;
    }
}

TEST(RecordReaderTest, ACallLinesIndexIsACountOrNone) {
    // Index 0 is a real index, so the answer has to be an optional; a plain number could not tell
    // the first call from a line without an index.
    EXPECT_EQ(vek::host::call_index(as_read({{"index", 0}})), 0u);
    EXPECT_EQ(vek::host::call_index(as_read({{"index", UINT64_MAX}})), UINT64_MAX);
    EXPECT_FALSE(vek::host::call_index(as_read({{"index", -1}})));
    EXPECT_FALSE(vek::host::call_index(as_read({{"index", 1.0}})));
    // An index has a single form. Digits in a string do not count, unlike the wide figures, which
    // may be written either way.
    EXPECT_FALSE(vek::host::call_index(as_read({{"index", "1"}})));
    // Beyond every count the parser holds: a double, not a count that wraps.
    EXPECT_FALSE(vek::host::call_index(Json::parse(R"({"index": 18446744073709551616})")));
    // A line without an index gives none and is not refused, so callers can ask this of a line
    // that is not a call.
    EXPECT_FALSE(vek::host::call_index(as_read({{"seed", 1}})));
}

TEST(RecordReaderTest, ACallLinesFiguresAreItsOwn) {
    // No round trip is needed here, since the line comes from the parser already and 2.5 is a
    // double either way.
    Json line = track_line();
    line["wall_time_ms"] = 2.5;
    line["error"] = "the module returned the error";
    vek::host::CallFigures figures = vek::host::call_figures(line);
    EXPECT_EQ(figures.status, "solved");
    EXPECT_EQ(figures.fuel_consumed, 7);
    EXPECT_EQ(figures.wall_time_ms, 2.5);
    // Only an error's line brings its error to the tally.
    EXPECT_EQ(figures.error, "");
    // The same error text that was dropped while the status was "solved" is now kept; the status
    // alone decides it.
    line["status"] = "error";
    EXPECT_EQ(vek::host::call_figures(line).error, "the module returned the error");
    // A null fuel figure becomes an empty optional and not 0, which keeps such a call out of the
    // fuel percentiles.
    line["fuel"]["consumed"] = nullptr;
    EXPECT_FALSE(vek::host::call_figures(line).fuel_consumed);
    line["error"] = nullptr;
    // With the status "error" the error's text is needed, and null is no text, so the JSON
    // library's own exception comes out and not an InputError. A caller has to be ready for that
    // on such a line.
    EXPECT_THROW(vek::host::call_figures(line), Json::exception);
}

TEST(RecordReaderTest, SummariesAndHeadersDescribeCallsWhenAloneOnTheirLine) {
    // The key decides and not the value under it: an object here and a bare number on the next
    // line both count as a description.
    EXPECT_TRUE(vek::host::describes_calls({{"summary", {{"track", "t"}}}}));
    EXPECT_TRUE(vek::host::describes_calls({{"sweep", 3}}));
    // An index beside the summary makes the answer false, so a line that also carries call data is
    // not skipped as a mere description.
    EXPECT_FALSE(vek::host::describes_calls({{"summary", {}}, {"index", 1}}));
    EXPECT_FALSE(vek::host::describes_calls(track_line()));
    // As they are written now, behind their record head.
    EXPECT_TRUE(vek::host::describes_calls(vek::host::summary_line({{"track", "t"}})));
    EXPECT_TRUE(vek::host::describes_calls(vek::host::sweep_header_line({{"seeds", 3}})));
    // The record head that summary_line adds does not get in the way by itself; it is the index
    // set next that turns the answer to false.
    Json with_call = vek::host::summary_line({});
    with_call["index"] = 1;
    EXPECT_FALSE(vek::host::describes_calls(with_call));
    // What names a line's kind and version is not what the line is about.
    EXPECT_TRUE(vek::host::describes_calls(
        {{"record", "summary"}, {"schema_version", 2}, {"summary", {{"track", "t"}}}}));
    EXPECT_TRUE(vek::host::describes_calls({{"record", "sweep"}, {"sweep", 3}}));
    // A line with both a summary and a sweep is neither one alone, so it does not count as a
    // description.
    EXPECT_FALSE(vek::host::describes_calls({{"record", "call"}, {"summary", 3}, {"sweep", 3}}));
    // The head by itself describes nothing, even when its "record" says summary; the field of that
    // name has to be there.
    EXPECT_FALSE(vek::host::describes_calls({{"record", "summary"}, {"schema_version", 2}}));
    // Kept in a named variable because summary_of gives back a pointer, which is followed in a
    // later statement, after a temporary line would have ended.
    const Json summary = {{"summary", 3}};
    // Has to be an ASSERT: it stops the test on null, where an EXPECT would go on to the
    // dereference just below.
    ASSERT_NE(vek::host::summary_of(summary), nullptr);
    EXPECT_EQ(*vek::host::summary_of(summary), 3);
    // Asking for the other kind gives null and not an exception, so a caller can try both on one
    // line and see which it has.
    EXPECT_EQ(vek::host::sweep_header_of(summary), nullptr);
}

} // namespace
