// The figures of a dozen calls, pinned once: the same expected values on every architecture's
// build, since the metering's figures are a function of the source, the challenge, the text and
// the budget alone. Each call runs in a child process, which reports what a host reads: after a
// return the five counters, after running out of fuel the signature the module printed and the
// counters at its exit.
#include "challenges/satisfiability/generator.h"
#include "host/loader/module_loader.h"
#include "tests/support/drawn_challenge.h"
#include "tests/support/small_challenges.h"
#include "tests/support/test_module.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vek::host::CallOptions;
using vek::host::ChallengeData;
using vek::host::LoadedModule;
using vek::host::MeteringFigures;

constexpr std::int64_t kNoLimit = INT64_MAX;
constexpr int kOutOfFuelStatus = 87;

const LoadedModule& module() {
    return vek::testing::test_module();
}

// The seed every command of vek-host defaults to: 01 followed by zeros.
ChallengeData drawn(std::uint64_t num_variables, std::uint32_t clause_ratio) {
    vek::challenges::satisfiability::Seed seed{};
    seed[0] = 1;
    return vek::testing::drawn_challenge(
        seed, vek::challenges::satisfiability::Track{num_variables, clause_ratio});
}

// A DIMACS file of the examples, with the default seed: comment lines, the header, then
// literals, each clause ended by 0.
ChallengeData from_dimacs(const std::string& name) {
    std::ifstream file(std::string(TALVEX_EXAMPLES_DIR) + "/" + name);
    ChallengeData challenge;
    challenge.seed[0] = 1;
    std::string line;
    std::vector<std::int32_t> clause;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        if (line.starts_with("c")) {
            continue;
        }
        if (line.starts_with("p")) {
            std::string p, cnf;
            words >> p >> cnf >> challenge.num_variables;
            continue;
        }
        for (std::int32_t literal = 0; words >> literal;) {
            if (literal == 0) {
                challenge.clauses.push_back(clause);
                clause.clear();
            } else {
                clause.push_back(literal);
            }
        }
    }
    EXPECT_FALSE(challenge.clauses.empty()) << "no clauses read from " << name;
    return challenge;
}

struct Figures {
    bool exhausted = false; // ran out of fuel (the process ended) rather than returned
    std::int64_t fuel_consumed = 0;
    std::uint64_t signature = 0;
    std::int64_t current_memory = 0;
    std::int64_t peak_memory = 0;
    std::int64_t total_memory = 0;
    bool returned_error = false; // the call returned an error object

    bool operator==(const Figures&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Figures& figures) {
    return out << "{" << (figures.exhausted ? "true" : "false") << ", " << figures.fuel_consumed
               << ", " << figures.signature << "u, " << figures.current_memory << ", "
               << figures.peak_memory << ", " << figures.total_memory << ", "
               << (figures.returned_error ? "true" : "false") << "}";
}

int figures_fd = -1;
std::int64_t child_budget = 0;

void write_counters(bool returned_error) {
    const MeteringFigures read = module().figures();
    const std::int64_t counters[] = {child_budget - read.fuel_remaining,
                                     static_cast<std::int64_t>(read.runtime_signature),
                                     read.current_memory,
                                     read.peak_memory,
                                     read.total_memory,
                                     returned_error ? 1 : 0};
    (void)!write(figures_fd, counters, sizeof counters);
}

// The call in a child: its counters come through one pipe, its standard output (where the
// module prints the signature when it runs out) through another.
Figures run(const ChallengeData& challenge, std::int64_t budget, const CallOptions& options) {
    int figures_pipe[2];
    int output_pipe[2];
    EXPECT_EQ(pipe(figures_pipe), 0);
    EXPECT_EQ(pipe(output_pipe), 0);
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(figures_pipe[0]);
        close(output_pipe[0]);
        dup2(output_pipe[1], STDOUT_FILENO);
        figures_fd = figures_pipe[1];
        child_budget = budget;
        // Running out ends the process through exit, which runs this.
        std::atexit([] { write_counters(false); });
        module().set_fuel(budget);
        const bool returned_error = module().call(challenge, options).error_message.has_value();
        write_counters(returned_error);
        std::fflush(stdout);
        std::_Exit(0);
    }
    close(figures_pipe[1]);
    close(output_pipe[1]);
    std::int64_t counters[6] = {};
    const bool reported = read(figures_pipe[0], counters, sizeof counters) == sizeof counters;
    std::string output;
    char buffer[256];
    for (ssize_t got; (got = read(output_pipe[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, static_cast<std::size_t>(got));
    }
    close(figures_pipe[0]);
    close(output_pipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(reported) << "the child reported no counters";
    Figures figures{false,           counters[0], static_cast<std::uint64_t>(counters[1]),
                    counters[2],     counters[3], counters[4],
                    counters[5] != 0};
    figures.exhausted = WIFEXITED(status) && WEXITSTATUS(status) == kOutOfFuelStatus;
    if (figures.exhausted) {
        const std::string marker = "Runtime signature: ";
        const std::size_t at = output.rfind(marker);
        EXPECT_NE(at, std::string::npos) << "no signature line in " << output;
        figures.signature = at == std::string::npos
                                ? 0
                                : std::strtoull(output.c_str() + at + marker.size(), nullptr, 10);
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    return figures;
}

struct Case {
    const char* name;
    ChallengeData (*challenge)();
    std::int64_t budget;
    std::optional<std::string> hyperparameters;
    bool callback_fails;
    Figures expected;
};

// The budgets that run out inside a stage are fractions of the call at n = 10^4 (59.4 million
// units): the simplification takes about the first 1.4 million, the index building the next
// 2.2 million, the search the rest.
const Case kCases[] = {
    {"the README's competition example",
     [] { return from_dimacs("small.cnf"); },
     kNoLimit,
     std::nullopt,
     false,
     {false, 1290, 5063631887718430305u, 0, 212, 272, false}},
    {"a DIMACS file",
     [] { return from_dimacs("random-100.cnf"); },
     kNoLimit,
     std::nullopt,
     false,
     {false, 38864, 10998815554290694402u, 0, 11084, 12356, false}},
    {"track n=20",
     [] { return drawn(20, 4200); },
     kNoLimit,
     std::nullopt,
     false,
     {false, 109579, 14173330519706219000u, 0, 2964, 3216, false}},
    {"track n=1000",
     [] { return drawn(1000, 4200); },
     kNoLimit,
     std::nullopt,
     false,
     {false, 5915577, 12059760299636397956u, 0, 149332, 160408, false}},
    {"track n=10^4, the README's solve example",
     [] { return drawn(10000, 4200); },
     kNoLimit,
     std::nullopt,
     false,
     {false, 59435649, 17981932186098000067u, 0, 1494928, 1605004, false}},
    {"a text of every kind of value",
     [] { return drawn(1000, 3000); },
     kNoLimit,
     R"({"a": [1, -2, 3.25e-7, 18446744073709551616], "b": {"c": "d\u00e9"}, "e": null})",
     false,
     {false, 392664, 15407540030739174117u, -79, 110920, 122063, false}},
    {"a rejected text",
     [] { return drawn(1000, 4200); },
     kNoLimit,
     R"({"a": 1,})",
     false,
     {false, 1536, 17148008759895153972u, -9, 225, 437, true}},
    {"an erring callback",
     [] { return vek::testing::satisfiable_challenge(); },
     kNoLimit,
     std::nullopt,
     true,
     {false, 1236, 14240272050354879768u, 0, 220, 280, false}},
    {"no fuel at all",
     [] { return drawn(1000, 4200); },
     0,
     std::nullopt,
     false,
     {true, 11, 8821555948295254833u, 0, 0, 0, false}},
    {"out in the simplification",
     [] { return drawn(10000, 4200); },
     700'000,
     std::nullopt,
     false,
     {true, 701950, 1433142044611302100u, 692004, 524000, 702004, false}},
    {"out in the index building",
     [] { return drawn(10000, 4200); },
     2'500'000,
     std::nullopt,
     false,
     {true, 2502802, 6368809830908194080u, 1553952, 1473948, 1583952, false}},
    {"out in the search",
     [] { return drawn(10000, 4200); },
     30'000'000,
     std::nullopt,
     false,
     {true, 30000043, 7577012677474041683u, 1495000, 1494928, 1605004, false}},
};

TEST(PinnedFiguresTest, EveryCallGivesItsFiguresOnEveryArchitecture) {
    for (const Case& c : kCases) {
        CallOptions options;
        options.hyperparameters = c.hyperparameters;
        options.callback_fails = c.callback_fails;
        EXPECT_EQ(run(c.challenge(), c.budget, options), c.expected) << c.name;
    }
}

} // namespace
