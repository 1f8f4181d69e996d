// Models in the SAT competition's output form and in a result file, as verify reads them.
#include "host/vek-host/io/competition_model.h"
#include "host/vek-host/sys/errors.h"
#include "tests/host/repeating_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vek::host::CompetitionModel;

// Has the same name as the function under test; the vek::host:: qualification in the body picks
// that one, so this does not call itself. Errors thrown by the reader pass through.
CompetitionModel read_competition_model(const std::string& text, std::uint64_t num_variables) {
    vek::host::TextOfString source(text, "model.out");
    return vek::host::read_competition_model(source, num_variables);
}

// Leading blank space is skipped and the first word must match as a whole: "vKLU" is not the word
// "v", and "SATISFIABLE" without its "s" is not "SAT". Empty text has no first word and belongs to
// neither form.
TEST(CompetitionModelTest, TheFormIsToldByTheFirstWord) {
    EXPECT_TRUE(vek::host::is_competition_output("c comment\ns SATISFIABLE\n"));
    EXPECT_TRUE(vek::host::is_competition_output("\n  s UNKNOWN"));
    EXPECT_TRUE(vek::host::is_competition_output("v 1 0\n"));
    EXPECT_TRUE(vek::host::is_competition_output("SAT\n1 0\n"));
    EXPECT_TRUE(vek::host::is_competition_output("UNSAT\n"));
    EXPECT_TRUE(vek::host::is_competition_output("INDET"));
    EXPECT_FALSE(vek::host::is_competition_output("SATISFIABLE\n"));
    EXPECT_FALSE(vek::host::is_competition_output("KLUv/SAKUQAAAQQAAAAAAAAAAg=="));
    EXPECT_FALSE(vek::host::is_competition_output("vKLU"));
    EXPECT_FALSE(vek::host::is_competition_output(""));
}

// Literals may come in any order and be spread over several lines. From "4 -3", "2" and "1 0"
// variables 1, 2 and 4 are true and 3 is false, which gives {1, 1, 0, 1}.
TEST(CompetitionModelTest, AModelGivesEveryVariableOneValue) {
    struct Case {
        std::string text;
        // Entry i holds the value of variable i + 1: 1 for a positive literal, 0 for a negative
        // one.
        std::vector<std::uint8_t> assignment;
    };
    // Besides the plain form these cover carriage returns, a missing final newline, tabs and
    // doubled spaces, comments between and after the model lines, and the result file, whose
    // literals carry no "v".
    const Case cases[] = {
        {"c report\ns SATISFIABLE\nv -1 2 -3 -4 0\n", {0, 1, 0, 0}},
        {"s SATISFIABLE\r\nv 4 -3\r\nv 2\r\nv 1 0\r\n", {1, 1, 0, 1}},
        {"s SATISFIABLE\nv -1 2 -3 -4\nv 0", {0, 1, 0, 0}},
        {"c\n\ns  SATISFIABLE \nc between\nv\t1 -2 3 4 0\nc after\n", {1, 0, 1, 1}},
        {"SAT\n-1 2 -3 -4 0\n", {0, 1, 0, 0}},
        {"\nSAT\r\n4 -3\r\n\n2 1 0", {1, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        CompetitionModel model = read_competition_model(c.text, 4);
        // The refusal is printed with the text, so a model wrongly turned down shows the reason it
        // was given.
        EXPECT_EQ(model.assignment, c.assignment) << c.text << model.refusal;
    }
}

// These outputs are well formed but give no usable model. The reader reports that in the returned
// value, with no assignment and a reason, and does not throw.
TEST(CompetitionModelTest, AnOutputWithoutAFullModelIsRefusedWithItsReason) {
    // Each model fails in one way only. The one that names variable 5 first gives all of 1 to 4 a
    // value, so it cannot be refused for a missing one, and the one with 2 and -2 is otherwise
    // complete.
    const std::pair<std::string, std::string> cases[] = {
        {"s UNKNOWN\n", "the output states 'UNKNOWN', not a model"},
        {"c x\ns UNSATISFIABLE\n", "the output states 'UNSATISFIABLE', not a model"},
        {"s SATISFIABLE\nv 1 2 3 0\n", "the model gives variable 4 no value"},
        {"s SATISFIABLE\nv 1 2 -2 3 4 0\n", "the model gives variable 2 a value twice"},
        {"s SATISFIABLE\nv 1 2 3 4 -5 0\n", "the model names variable 5, but the challenge has 4"},
        {"UNSAT\n", "the output states 'UNSAT', not a model"},
        {"INDET\n", "the output states 'INDET', not a model"},
        {"SAT\n1 2 3 0\n", "the model gives variable 4 no value"},
    };
    for (const auto& [text, refusal] : cases) {
        CompetitionModel model = read_competition_model(text, 4);
        EXPECT_EQ(model.assignment, std::nullopt) << text;
        EXPECT_EQ(model.refusal, refusal) << text;
    }
}

// Here the text breaks the form itself, so the reader throws instead of returning a refusal.
TEST(CompetitionModelTest, OutputOfAnotherFormIsAnInputError) {
    // The status may stand before or after the model lines, and a model under UNKNOWN is an error
    // both ways. The first line settles the form for good: "SAT" after a status line or a comment
    // is just an unknown line. A zero closes the model, so literals on a later line are an error
    // even when variables are still without a value.
    const std::pair<std::string, std::string> cases[] = {
        {"c only comments\n", "no status line"},
        {"v 1 2 3 4 0\n", "no status line"},
        {"s SATISFIABLE\ns SATISFIABLE\nv 1 2 3 4 0\n", "line 2: a second status line"},
        {"s SATISFIABLE\nv 1 2 3 4\n", "the model does not end with 0"},
        {"s SATISFIABLE\nv 1 2 0\nv 3 4 0\n", "line 3: literals after the model's closing 0"},
        {"s SATISFIABLE\nv 1 two 3 4 0\n", "line 2: 'two' is not a literal"},
        {"s SATISFIABLE\nv 1 +2 3 4 0\n", "line 2: '+2' is not a literal"},
        {"s SATISFIABLE\nv 99999999999999999999 0\n", "is not a literal"},
        {"s SATISFIABLE\n1 2 3 4 0\n", "line 2 is neither a comment, a status nor a model line"},
        {"s UNKNOWN\nv 1 2 3 4 0\n", "a model under the status 'UNKNOWN'"},
        {"v 1 2 3 4 0\ns UNKNOWN\n", "a model under the status 'UNKNOWN'"},
        // A word is quoted cut to its first 64 bytes.
        {"s SATISFIABLE\nv " + std::string(1000000, '1') + " 0\n",
         "line 2: '" + std::string(64, '1') + "...' is not a literal"},
        {"s " + std::string(70000, 'S') + "\n", "line 1: a status line longer than 65536 bytes"},
        // A result file's words only begin one.
        {"s SATISFIABLE\nSAT\n1 2 3 4 0\n", "line 2 is neither a comment"},
        {"c x\nSAT\n1 2 3 4 0\n", "line 2 is neither a comment"},
    };
    // A result file: the first line's status, then literals alone.
    const std::pair<std::string, std::string> result_cases[] = {
        {"SAT\n1 2 3 4\n", "the model does not end with 0"},
        {"SAT\nv 1 2 3 4 0\n", "line 2: 'v' is not a literal"},
        {"SAT\nc solved\n1 2 3 4 0\n", "line 2: 'c' is not a literal"},
        {"SAT\n1 2 0\n3 4 0\n", "line 3: literals after the model's closing 0"},
        {"UNSAT\n1 2 3 4 0\n", "a model under the status 'UNSAT'"},
        {"SAT\nSAT\n", "line 2: 'SAT' is not a literal"},
    };
    // Checks three things of the error: it contains the message, it opens with the expectation of
    // the form that was recognised, and it stays short.
    auto check = [](const std::string& text, const std::string& message,
                    std::string_view expectation) {
        try {
            read_competition_model(text, 4);
            // Does not end the loop over the cases, so the remaining ones still run.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const vek::host::InputError& error) {
            EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
            // A position of 0 means that the error starts with this text, which shows which of the
            // two forms the reader took the output for.
            EXPECT_EQ(std::string(error.what()).find(expectation), 0u) << error.what();
            // One case holds a word of a million digits; the bound shows that the input is not
            // echoed whole.
            EXPECT_LT(std::string(error.what()).size(), 300u);
        }
    };
    // The two lists differ in the expectation their errors must open with, so a case placed in the
    // wrong list fails even if its message is right.
    for (const auto& [text, message] : cases) {
        check(text, message, vek::host::kCompetitionFormExpectation);
    }
    for (const auto& [text, message] : result_cases) {
        check(text, message, vek::host::kResultFileExpectation);
    }
}

// An output that never ends is read no further than a model of the challenge can go: to the
// literal one past its variables, through a comment or status line of bounded length, or to the
// bound on the whole output.
TEST(CompetitionModelTest, AnEndlessOutputIsReadOnlyAsFarAsAModelCanGo) {
    // The source delivers the prefix and then the line again and again, so a reader that waits for
    // the end of its input would never return.
    struct Case {
        std::string prefix;
        std::string line;
        std::string message;
    };
    const Case cases[] = {
        {"", "v 1\n",
         "line 5: more literals than the challenge has variables (4), and no status line before "
         "them; the rest is not read"},
        {"c\nv", " 2",
         "line 2: more literals than the challenge has variables (4), and no status line"},
        {"c ", "x", "line 1: a comment line longer than 65536 bytes"},
        {"s SATISFIABLE\nv ", "1", "line 2: '" + std::string(64, '1') + "...' is not a literal"},
        {"s SATISFIABLE\n", "c\n",
         "the output runs past 67108944 bytes, more than a model of 4 variables and its "
         "comments take; the rest is not read"},
        {"s SATISFIABLE\nv 1 2 3 4 0\n", "\n", "the output runs past 67108944 bytes"},
    };
    for (const Case& c : cases) {
        vek::host::fixtures::RepeatingSource source(c.prefix, c.line);
        // The call is wrapped in a lambda because the matcher has to run it itself to catch the
        // exception and compare its text.
        EXPECT_THAT([&] { vek::host::read_competition_model(source, 4); },
                    testing::ThrowsMessage<vek::host::InputError>(testing::HasSubstr(c.message)))
            << c.prefix << c.line;
        // The largest bound above is 67108944 bytes, a little over 64 MiB. Allowing 80 MiB leaves
        // room for reading ahead in blocks and still fails if a bound is not kept.
        EXPECT_LT(source.delivered(), std::uint64_t{80} << 20) << c.prefix << c.line;
    }
    // After the status SATISFIABLE the model is the claim: the literal one past the variables
    // shows it wrong, and the reading stops there.
    vek::host::fixtures::RepeatingSource source("s SATISFIABLE\n", "v 1\n");
    // The same repeated line as in the first case, now after a status. The second "v 1" already
    // gives variable 1 a value twice, so the result is a refusal and not an InputError.
    CompetitionModel model = vek::host::read_competition_model(source, 4);
    EXPECT_EQ(model.refusal, "the model gives variable 1 a value twice");
    // The repeated literal ends at byte 22, 14 for the status line and 4 for each model line. The
    // 128 KiB allowed here leave room for block reads, far below the bound on the whole output.
    EXPECT_LE(source.delivered(), std::uint64_t{1} << 17);
}

} // namespace
