// The module's call in a loop in this process, on the challenges a batch of the same track and
// seeds solves, in its order: the reference for calls per second that no way of running calls
// in processes can pass. Several copies run at once, one on each CPU, measure what that many
// cores give when each runs nothing but calls.
//
//     vek_call_loop NUM_VARIABLES SEEDS
//
// Once it has loaded the module and drawn its first challenge it writes "ready" and waits for a
// line on standard input, so that copies started one after another begin their calls together.
// Each challenge is drawn before its call and only the call is timed, with the budget and the
// options of a batch's call; it ends by writing {"calls": SEEDS, "call_seconds": S}.
#include "host/loader/module_loader.h"
#include "host/vek-host/batch/batch_seeds.h"
#include "host/vek-host/io/default_seed.h"
#include "host/vek-host/io/drawn_challenge.h"
#include "host/vek-host/run/module_options.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

namespace {

constexpr std::uint32_t kClauseRatio = 4200;

int run(std::uint64_t num_variables, std::uint64_t seeds) {
    vek::host::LoadedModule module = vek::host::LoadedModule::open(TALVEX_MODULE_PATH);
    vek::host::CallOptions options;
    options.keep_last_report_only = true;
    vek::host::FlatChallenge challenge;
    vek::host::FlatChallengeRecord record;
    auto draw = [&](std::uint64_t index) {
        vek::host::draw_challenge_into(challenge,
                                       vek::host::batch_seed(vek::host::kDefaultSeed, index),
                                       {num_variables, kClauseRatio});
        record.describe(challenge);
    };
    draw(0);
    std::cout << "ready" << std::endl;
    std::string go;
    if (!std::getline(std::cin, go)) {
        return 1;
    }
    double call_seconds = 0;
    for (std::uint64_t index = 0; index < seeds; ++index) {
        if (index != 0) {
            draw(index);
        }
        module.set_fuel(vek::host::kUnlimitedFuel);
        auto start = std::chrono::steady_clock::now();
        module.call(record.get(), options);
        call_seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::cout << "{\"calls\": " << seeds << ", \"call_seconds\": " << call_seconds << "}"
              << std::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: vek_call_loop NUM_VARIABLES SEEDS\n", stderr);
        return 2;
    }
    try {
        return run(std::stoull(argv[1]), std::stoull(argv[2]));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vek_call_loop: %s\n", error.what());
        return 1;
    }
}
