// The solver on challenges of the challenge model's generator, plain build: flips per second,
// the time of each stage of a call, the peak memory per clause read from the memory counters,
// and the solve rate near the threshold ratio.
#include "challenges/satisfiability/generator.h"
#include "src/satisfiability/talvex/clause_indexes.h"
#include "src/satisfiability/talvex/random_stream.h"
#include "src/satisfiability/talvex/search_driver.h"
#include "src/satisfiability/talvex/simplify.h"

#include <benchmark/benchmark.h>
#include <talvex/module.h>

#include <chrono>
#include <cstdint>
#include <utility>

namespace {

namespace talvex = vek::algorithms::satisfiability::talvex;
using vek::challenges::satisfiability::Challenge;
using vek::challenges::satisfiability::Seed;
using vek::challenges::satisfiability::Track;

TalvexResult ignore_report(void*, const TalvexSolution*) {
    return TALVEX_SUCCESS;
}
constexpr TalvexCallbackOperations kIgnoreReports = {{}, ignore_report};

Seed seed_number(std::uint64_t number) {
    Seed seed{};
    for (std::size_t byte = 0; byte < 8; ++byte) {
        seed[byte] = static_cast<std::uint8_t>(number >> (8 * byte));
    }
    seed[8] = 0x7b; // the generator draws from the whole seed
    return seed;
}

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::int64_t peak_memory() {
    return __atomic_load_n(&__max_memory_usage, __ATOMIC_RELAXED);
}
std::int64_t current_memory() {
    return __atomic_load_n(&__curr_memory_usage, __ATOMIC_RELAXED);
}

struct StageTimes {
    double simplify = 0;
    double indexes = 0; // starting values and clause indexes
    double search = 0;
    std::uint64_t flips = 0;
    bool solved = false;
};

// The stages of solve_challenge after the first report, each timed on its own.
StageTimes solve_in_stages(const Challenge& challenge) {
    StageTimes times;
    const vek::module::SaveSolution save_solution(nullptr, &kIgnoreReports);
    Clock::time_point start = Clock::now();
    talvex::Simplification simplified =
        talvex::simplify(challenge.clauses, challenge.num_variables);
    times.simplify = seconds_since(start);
    if (simplified.unsatisfiable) {
        return times;
    }
    start = Clock::now();
    auto stream = talvex::RandomStream::from_seed(challenge.seed);
    auto values = talvex::initial_values(simplified.forced, challenge.num_variables, stream);
    auto indexes =
        talvex::build_indexes<std::uint32_t>(simplified.formula, values, challenge.num_variables);
    times.indexes = seconds_since(start);
    start = Clock::now();
    talvex::SearchOutcome outcome =
        talvex::run_search(simplified.formula, std::move(values), indexes, stream,
                           challenge.num_variables, save_solution);
    times.search = seconds_since(start);
    times.flips = outcome.flips;
    times.solved = outcome.solved;
    return times;
}

// Argument: n; clause ratio 4200.
void BM_SolveChallenge(benchmark::State& state) {
    const auto num_variables = static_cast<std::uint64_t>(state.range(0));
    StageTimes total;
    std::uint64_t clauses = 0;
    double peak_bytes = 0;
    std::uint64_t seed = 1;
    for (auto _ : state) {
        Challenge challenge = vek::challenges::satisfiability::generate_instance(
            seed_number(seed++), Track{num_variables, 4200});
        // As a host may, start the peak afresh from the bytes held now (the challenge), so that
        // it shows this call's own peak.
        std::int64_t before = current_memory();
        __atomic_store_n(&__max_memory_usage, before, __ATOMIC_RELAXED);
        StageTimes times = solve_in_stages(challenge);
        state.SetIterationTime(times.simplify + times.indexes + times.search);
        total.simplify += times.simplify;
        total.indexes += times.indexes;
        total.search += times.search;
        total.flips += times.flips;
        clauses += challenge.clauses.size();
        peak_bytes += static_cast<double>(peak_memory() - before);
    }
    auto average = [&](double value) {
        return benchmark::Counter(value, benchmark::Counter::kAvgIterations);
    };
    state.counters["flips_per_second"] = static_cast<double>(total.flips) / total.search;
    state.counters["simplify_s"] = average(total.simplify);
    state.counters["indexes_s"] = average(total.indexes);
    state.counters["search_s"] = average(total.search);
    state.counters["flips"] = average(static_cast<double>(total.flips));
    state.counters["peak_bytes_per_clause"] = peak_bytes / static_cast<double>(clauses);
}
BENCHMARK(BM_SolveChallenge)
    ->Arg(10'000)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolveChallenge)
    ->Arg(100'000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolveChallenge)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Argument: clause ratio in thousandths; n = 10^4, 100 seeds.
void BM_SolveRate(benchmark::State& state) {
    constexpr std::uint64_t kSeeds = 100;
    const auto ratio = static_cast<std::uint32_t>(state.range(0));
    std::uint64_t solved = 0;
    for (auto _ : state) {
        for (std::uint64_t seed = 1; seed <= kSeeds; ++seed) {
            Challenge challenge = vek::challenges::satisfiability::generate_instance(
                seed_number(seed), Track{10'000, ratio});
            solved += solve_in_stages(challenge).solved;
        }
    }
    state.counters["solve_rate"] =
        static_cast<double>(solved) / static_cast<double>(kSeeds * state.iterations());
}
BENCHMARK(BM_SolveRate)->Arg(3800)->Arg(4000)->Arg(4200)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
