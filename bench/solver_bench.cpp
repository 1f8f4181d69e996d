// The solver on challenges of the challenge model's generator, plain build: flips per second,
// the time of each stage of a call, the peak memory per clause read from the memory counters,
// the host-heap allocations per call, and the solve rate near the threshold ratio.
//
// With --dimacs=FILE (and --seed=N, default 1, as the seed's bytes 0 to 7) it runs one call on
// that formula instead, the same stages timed apart, so that the file a peer solver reads can be
// timed here too.
//
// With --dimacs=FILE and --flips=F it runs no benchmark: it builds the call's state as the call
// does (simplification, starting values, clause indexes), then makes exactly F moves of the
// search, fewer only when no clause is left unsatisfied (the output then says so), with no flip
// budget and no report, and prints what it did. That is the run to count under a cache simulator
// with no way to start counting after the stages: the difference between a run of F moves and
// one of 2F is F moves alone (bench/misses_per_flip.py does this).
#include "bench/fixed_flips.h"
#include "challenges/satisfiability/generator.h"
#include "host/heap/host_heap.h"
#include "host/vek-host/io/dimacs_reader.h"
#include "host/vek-host/io/formula_input.h"
#include "host/vek-host/sys/errors.h"
#include "src/satisfiability/talvex/clause_indexes.h"
#include "src/satisfiability/talvex/random_stream.h"
#include "src/satisfiability/talvex/search_driver.h"
#include "src/satisfiability/talvex/simplify.h"

#include <benchmark/benchmark.h>
#include <talvex/module.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace {

namespace talvex = vek::algorithms::satisfiability::talvex;
using vek::challenges::satisfiability::Challenge;
using vek::challenges::satisfiability::Seed;
using vek::challenges::satisfiability::Track;

// Reads nothing from the solution and answers success, so a report adds next to nothing to the
// timed search.
TalvexResult ignore_report(void*, const TalvexSolution*) {
    return TALVEX_SUCCESS;
}
constexpr TalvexCallbackOperations kIgnoreReports = {{}, ignore_report};

Seed seed_number(std::uint64_t number) {
    Seed seed{};
    for (std::size_t byte = 0; byte < 8; ++byte) {
        // Little-endian: number 258 gives byte 0 the value 2, byte 1 the value 1 and bytes 2 to 7
        // the value 0.
        seed[byte] = static_cast<std::uint8_t>(number >> (8 * byte));
    }
    seed[8] = 0x7b; // the generator draws from the whole seed
    return seed;
}

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A relaxed load is enough, since only the counter's own value is wanted and no other data is
// published through it.
std::int64_t peak_memory() {
    return __atomic_load_n(&__max_memory_usage, __ATOMIC_RELAXED);
}
std::int64_t current_memory() {
    return __atomic_load_n(&__curr_memory_usage, __ATOMIC_RELAXED);
}

// Holds one call's figures in solve_in_stages and, in the benchmarks, the sums that add_to builds
// over the iterations.
struct StageTimes {
    double simplify = 0;
    double indexes = 0; // starting values and clause indexes
    double search = 0;
    std::uint64_t flips = 0;
    bool solved = false;
    std::int64_t allocations = 0; // host-heap allocations of the stages
    double peak_bytes = 0;        // above what was held when the stages began
};

template <class Layout>
void run_stages(const Challenge& challenge, std::uint64_t num_literals, StageTimes& times) {
    using Index = typename Layout::Index;
    const vek::module::SaveSolution save_solution(nullptr, &kIgnoreReports);
    Clock::time_point start = Clock::now();
    auto simplified =
        talvex::simplify<Index>(challenge.clauses, challenge.num_variables, num_literals);
    times.simplify += seconds_since(start);
    if (simplified.unsatisfiable) {
        return;
    }
    start = Clock::now();
    auto stream = talvex::RandomStream::from_seed(challenge.seed);
    auto values = talvex::initial_values(simplified.forced, challenge.num_variables, stream);
    simplified.forced = talvex::ForcedValues{};
    auto indexes =
        talvex::build_indexes<Layout>(simplified.formula, values, challenge.num_variables);
    times.indexes = seconds_since(start);
    start = Clock::now();
    talvex::SearchOutcome outcome =
        talvex::run_search(simplified.formula, std::move(values), indexes, stream,
                           challenge.num_variables, save_solution);
    times.search = seconds_since(start);
    times.flips = outcome.flips;
    times.solved = indexes.unsat_list.empty();
}

// The stages of solve_challenge after the first report, each timed on its own. As a host may,
// the peak starts afresh from the bytes held now (the challenge), so that it shows this call's
// own peak.
StageTimes solve_in_stages(const Challenge& challenge) {
    StageTimes times;
    // Taken before any stage runs, as both the floor for the restarted peak and the amount
    // subtracted from it at the end. The counters are global to the process, so calls must not
    // overlap.
    const std::int64_t before = current_memory();
    __atomic_store_n(&__max_memory_usage, before, __ATOMIC_RELAXED);
    const std::int64_t allocations = vek::host::heap_figures().allocations;
    Clock::time_point start = Clock::now();
    const talvex::ClauseSizes sizes = talvex::measure_clauses(challenge.clauses);
    times.simplify = seconds_since(start);
    // Picks the layout from the measured sizes and calls the lambda with it as the template
    // argument, so that run_stages is compiled for each candidate layout.
    talvex::choose_layout(
        sizes, challenge.num_variables, challenge.clauses.size(),
        [&]<class Layout>() { run_stages<Layout>(challenge, sizes.literals, times); });
    times.allocations = vek::host::heap_figures().allocations - allocations;
    // With 5 MB held at the start and a highest reading of 12 MB, the call is charged 7 MB.
    times.peak_bytes = static_cast<double>(peak_memory() - before);
    return times;
}

void add_to(StageTimes& total, const StageTimes& times) {
    total.simplify += times.simplify;
    total.indexes += times.indexes;
    total.search += times.search;
    total.flips += times.flips;
    // True once one of the added runs solved its challenge; it is not a count.
    total.solved = total.solved || times.solved;
    total.allocations += times.allocations;
    // Peaks are summed, not maximised, because report_totals divides them by the clauses summed
    // over the same runs.
    total.peak_bytes += times.peak_bytes;
}

void report_totals(benchmark::State& state, const StageTimes& total, std::uint64_t clauses) {
    auto average = [&](double value) {
        // The library divides such a counter by the number of iterations, so sums are passed in.
        return benchmark::Counter(value, benchmark::Counter::kAvgIterations);
    };
    // A quotient of totals, so long searches weigh more: 100 flips in 1 s and 900 in 3 s give 250
    // per second, not the mean of 100 and 300.
    state.counters["flips_per_second"] = static_cast<double>(total.flips) / total.search;
    state.counters["simplify_s"] = average(total.simplify);
    state.counters["indexes_s"] = average(total.indexes);
    state.counters["search_s"] = average(total.search);
    state.counters["flips"] = average(static_cast<double>(total.flips));
    state.counters["allocations"] = average(static_cast<double>(total.allocations));
    state.counters["peak_bytes_per_clause"] = total.peak_bytes / static_cast<double>(clauses);
}

// Argument: n; clause ratio 4200.
void BM_SolveChallenge(benchmark::State& state) {
    const auto num_variables = static_cast<std::uint64_t>(state.range(0));
    StageTimes total;
    std::uint64_t clauses = 0;
    std::uint64_t seed = 1;
    for (auto _ : state) {
        // Each iteration draws a new challenge, with seeds 1, 2, 3 and so on. At n = 10,000 the
        // ratio 4200 gives 42,000 clauses.
        Challenge challenge = vek::challenges::satisfiability::generate_instance(
            seed_number(seed++), Track{num_variables, 4200});
        StageTimes times = solve_in_stages(challenge);
        // Only the stages are reported as time, which leaves out generating the challenge.
        // Registration must therefore ask for manual time.
        state.SetIterationTime(times.simplify + times.indexes + times.search);
        add_to(total, times);
        clauses += challenge.clauses.size();
    }
    report_totals(state, total, clauses);
}

// One challenge read from a file, solved once per iteration.
void BM_SolveFile(benchmark::State& state, const Challenge* challenge) {
    StageTimes total;
    std::uint64_t clauses = 0;
    for (auto _ : state) {
        StageTimes times = solve_in_stages(*challenge);
        state.SetIterationTime(times.simplify + times.indexes + times.search);
        add_to(total, times);
        // Counted once per iteration although the formula is the same, to match the peaks summed
        // over iterations.
        clauses += challenge->clauses.size();
    }
    state.counters["solved"] = total.solved ? 1 : 0;
    report_totals(state, total, clauses);
}

// Argument: clause ratio in thousandths; n = 10^4, 100 seeds.
void BM_SolveRate(benchmark::State& state) {
    constexpr std::uint64_t kSeeds = 100;
    const auto ratio = static_cast<std::uint32_t>(state.range(0));
    std::uint64_t solved = 0;
    for (auto _ : state) {
        for (std::uint64_t seed = 1; seed <= kSeeds; ++seed) {
            Challenge challenge = vek::challenges::satisfiability::generate_instance(
                seed_number(seed), Track{10'000, ratio});
            // Adds 1 or 0; a challenge found unsatisfiable counts as not solved.
            solved += solve_in_stages(challenge).solved;
        }
    }
    // 87 solved seeds in one iteration give 0.87.
    state.counters["solve_rate"] =
        static_cast<double>(solved) / static_cast<double>(kSeeds * state.iterations());
}

void register_generated() {
    // Pairs of n and a fixed iteration count, fewer for larger n to bound the running time.
    for (auto [num_variables, iterations] :
         {std::pair{10'000, 10}, std::pair{100'000, 3}, std::pair{1'000'000, 1}}) {
        benchmark::RegisterBenchmark("BM_SolveChallenge", BM_SolveChallenge)
            ->Arg(num_variables)
            ->Iterations(iterations)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    // Ratios of 3.8, 4.0 and 4.2 clauses per variable. One iteration is enough, as it already
    // covers all the seeds.
    benchmark::RegisterBenchmark("BM_SolveRate", BM_SolveRate)
        ->Arg(3800)
        ->Arg(4000)
        ->Arg(4200)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
}

// What a --flips run did.
struct MovesMade {
    bool unsatisfiable = false; // simplification refuted the formula: no state, no move
    talvex::Reach reach = talvex::Reach::cache;
    std::uint64_t clauses = 0; // of the simplified formula
    std::uint64_t moves = 0;
    std::uint64_t unsatisfied = 0; // clauses left unsatisfied after the moves
};

// The stages of a call up to the search, then `moves` moves of it (see make_moves).
template <class Layout>
MovesMade make_moves_after_stages(const Challenge& challenge, std::uint64_t num_literals,
                                  std::uint64_t moves) {
    using Index = typename Layout::Index;
    MovesMade made;
    auto simplified =
        talvex::simplify<Index>(challenge.clauses, challenge.num_variables, num_literals);
    if (simplified.unsatisfiable) {
        made.unsatisfiable = true;
        return made;
    }
    auto stream = talvex::RandomStream::from_seed(challenge.seed);
    auto values = talvex::initial_values(simplified.forced, challenge.num_variables, stream);
    simplified.forced = talvex::ForcedValues{};
    auto indexes =
        talvex::build_indexes<Layout>(simplified.formula, values, challenge.num_variables);
    made.reach = talvex::reach_of(indexes.clause_truth.size());
    made.clauses = indexes.clause_truth.size();
    made.moves = vek::bench::make_moves(simplified.formula, values, indexes, stream, moves);
    made.unsatisfied = indexes.unsat_list.size();
    return made;
}

// One key=value line each, for a script to read.
void print_moves(const MovesMade& made, std::uint64_t asked) {
    if (made.unsatisfiable) {
        std::printf("flips_asked=%llu\nflips=0\nstopped=unsatisfiable_by_simplification\n",
                    static_cast<unsigned long long>(asked));
        return;
    }
    const bool solved = made.unsatisfied == 0;
    std::printf("flips_asked=%llu\nflips=%llu\nstopped=%s\nreach=%s\nclauses=%llu\n"
                "unsatisfied=%llu\n",
                static_cast<unsigned long long>(asked), static_cast<unsigned long long>(made.moves),
                solved ? "solved" : "flips_made",
                made.reach == talvex::Reach::cache ? "cache" : "memory",
                static_cast<unsigned long long>(made.clauses),
                static_cast<unsigned long long>(made.unsatisfied));
}

void run_fixed_flips(const Challenge& challenge, std::uint64_t flips) {
    const talvex::ClauseSizes sizes = talvex::measure_clauses(challenge.clauses);
    MovesMade made;
    talvex::choose_layout(
        sizes, challenge.num_variables, challenge.clauses.size(), [&]<class Layout>() {
            made = make_moves_after_stages<Layout>(challenge, sizes.literals, flips);
        });
    print_moves(made, flips);
}

Challenge read_challenge(const std::string& path, std::uint64_t seed) {
    // The lambda lets the result be initialised from inside a try block; an input error prints its
    // message and ends the process with status 2.
    vek::host::FlatChallenge flat = [&] {
        try {
            vek::host::FormulaInput input(path, "");
            return vek::host::read_dimacs(input.text(), path);
        } catch (const vek::host::InputError& error) {
            std::fprintf(stderr, "%s\n", error.what());
            std::exit(2);
        }
    }();
    auto clauses =
        vek::core::List<vek::challenges::satisfiability::Clause>::with_capacity(flat.num_clauses());
    // Rebuilds the flat clauses as one list per clause, the form the solver takes, keeping the
    // order of clauses and literals.
    for (std::size_t index = 0; index < flat.num_clauses(); ++index) {
        auto literals = flat.clause(index);
        auto clause = vek::challenges::satisfiability::Clause::with_capacity(literals.size());
        for (std::int32_t literal : literals) {
            clause.push(literal);
        }
        clauses.push(std::move(clause));
    }
    // The formula comes from the file, so the seed here only steers the solver's random stream.
    return Challenge{std::move(clauses), seed_number(seed), flat.num_variables};
}

// --dimacs=FILE, --seed=N and --flips=F, taken out of the arguments; the rest is Google
// Benchmark's.
struct FileOptions {
    std::string dimacs;
    std::uint64_t seed = 1;
    std::optional<std::uint64_t> flips;
};

// The decimal number after `option` in `argument`; a clear error and exit status 2 otherwise.
std::uint64_t number_of(std::string_view option, std::string_view argument) {
    const std::string_view digits = argument.substr(option.size());
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) {
        std::fprintf(stderr, "%.*s wants a decimal number below 2^64, not '%.*s'\n",
                     static_cast<int>(option.size() - 1), option.data(),
                     static_cast<int>(digits.size()), digits.data());
        std::exit(2);
    }
    return value;
}

FileOptions take_file_options(int& argc, char** argv) {
    FileOptions options;
    int kept = 1;
    for (int index = 1; index < argc; ++index) {
        std::string_view argument = argv[index];
        if (argument.starts_with("--dimacs=")) {
            options.dimacs = argument.substr(9);
        } else if (argument.starts_with("--seed=")) {
            options.seed = number_of("--seed=", argument);
        } else if (argument.starts_with("--flips=")) {
            options.flips = number_of("--flips=", argument);
        } else {
            argv[kept++] = argv[index];
        }
    }
    argc = kept;
    if (options.flips && options.dimacs.empty()) {
        std::fprintf(stderr, "--flips makes moves on a formula: it needs --dimacs=FILE\n");
        std::exit(2);
    }
    return options;
}

} // namespace

int main(int argc, char** argv) {
    FileOptions options = take_file_options(argc, argv);
    if (options.flips) {
        run_fixed_flips(read_challenge(options.dimacs, options.seed), *options.flips);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    Challenge from_file;
    if (options.dimacs.empty()) {
        register_generated();
    } else {
        from_file = read_challenge(options.dimacs, options.seed);
        benchmark::RegisterBenchmark("BM_SolveFile", BM_SolveFile, &from_file)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
