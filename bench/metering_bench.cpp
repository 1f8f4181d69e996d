// The metered module against the plain build on the same challenges, in one run: the time of a
// whole solve in each, their ratio, and the fuel one flip costs. The module is loaded as a host
// loads it; the plain build's solve_challenge is linked in.
#include "challenges/satisfiability/generator.h"
#include "src/satisfiability/talvex/mod.h"

#include <benchmark/benchmark.h>
#include <talvex/module.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

namespace talvex = vek::algorithms::satisfiability::talvex;
using vek::challenges::satisfiability::Challenge;
using vek::challenges::satisfiability::Seed;
using vek::challenges::satisfiability::Track;

constexpr std::uint32_t kClauseRatio = 4200;
constexpr std::int64_t kPlentyOfFuel = std::int64_t{1} << 62;

struct Module {
    decltype(&::entry_point) entry_point;
    std::int64_t* fuel_remaining;
};

template <class T>
T resolve(void* handle, const char* name) {
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) {
        throw std::runtime_error(std::string("the module does not export ") + name);
    }
    return reinterpret_cast<T>(symbol);
}

const Module& module() {
    static const Module loaded = [] {
        void* handle = dlopen(TALVEX_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            throw std::runtime_error(dlerror());
        }
        return Module{resolve<decltype(&::entry_point)>(handle, "entry_point"),
                      resolve<std::int64_t*>(handle, "__fuel_remaining")};
    }();
    return loaded;
}

TalvexResult count_report(void* reports, const TalvexSolution*) {
    ++*static_cast<int*>(reports);
    return TALVEX_SUCCESS;
}
constexpr TalvexCallbackOperations kCountReports = {{}, count_report};

Challenge challenge_for(std::uint64_t num_variables, std::uint64_t seed_number) {
    Seed seed{};
    seed[0] = static_cast<std::uint8_t>(seed_number);
    seed[1] = static_cast<std::uint8_t>(seed_number >> 8);
    return vek::challenges::satisfiability::generate_instance(seed,
                                                              Track{num_variables, kClauseRatio});
}

double seconds_of(auto&& action) {
    auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Argument: n. Every iteration solves one challenge in the plain build and in the module.
void BM_MeteredAgainstPlain(benchmark::State& state) {
    const auto num_variables = static_cast<std::uint64_t>(state.range(0));
    double plain_seconds = 0;
    double metered_seconds = 0;
    double fuel = 0;
    double flips = 0;
    std::uint64_t seed = 1;
    for (auto _ : state) {
        Challenge challenge = challenge_for(num_variables, seed++);
        int plain_reports = 0;
        const vek::module::SaveSolution save(&plain_reports, &kCountReports);
        double plain = seconds_of([&] { talvex::solve_challenge(challenge, save, nullptr); });

        int metered_reports = 0;
        const TalvexHyperparameters none{TALVEX_NO_HYPERPARAMETERS, nullptr, 0};
        *module().fuel_remaining = kPlentyOfFuel;
        double metered = seconds_of([&] {
            module().entry_point(reinterpret_cast<const TalvexChallenge*>(&challenge),
                                 &metered_reports, &kCountReports, &none);
        });
        plain_seconds += plain;
        metered_seconds += metered;
        fuel += static_cast<double>(kPlentyOfFuel - *module().fuel_remaining);
        if (plain_reports != metered_reports) {
            state.SkipWithError("the module and the plain build reported differently");
        }
        // An unsolved challenge spent the whole budget of 35 flips per variable.
        flips += plain_reports == 1 ? 35.0 * static_cast<double>(num_variables) : 0.0;
        state.SetIterationTime(plain + metered);
    }
    auto average = [&](double value) {
        return benchmark::Counter(value, benchmark::Counter::kAvgIterations);
    };
    state.counters["plain_s"] = average(plain_seconds);
    state.counters["metered_s"] = average(metered_seconds);
    state.counters["metered_over_plain"] = metered_seconds / plain_seconds;
    if (flips > 0) {
        state.counters["fuel_per_flip"] = fuel / flips;
    }
}
BENCHMARK(BM_MeteredAgainstPlain)
    ->Arg(10'000)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeteredAgainstPlain)
    ->Arg(100'000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeteredAgainstPlain)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
