// The fuel probe, compiled with the metering like the module. It reads __fuel_remaining between
// the stages: every stage ends with the return of an instrumented function, whose commit has
// debited all that was pending, so the difference between two readings is the stage's fuel (up
// to the few units of the probe's own blocks in between).
#include "bench/stage_fuel_probe.h"

#include "challenges/satisfiability/challenge.h"
#include "core/failure.h"
#include "src/satisfiability/talvex/clause_indexes.h"
#include "src/satisfiability/talvex/flip_step.h"
#include "src/satisfiability/talvex/random_stream.h"
#include "src/satisfiability/talvex/search_driver.h"
#include "src/satisfiability/talvex/simplify.h"

#include <talvex/module.h>

#include <cstdint>
#include <utility>

namespace {

namespace talvex = vek::algorithms::satisfiability::talvex;
using vek::bench::FlipRecord;
using vek::bench::StageFuel;
using vek::challenges::satisfiability::Challenge;
// The layout the module picks for the challenges the benchmarks draw.
using Layout = talvex::NarrowLayout;
using Index = Layout::Index;

std::int64_t fuel_now() {
    return __atomic_load_n(&__fuel_remaining, __ATOMIC_RELAXED);
}

// The fuel spent since `mark`, which moves to now.
std::int64_t spent_since(std::int64_t& mark) {
    std::int64_t now = fuel_now();
    std::int64_t spent = mark - now;
    mark = now;
    return spent;
}

// Returning commits whatever the probe's own blocks have charged, so that the reading after it
// holds none of it.
[[gnu::noinline]] void settle() {
    asm volatile("" ::: "memory");
}

TalvexResult ignore_report(void*, const TalvexSolution*) {
    return TALVEX_SUCCESS;
}
constexpr TalvexCallbackOperations kIgnoreReports = {{}, ignore_report};

struct Prepared {
    talvex::Simplification<Index> simplified;
    vek::core::List<std::uint8_t> values;
    talvex::ClauseIndexes<Layout> indexes;
    talvex::RandomStream stream;
};

Prepared prepare(const Challenge& challenge, StageFuel& fuel) {
    settle();
    std::int64_t mark = fuel_now();
    const talvex::ClauseSizes sizes = talvex::measure_clauses(challenge.clauses);
    fuel.measure_clauses = spent_since(mark);
    if (!talvex::fits_32_bits(sizes.literals) ||
        !Layout::fits(challenge.num_variables, challenge.clauses.size(), sizes.longest_clause)) {
        vek::core::fail("the probe holds formulas that fit the narrow layout");
    }
    Prepared prepared;
    prepared.simplified =
        talvex::simplify<Index>(challenge.clauses, challenge.num_variables, sizes.literals);
    fuel.simplify = spent_since(mark);
    if (prepared.simplified.unsatisfiable) {
        return prepared;
    }
    prepared.stream = talvex::RandomStream::from_seed(challenge.seed);
    prepared.values = talvex::initial_values(prepared.simplified.forced, challenge.num_variables,
                                             prepared.stream);
    prepared.simplified.forced = talvex::ForcedValues{};
    fuel.initial_values = spent_since(mark);
    prepared.indexes = talvex::build_indexes<Layout>(prepared.simplified.formula, prepared.values,
                                                     challenge.num_variables);
    fuel.indexes = spent_since(mark);
    fuel.clauses = prepared.simplified.formula.num_clauses();
    return prepared;
}

// How the scan of `clause` ranks its variables after the first, before the move.
void record_scan(std::span<const std::uint32_t> clause,
                 const talvex::ClauseIndexes<Layout>& indexes, FlipRecord& record) {
    Index best = indexes.variables.data()[clause[0]].break_count;
    for (std::uint32_t variable : clause.subspan(1)) {
        Index count = indexes.variables.data()[variable].break_count;
        if (count < best) {
            best = count;
            ++record.lower;
        } else if (count == best) {
            ++record.equal;
        }
    }
}

// What the move did to the occurrences of `variable`, read from the counts it left behind: a
// clause whose literal turned true and now has one true literal had none, one with two had one;
// a clause whose literal turned false and now has none had one, one with one had two.
void record_updates(std::uint32_t variable, const Prepared& prepared, FlipRecord& record) {
    const talvex::ClauseIndexes<Layout>& indexes = prepared.indexes;
    const bool now_true = prepared.values.data()[variable] != 0;
    std::span<const Index> gaining =
        now_true ? indexes.positive(variable) : indexes.negative(variable);
    std::span<const Index> losing =
        now_true ? indexes.negative(variable) : indexes.positive(variable);
    record.gaining = static_cast<std::uint32_t>(gaining.size());
    record.losing = static_cast<std::uint32_t>(losing.size());
    for (Index clause : gaining) {
        Index count = indexes.clause_truth.data()[clause].true_count();
        record.satisfied += count == 1;
        record.freed += count == 2;
    }
    for (Index clause : losing) {
        Index count = indexes.clause_truth.data()[clause].true_count();
        record.unsatisfied += count == 0;
        record.made_critical += count == 1;
    }
}

std::uint32_t draws_between(std::uint64_t before, std::uint64_t after) {
    talvex::RandomStream stream{before};
    std::uint32_t draws = 0;
    while (stream.state != after) {
        stream.next_draw();
        ++draws;
    }
    return draws;
}

// The search of run_search, one move at a time, each move's fuel read around its call.
void profile_moves(const Challenge& challenge, Prepared& prepared, bool in_cache,
                   vek::bench::FlipSink sink, void* context) {
    talvex::ClauseIndexes<Layout>& indexes = prepared.indexes;
    const auto& formula = prepared.simplified.formula;
    auto candidates = vek::core::List<std::uint32_t>::with_capacity(indexes.longest_clause);
    auto before_values = vek::core::List<std::uint8_t>::with_capacity(indexes.longest_clause);
    auto noted = vek::core::List<Index>::with_capacity(indexes.longest_run());
    talvex::SearchState<Layout> state{formula,         prepared.values, indexes,
                                      prepared.stream, candidates,      noted};
    const std::uint64_t budget = talvex::flip_budget(challenge.num_variables);
    using talvex::Reach;
    using talvex::Shape;
    const bool of_three = talvex::shape_of(formula) == Shape::three;
    bool (*const step)(talvex::SearchState<Layout>&) =
        in_cache ? (of_three ? &talvex::flip_step<Layout, Reach::cache, Shape::three>
                             : &talvex::flip_step<Layout, Reach::cache, Shape::any>)
                 : (of_three ? &talvex::flip_step<Layout, Reach::memory, Shape::three>
                             : &talvex::flip_step<Layout, Reach::memory, Shape::any>);
    bool unsatisfied = !indexes.unsat_list.empty();
    for (std::uint64_t flips = 0; unsatisfied && flips != budget; ++flips) {
        FlipRecord record;
        std::span<const std::uint32_t> clause =
            formula.clause_variables(indexes.unsat_list.data()[0]);
        record.clause_length = static_cast<std::uint32_t>(clause.size());
        record_scan(clause, indexes, record);
        before_values.truncate(0);
        for (std::uint32_t variable : clause) {
            before_values.push(prepared.values.data()[variable]);
        }
        const std::uint64_t stream_before = prepared.stream.state;
        settle();
        std::int64_t mark = fuel_now();
        unsatisfied = step(state);
        record.fuel = spent_since(mark);
        record.draws = draws_between(stream_before, prepared.stream.state);
        for (std::size_t position = 0; position < clause.size(); ++position) {
            if (prepared.values.data()[clause[position]] != before_values.data()[position]) {
                record_updates(clause[position], prepared, record);
                break;
            }
        }
        sink(context, record);
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) void
vek_profile_stages(const void* challenge_record, vek::bench::FlipSink sink, void* context,
                   StageFuel* result, vek::bench::MoveWay way) {
    const auto& challenge = *static_cast<const Challenge*>(challenge_record);
    StageFuel& fuel = *result;
    // Enough for any run: the probe measures the fuel, it does not limit it.
    __atomic_store_n(&__fuel_remaining, std::int64_t{1} << 62, __ATOMIC_RELAXED);
    {
        Prepared prepared = prepare(challenge, fuel);
        if (prepared.simplified.unsatisfiable) {
            return;
        }
        const vek::module::SaveSolution save(nullptr, &kIgnoreReports);
        settle();
        std::int64_t mark = fuel_now();
        talvex::SearchOutcome outcome =
            talvex::run_search(prepared.simplified.formula, std::move(prepared.values),
                               prepared.indexes, prepared.stream, challenge.num_variables, save);
        fuel.search = spent_since(mark);
        fuel.flips = outcome.flips;
    }
    if (sink == nullptr) {
        return;
    }
    StageFuel again;
    Prepared prepared = prepare(challenge, again);
    const bool in_cache = way == vek::bench::MoveWay::as_the_search
                              ? talvex::reach_of(fuel.clauses) == talvex::Reach::cache
                              : way == vek::bench::MoveWay::in_cache;
    profile_moves(challenge, prepared, in_cache, sink, context);
}
