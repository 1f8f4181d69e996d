// The metered module against the plain build on the same challenges, in one run: the time of a
// whole solve in each, their ratio, and the fuel one flip costs. The module is loaded as a host
// loads it; the plain build's solve_challenge is linked in.
//
// BM_FuelProfile takes the fuel apart: the stages of a call, each on its own, from the fuel
// probe (a metered copy of the stages), and one move of the search split into choosing, scoring
// and updating. A move's fuel is a sum of block costs, so it is linear in the counts of what the
// move did; the coefficients are fitted once for each way of making moves, on a formula of mixed
// clause lengths where every count varies, and each part of a move is the coefficients of the
// way the search took times the mean counts at that n.
#include "bench/stage_fuel_probe.h"
#include "challenges/satisfiability/generator.h"
#include "src/satisfiability/talvex/flip_step.h"
#include "src/satisfiability/talvex/mod.h"

#include <benchmark/benchmark.h>
#include <talvex/module.h>

#include <dlfcn.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace talvex = vek::algorithms::satisfiability::talvex;
using vek::bench::FlipRecord;
using vek::bench::StageFuel;
using vek::challenges::satisfiability::Challenge;
using vek::challenges::satisfiability::Clause;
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

using ProfileStages = decltype(&::vek_profile_stages);

ProfileStages probe() {
    static const ProfileStages loaded = [] {
        void* handle = dlopen(TALVEX_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            throw std::runtime_error(dlerror());
        }
        return resolve<ProfileStages>(handle, vek::bench::kStageFuelSymbol);
    }();
    return loaded;
}

// The counts of a move that its fuel is fitted on, the constant first.
constexpr std::size_t kFeatures = 12;
using Features = std::array<double, kFeatures>;

Features features_of(const FlipRecord& flip) {
    return {1.0,
            static_cast<double>(flip.clause_length),
            static_cast<double>(flip.lower),
            static_cast<double>(flip.equal),
            flip.draws == 1 ? 1.0 : 0.0,
            flip.draws == 2 ? 1.0 : 0.0,
            static_cast<double>(flip.gaining),
            static_cast<double>(flip.losing),
            static_cast<double>(flip.satisfied),
            static_cast<double>(flip.freed),
            static_cast<double>(flip.unsatisfied),
            static_cast<double>(flip.made_critical)};
}

constexpr std::array<const char*, kFeatures> kFeatureNames = {
    "constant", "literal", "lower",     "equal", "one_draw",    "two_draws",
    "gaining",  "losing",  "satisfied", "freed", "unsatisfied", "made_critical"};

// Which part of a move each count belongs to.
enum class MovePart { choosing, scoring, updating };
constexpr std::array<MovePart, kFeatures> kPartOf = {
    MovePart::choosing, MovePart::scoring,  MovePart::scoring,  MovePart::scoring,
    MovePart::choosing, MovePart::choosing, MovePart::updating, MovePart::updating,
    MovePart::updating, MovePart::updating, MovePart::updating, MovePart::updating};

struct FlipSamples {
    std::vector<std::pair<Features, double>> samples;
};

void keep_flip(void* context, const FlipRecord& flip) {
    static_cast<FlipSamples*>(context)->samples.emplace_back(features_of(flip),
                                                             static_cast<double>(flip.fuel));
}

// Least squares by the normal equations, solved by elimination with partial pivoting. A count
// that never varies leaves its column zero apart from the constant: it is then fitted as 0.
Features fit(const FlipSamples& flips) {
    std::array<std::array<long double, kFeatures + 1>, kFeatures> system{};
    for (const auto& [x, y] : flips.samples) {
        for (std::size_t row = 0; row < kFeatures; ++row) {
            for (std::size_t column = 0; column < kFeatures; ++column) {
                system[row][column] += x[row] * x[column];
            }
            system[row][kFeatures] += x[row] * y;
        }
    }
    for (std::size_t pivot = 0; pivot < kFeatures; ++pivot) {
        std::size_t best = pivot;
        for (std::size_t row = pivot + 1; row < kFeatures; ++row) {
            if (std::fabs(system[row][pivot]) > std::fabs(system[best][pivot])) {
                best = row;
            }
        }
        std::swap(system[pivot], system[best]);
        if (std::fabs(system[pivot][pivot]) < 1e-9L) {
            continue;
        }
        for (std::size_t row = 0; row < kFeatures; ++row) {
            if (row == pivot) {
                continue;
            }
            long double factor = system[row][pivot] / system[pivot][pivot];
            for (std::size_t column = pivot; column <= kFeatures; ++column) {
                system[row][column] -= factor * system[pivot][column];
            }
        }
    }
    Features coefficients{};
    for (std::size_t row = 0; row < kFeatures; ++row) {
        if (std::fabs(system[row][row]) >= 1e-9L) {
            coefficients[row] = static_cast<double>(system[row][kFeatures] / system[row][row]);
        }
    }
    return coefficients;
}

double predict(const Features& coefficients, const Features& x) {
    double sum = 0;
    for (std::size_t feature = 0; feature < kFeatures; ++feature) {
        sum += coefficients[feature] * x[feature];
    }
    return sum;
}

// Clauses of 2 to 7 distinct variables with random signs, 4 per variable: lengths, draws and
// occurrence counts all vary from move to move.
Challenge mixed_length_challenge(std::uint64_t num_variables) {
    std::mt19937_64 random(7);
    std::uniform_int_distribution<std::uint64_t> length_of(2, 7);
    std::uniform_int_distribution<std::uint64_t> variable_of(1, num_variables);
    auto clauses = vek::core::List<Clause>::with_capacity(4 * num_variables);
    for (std::uint64_t clause = 0; clause < 4 * num_variables; ++clause) {
        std::uint64_t length = length_of(random);
        auto literals = Clause::with_capacity(length);
        while (literals.size() < length) {
            auto variable = static_cast<std::int32_t>(variable_of(random));
            bool repeated = false;
            for (std::int32_t literal : literals.span()) {
                repeated = repeated || literal == variable || literal == -variable;
            }
            if (!repeated) {
                literals.push((random() & 1) != 0 ? variable : -variable);
            }
        }
        clauses.push(std::move(literals));
    }
    Challenge challenge{std::move(clauses), {}, num_variables};
    challenge.seed[0] = 1;
    return challenge;
}

struct MoveModel {
    Features coefficients{};
    double largest_error = 0; // the largest |fitted - measured| of one move, in units
};

MoveModel fitted_model(vek::bench::MoveWay way) {
    Challenge challenge = mixed_length_challenge(5'000);
    FlipSamples flips;
    StageFuel ignored;
    probe()(&challenge, keep_flip, &flips, &ignored, way);
    MoveModel fitted{fit(flips), 0};
    for (const auto& [x, y] : flips.samples) {
        fitted.largest_error =
            std::max(fitted.largest_error, std::fabs(predict(fitted.coefficients, x) - y));
    }
    return fitted;
}

const MoveModel& move_model(bool in_cache) {
    static const MoveModel cache = fitted_model(vek::bench::MoveWay::in_cache);
    static const MoveModel memory = fitted_model(vek::bench::MoveWay::out_in_memory);
    return in_cache ? cache : memory;
}

struct FlipMeans {
    Features sums{};
    double fuel = 0;
    std::uint64_t flips = 0;
};

void add_flip(void* context, const FlipRecord& flip) {
    auto& means = *static_cast<FlipMeans*>(context);
    Features x = features_of(flip);
    for (std::size_t feature = 0; feature < kFeatures; ++feature) {
        means.sums[feature] += x[feature];
    }
    means.fuel += static_cast<double>(flip.fuel);
    ++means.flips;
}

// Argument: n. The same challenge as the first iteration of BM_MeteredAgainstPlain. Fuel of the
// stages per clause of the challenge, of the search per flip; the move's parts per flip.
void BM_FuelProfile(benchmark::State& state) {
    const auto num_variables = static_cast<std::uint64_t>(state.range(0));
    for (auto _ : state) {
        Challenge challenge = challenge_for(num_variables, 1);
        FlipMeans means;
        StageFuel fuel;
        probe()(&challenge, add_flip, &means, &fuel, vek::bench::MoveWay::as_the_search);
        // The way the search took, as it chooses it from the simplified formula's clauses.
        const bool in_cache = vek::algorithms::satisfiability::talvex::reach_of(fuel.clauses) ==
                              vek::algorithms::satisfiability::talvex::Reach::cache;
        const MoveModel& model = move_model(in_cache);
        const auto clauses = static_cast<double>(challenge.clauses.size());
        {
            int reports = 0;
            const TalvexHyperparameters none{TALVEX_NO_HYPERPARAMETERS, nullptr, 0};
            *module().fuel_remaining = kPlentyOfFuel;
            module().entry_point(reinterpret_cast<const TalvexChallenge*>(&challenge), &reports,
                                 &kCountReports, &none);
            state.counters["module_call"] =
                static_cast<double>(kPlentyOfFuel - *module().fuel_remaining);
            state.counters["probe_call"] =
                static_cast<double>(fuel.measure_clauses + fuel.simplify + fuel.initial_values +
                                    fuel.indexes + fuel.search);
        }
        const auto flips = static_cast<double>(fuel.flips);
        state.counters["simplify_per_clause"] =
            static_cast<double>(fuel.measure_clauses + fuel.simplify) / clauses;
        state.counters["values_per_clause"] = static_cast<double>(fuel.initial_values) / clauses;
        state.counters["indexes_per_clause"] = static_cast<double>(fuel.indexes) / clauses;
        state.counters["before_search_per_flip"] =
            static_cast<double>(fuel.measure_clauses + fuel.simplify + fuel.initial_values +
                                fuel.indexes) /
            flips;
        state.counters["search_per_flip"] = static_cast<double>(fuel.search) / flips;
        const auto moves = static_cast<double>(means.flips);
        state.counters["move_per_flip"] = means.fuel / moves;
        std::array<double, 3> parts{};
        for (std::size_t feature = 0; feature < kFeatures; ++feature) {
            parts[static_cast<std::size_t>(kPartOf[feature])] +=
                model.coefficients[feature] * means.sums[feature] / moves;
        }
        state.counters["choose_per_flip"] = parts[0];
        state.counters["score_per_flip"] = parts[1];
        state.counters["update_per_flip"] = parts[2];
        state.counters["fit_largest_error"] = model.largest_error;
        state.counters["search_in_cache"] = in_cache ? 1 : 0;
        for (std::size_t feature = 0; feature < kFeatures; ++feature) {
            state.counters[std::string("unit_") + kFeatureNames[feature]] =
                model.coefficients[feature];
            state.counters[std::string("mean_") + kFeatureNames[feature]] =
                means.sums[feature] / moves;
        }
    }
}
BENCHMARK(BM_FuelProfile)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
