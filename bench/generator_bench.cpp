// The instance generator at full size (n = 10^6, clause ratio 4267: 4,267,000 clauses) and the
// seed expansion alone. Peak and allocated bytes come from the accounting layer's counters, the
// figures a host reads from the module; the release of each challenge is left out of the time.
#include "challenges/satisfiability/generator.h"
#include "challenges/satisfiability/seed_expansion.h"

#include <talvex/module.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

namespace {

using namespace vek::challenges::satisfiability;

Seed bench_seed() {
    Seed seed;
    for (std::size_t i = 0; i < seed.size(); ++i) {
        seed[i] = static_cast<std::uint8_t>(0xA5 ^ (31 * i));
    }
    return seed;
}

void BM_GenerateInstance(benchmark::State& state) {
    const Track track{static_cast<std::uint64_t>(state.range(0)),
                      static_cast<std::uint32_t>(state.range(1))};
    const Seed seed = bench_seed();
    std::int64_t peak_bytes = 0;
    std::int64_t allocated_bytes = 0;
    std::uint64_t num_clauses = 0;
    for (auto _ : state) {
        // The peak counter is raised from the bytes in use before each event: start it afresh.
        const std::int64_t in_use = __curr_memory_usage;
        const std::int64_t total = __total_memory_usage;
        __max_memory_usage = in_use;
        Challenge challenge = generate_instance(seed, track);
        state.PauseTiming();
        num_clauses = challenge.clauses.size();
        // The last allocation reaches the peak counter only with the next event; the bytes
        // still in use include it.
        peak_bytes = std::max(__max_memory_usage, __curr_memory_usage) - in_use;
        allocated_bytes = __total_memory_usage - total;
        challenge = Challenge{};
        state.ResumeTiming();
    }
    state.counters["clauses"] = static_cast<double>(num_clauses);
    state.counters["peak_MB"] = static_cast<double>(peak_bytes) / 1e6;
    state.counters["allocated_MB"] = static_cast<double>(allocated_bytes) / 1e6;
    state.counters["peak_bytes_per_clause"] =
        static_cast<double>(peak_bytes) /
        static_cast<double>(std::max<std::uint64_t>(num_clauses, 1));
}
BENCHMARK(BM_GenerateInstance)->Args({1000000, 4267})->Unit(benchmark::kMillisecond);

void BM_ExpandSeed(benchmark::State& state) {
    Seed seed = bench_seed();
    for (auto _ : state) {
        benchmark::DoNotOptimize(seed);
        Seed expanded = expand_seed(seed);
        benchmark::DoNotOptimize(expanded);
    }
}
BENCHMARK(BM_ExpandSeed);

} // namespace
