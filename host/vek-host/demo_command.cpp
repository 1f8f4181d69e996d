// `vek-host demo`: loads the module, solves a small built-in challenge, and shows what the module
// reported and what its five globals say afterwards.
#include "host/loader/module_loader.h"
#include "host/vek-host/commands.h"

#include <cstdio>
#include <memory>

namespace vek::host {
namespace {

ChallengeData built_in_challenge() {
    ChallengeData challenge;
    // Satisfiable, for example with every variable false: each clause holds a negated literal.
    challenge.clauses = {{3, -1, -4}, {2, -3}, {1, -4, 3}, {-1, 3, 4}};
    // The first eight bytes are nonzero, so seed_stalls_solver would be false for this seed; the
    // remaining bytes are zero.
    challenge.seed = {1, 2, 3, 4, 5, 6, 7, 8};
    challenge.num_variables = 4;
    return challenge;
}

void print_assignment(std::size_t number, const std::vector<std::uint8_t>& assignment) {
    std::printf("  report %zu: [", number);
    for (std::size_t i = 0; i < assignment.size(); ++i) {
        // The first value takes no separator; each byte is promoted to an integer, so it prints as
        // a number, not a character.
        std::printf(i == 0 ? "%u" : ", %u", assignment[i]);
    }
    std::printf("]\n");
}

int run_demo(const std::string& module_path) {
    LoadedModule module = LoadedModule::open(module_path);
    ChallengeData challenge = built_in_challenge();
    std::printf("challenge: %zu clauses over %llu variables\n", challenge.clauses.size(),
                static_cast<unsigned long long>(challenge.num_variables));
    CallOutcome outcome = module.call(challenge);
    // A missing error message is what counts as success, here and in the exit status; the number
    // of reports plays no part, so a run without any still returns 0.
    std::printf("result: %s\n", outcome.error_message ? outcome.error_message->c_str() : "success");
    std::printf("reports: %zu\n", outcome.reports.size());
    for (std::size_t i = 0; i < outcome.reports.size(); ++i) {
        print_assignment(i + 1, outcome.reports[i]);
    }
    // Read after the call, so that the figures include what the call used.
    MeteringFigures figures = module.figures();
    std::printf("__fuel_remaining     %lld\n", static_cast<long long>(figures.fuel_remaining));
    std::printf("__runtime_signature  %llu\n",
                static_cast<unsigned long long>(figures.runtime_signature));
    std::printf("__curr_memory_usage  %lld\n", static_cast<long long>(figures.current_memory));
    std::printf("__max_memory_usage   %lld\n", static_cast<long long>(figures.peak_memory));
    std::printf("__total_memory_usage %lld\n", static_cast<long long>(figures.total_memory));
    return outcome.error_message ? 1 : 0;
}

} // namespace

CommandAction add_demo_command(CLI::App& app) {
    CLI::App* command =
        app.add_subcommand("demo", "Solve a small built-in challenge through the module");
    // Shared because the option writes into this string during parsing, after this function has
    // returned; the action's copy of the pointer keeps it alive until then. Without --module the
    // default path stands.
    auto module_path = std::make_shared<std::string>(default_module_path());
    command->add_option("--module", *module_path, "Path of libtalvex.so");
    return [command, module_path]() -> int {
        // Parsing must come before the action runs. The -1 says that demo was not asked for,
        // distinct from run_demo's 0 and 1, and the module is not opened.
        if (!command->parsed()) {
            return -1;
        }
        return run_demo(*module_path);
    };
}

} // namespace vek::host
