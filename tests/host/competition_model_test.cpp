// Models in the SAT competition's output form, as verify reads them.
#include "host/vek-host/io/competition_model.h"
#include "host/vek-host/sys/errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vek::host::CompetitionModel;
using vek::host::read_competition_model;

TEST(CompetitionModelTest, TheFormIsToldByTheFirstWord) {
    EXPECT_TRUE(vek::host::is_competition_output("c comment\ns SATISFIABLE\n"));
    EXPECT_TRUE(vek::host::is_competition_output("\n  s UNKNOWN"));
    EXPECT_TRUE(vek::host::is_competition_output("v 1 0\n"));
    EXPECT_FALSE(vek::host::is_competition_output("KLUv/SAKUQAAAQQAAAAAAAAAAg=="));
    EXPECT_FALSE(vek::host::is_competition_output("vKLU"));
    EXPECT_FALSE(vek::host::is_competition_output(""));
}

TEST(CompetitionModelTest, AModelGivesEveryVariableOneValue) {
    struct Case {
        std::string text;
        std::vector<std::uint8_t> assignment;
    };
    const Case cases[] = {
        {"c report\ns SATISFIABLE\nv -1 2 -3 -4 0\n", {0, 1, 0, 0}},
        {"s SATISFIABLE\r\nv 4 -3\r\nv 2\r\nv 1 0\r\n", {1, 1, 0, 1}},
        {"s SATISFIABLE\nv -1 2 -3 -4\nv 0", {0, 1, 0, 0}},
        {"c\n\ns  SATISFIABLE \nc between\nv\t1 -2 3 4 0\nc after\n", {1, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        CompetitionModel model = read_competition_model(c.text, 4);
        EXPECT_EQ(model.assignment, c.assignment) << c.text << model.refusal;
    }
}

TEST(CompetitionModelTest, AnOutputWithoutAFullModelIsRefusedWithItsReason) {
    const std::pair<std::string, std::string> cases[] = {
        {"s UNKNOWN\n", "the output states 'UNKNOWN', not a model"},
        {"c x\ns UNSATISFIABLE\n", "the output states 'UNSATISFIABLE', not a model"},
        {"s SATISFIABLE\nv 1 2 3 0\n", "the model gives variable 4 no value"},
        {"s SATISFIABLE\nv 1 2 -2 3 4 0\n", "the model gives variable 2 a value twice"},
        {"s SATISFIABLE\nv 1 2 3 4 -5 0\n", "the model names variable 5, but the challenge has 4"},
    };
    for (const auto& [text, refusal] : cases) {
        CompetitionModel model = read_competition_model(text, 4);
        EXPECT_EQ(model.assignment, std::nullopt) << text;
        EXPECT_EQ(model.refusal, refusal) << text;
    }
}

TEST(CompetitionModelTest, OutputOfAnotherFormIsAnInputError) {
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
    };
    for (const auto& [text, message] : cases) {
        try {
            read_competition_model(text, 4);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const vek::host::InputError& error) {
            EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
            EXPECT_EQ(std::string(error.what()).find(vek::host::kCompetitionFormExpectation), 0u);
        }
    }
}

} // namespace
