// The host tool's own work around a call, at the default track's size (n = 10^4) and at full
// size (n = 10^6, clause ratio 4200: 4.2 million clauses): reading a challenge from DIMACS and
// from its JSON form, checking an assignment against every clause, the Solution text form both
// ways, the fixed cost of one call in a process of its own (fork and pipes, the module loaded
// once beforehand) on an empty challenge, and `vek-host solve` as a process of its own against
// the module's call in this process on the same challenge (n = 1000).
#include "host/vek-host/io/challenge_json_reader.h"
#include "host/vek-host/io/default_seed.h"
#include "host/vek-host/io/dimacs_reader.h"
#include "host/vek-host/io/drawn_challenge.h"
#include "host/vek-host/io/seed_hex.h"
#include "host/vek-host/io/solution_codec.h"
#include "host/vek-host/io/verification.h"
#include "host/vek-host/run/module_process.h"
#include "host/vek-host/run/resident_module.h"

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using vek::host::FlatChallenge;

constexpr std::uint32_t kClauseRatio = 4200;

// One drawn challenge per size, drawn once for all benchmarks.
const FlatChallenge& challenge_of(std::int64_t num_variables) {
    static std::map<std::int64_t, FlatChallenge> drawn;
    auto [entry, fresh] = drawn.try_emplace(num_variables);
    if (fresh) {
        vek::challenges::satisfiability::Seed seed{};
        seed[0] = 7;
        entry->second = vek::host::draw_challenge(
            seed, {static_cast<std::uint64_t>(num_variables), kClauseRatio});
    }
    return entry->second;
}

std::string dimacs_text(const FlatChallenge& challenge) {
    std::string text = "p cnf " + std::to_string(challenge.num_variables) + " " +
                       std::to_string(challenge.num_clauses()) + "\n";
    for (std::size_t i = 0; i < challenge.num_clauses(); ++i) {
        for (std::int32_t literal : challenge.clause(i)) {
            text += std::to_string(literal) + " ";
        }
        text += "0\n";
    }
    return text;
}

std::string json_text(const FlatChallenge& challenge) {
    std::string text = "{\"seed\": \"" + vek::host::seed_hex(challenge.seed) +
                       "\", \"num_variables\": " + std::to_string(challenge.num_variables) +
                       ", \"clauses\": [";
    for (std::size_t i = 0; i < challenge.num_clauses(); ++i) {
        text += i == 0 ? "[" : ", [";
        bool first = true;
        for (std::int32_t literal : challenge.clause(i)) {
            text += (first ? "" : ", ") + std::to_string(literal);
            first = false;
        }
        text += "]";
    }
    return text + "]}";
}

// Values as a search leaves them: without a pattern the compression could exploit.
std::vector<std::uint8_t> random_assignment(std::uint64_t n) {
    std::vector<std::uint8_t> assignment(n);
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    for (std::size_t v = 0; v < n; ++v) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        assignment[v] = static_cast<std::uint8_t>(state >> 63);
    }
    return assignment;
}

template <class Read>
void read_benchmark(benchmark::State& state, const std::string& text, Read read) {
    for (auto _ : state) {
        vek::host::TextOfString input(text, "bench");
        FlatChallenge challenge = read(input);
        benchmark::DoNotOptimize(challenge.num_clauses());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.counters["clauses"] = static_cast<double>(challenge_of(state.range(0)).num_clauses());
}

void BM_ReadDimacs(benchmark::State& state) {
    std::string text = dimacs_text(challenge_of(state.range(0)));
    read_benchmark(state, text, [](vek::host::TextSource& input) {
        return vek::host::read_dimacs(input, "bench");
    });
}

void BM_ReadChallengeJson(benchmark::State& state) {
    std::string text = json_text(challenge_of(state.range(0)));
    read_benchmark(state, text, [](vek::host::TextSource& input) {
        return vek::host::read_challenge_json(input, "bench");
    });
}

void BM_CheckAssignment(benchmark::State& state) {
    const FlatChallenge& challenge = challenge_of(state.range(0));
    std::vector<std::uint8_t> assignment = random_assignment(challenge.num_variables);
    for (auto _ : state) {
        benchmark::DoNotOptimize(vek::host::check_assignment(challenge, assignment));
    }
    state.SetItemsProcessed(state.iterations() *
                            static_cast<std::int64_t>(challenge.num_clauses()));
}

void BM_EncodeSolution(benchmark::State& state) {
    std::vector<std::uint8_t> assignment =
        random_assignment(static_cast<std::uint64_t>(state.range(0)));
    std::size_t text_size = 0;
    for (auto _ : state) {
        std::string text = vek::host::encode_solution(assignment);
        text_size = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["text_bytes"] = static_cast<double>(text_size);
}

void BM_DecodeSolution(benchmark::State& state) {
    std::string text =
        vek::host::encode_solution(random_assignment(static_cast<std::uint64_t>(state.range(0))));
    for (auto _ : state) {
        benchmark::DoNotOptimize(vek::host::decode_solution(text).data());
    }
}

void BM_CallInItsOwnProcess(benchmark::State& state) {
    FlatChallenge empty;
    vek::host::ResidentModule module(TALVEX_MODULE_PATH);
    for (auto _ : state) {
        vek::host::RunOutcome outcome =
            vek::host::ModuleProcess({&module, &empty, 1 << 30, std::nullopt, std::nullopt}).wait();
        if (outcome.ending != vek::host::RunOutcome::Ending::returned) {
            state.SkipWithError(outcome.failure.c_str());
            return;
        }
    }
}

double seconds_of(auto&& action) {
    auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double seconds_in(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

// The times of one `vek-host solve` process.
struct ProcessTimes {
    double wall_seconds = 0; // from its start to its reaping
    double core_seconds = 0; // user and system time of it and the call's process it waited for
};

// Runs `vek-host solve` on the track's default challenge and waits for it; nothing when it could
// not be run or did not end as an unsolved or solved call does.
std::optional<ProcessTimes> solve_in_its_own_process(const std::string& track) {
    std::vector<std::string> words = {
        TALVEX_VEK_HOST_PATH, "solve", "--module", TALVEX_MODULE_PATH, "--track", track, "--quiet"};
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return std::nullopt;
    }
    int status = 0;
    struct rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 1)) {
        return std::nullopt;
    }
    return ProcessTimes{
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
        seconds_in(usage.ru_utime) + seconds_in(usage.ru_stime)};
}

constexpr int kRunsPerRound = 10;

// Argument: n. Every iteration is a round: kRunsPerRound solves of the default challenge with
// `vek-host solve`, each a process of its own timed from its start to its reaping, then as many
// calls of the module loaded here on the same challenge, the call alone. The rounds keep the two
// figures side by side on a shared machine; within a round the solves follow one another, as
// the solves of a script do: a call in process between two of them left each solve starting on
// caches the call had filled with its own memory, which cost a solve about a third of a
// millisecond more.
void BM_SolveProcessAgainstCallInProcess(benchmark::State& state) {
    const auto num_variables = static_cast<std::uint64_t>(state.range(0));
    std::string track = "num_variables=" + std::to_string(num_variables) +
                        ",clause_ratio=" + std::to_string(kClauseRatio);
    FlatChallenge challenge =
        vek::host::draw_challenge(vek::host::kDefaultSeed, {num_variables, kClauseRatio});
    vek::host::FlatChallengeRecord record(challenge);
    vek::host::LoadedModule module = vek::host::LoadedModule::open(TALVEX_MODULE_PATH);
    ProcessTimes process;
    double call_seconds = 0;
    for (auto _ : state) {
        double round_seconds = 0;
        for (int run = 0; run < kRunsPerRound; ++run) {
            std::optional<ProcessTimes> times = solve_in_its_own_process(track);
            if (!times) {
                state.SkipWithError("vek-host solve did not run");
                return;
            }
            process.wall_seconds += times->wall_seconds;
            process.core_seconds += times->core_seconds;
            round_seconds += times->wall_seconds;
        }
        for (int run = 0; run < kRunsPerRound; ++run) {
            module.set_fuel(std::int64_t{1} << 62);
            double call = seconds_of([&] { module.call(record.get()); });
            call_seconds += call;
            round_seconds += call;
        }
        state.SetIterationTime(round_seconds);
    }
    auto average = [&](double seconds) {
        return benchmark::Counter(seconds * 1e3 / kRunsPerRound,
                                  benchmark::Counter::kAvgIterations);
    };
    state.counters["solve_process_ms"] = average(process.wall_seconds);
    state.counters["solve_process_core_ms"] = average(process.core_seconds);
    state.counters["call_in_process_ms"] = average(call_seconds);
    state.counters["process_over_call"] = process.wall_seconds / call_seconds;
}

// First, while this process is small: the cost of fork grows with the memory it copies.
BENCHMARK(BM_CallInItsOwnProcess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolveProcessAgainstCallInProcess)
    ->Arg(1000)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDimacs)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadChallengeJson)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckAssignment)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeSolution)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeSolution)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
