// The cost of one charge: the same one-block loops with and without the metering.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

// Times four loop kernels over an array filled with 7s and reports the cost of one inner
// iteration. Two templates, one for kernels that return a value and one for kernels that write in
// place, take the kernel as a template argument, so a plain and a metered run differ only in the
// function called.
extern "C" std::uint64_t reading_loop_metered(const std::uint32_t* values, std::uint64_t count);
extern "C" std::uint64_t reading_loop_plain(const std::uint32_t* values, std::uint64_t count);
extern "C" void storing_loop_metered(std::int64_t* values, std::uint64_t count);
extern "C" void storing_loop_plain(std::int64_t* values, std::uint64_t count);
extern "C" std::int64_t __fuel_remaining;

namespace {

// 65536 elements: 256 KiB for the reading loops, 512 KiB for the storing ones.
constexpr std::uint64_t kIterations = 1 << 16;

void report_per_iteration(benchmark::State& state) {
    // kIsRate divides the count by the elapsed time and kInvert flips the quotient, giving seconds
    // per element: one pass in 65.536 microseconds yields 1e-9.
    state.counters["ns_per_iteration"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kIterations),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <std::uint64_t (*Kernel)(const std::uint32_t*, std::uint64_t)>
void BM_ReadingLoop(benchmark::State& state) {
    std::vector<std::uint32_t> values(kIterations, 7);
    // Set before the timed loop, so the passes of one run share this balance.
    __fuel_remaining = INT64_MAX;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Kernel(values.data(), values.size()));
    }
    report_per_iteration(state);
}

template <void (*Kernel)(std::int64_t*, std::uint64_t)>
void BM_StoringLoop(benchmark::State& state) {
    std::vector<std::int64_t> values(kIterations, 7);
    __fuel_remaining = INT64_MAX;
    for (auto _ : state) {
        Kernel(values.data(), values.size());
        benchmark::ClobberMemory();
    }
    report_per_iteration(state);
}

BENCHMARK(BM_ReadingLoop<reading_loop_plain>)->Name("ReadingLoop/plain");
BENCHMARK(BM_ReadingLoop<reading_loop_metered>)->Name("ReadingLoop/metered");
BENCHMARK(BM_StoringLoop<storing_loop_plain>)->Name("StoringLoop/plain");
BENCHMARK(BM_StoringLoop<storing_loop_metered>)->Name("StoringLoop/metered");

} // namespace

BENCHMARK_MAIN();
