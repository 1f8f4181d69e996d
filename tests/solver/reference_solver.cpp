/*
 * Solves a formula in the plainest way, as a model that the tests compare the real solver with.
 * `reference_solve` simplifies the clauses, draws starting values for the variables not forced,
 * builds a `ReferenceState` and flips one variable at a time until no clause is unsatisfied or the
 * budget is spent. Every random number comes from one 64-bit state, so the number and order of
 * draws are part of the behaviour. The order of `unsat_list` is too, since each move works on its
 * first clause.
 */
#include "tests/solver/reference_solver.h"

#include <algorithm>
#include <cstdlib>

namespace vek::testing {
namespace {

// Literal 1 gives 0 and -3 gives 2. Widening first keeps the smallest 32-bit value from
// overflowing when negated; literal 0 wraps to a huge index, which the range check in `simplify`
// rejects.
std::uint64_t index_of(std::int32_t literal) {
    return static_cast<std::uint64_t>(std::llabs(static_cast<long long>(literal)) - 1);
}

struct Simplified {
    bool unsatisfiable = false;
    ReferenceClauses formula;
    std::vector<std::uint8_t> forced_true;
    std::vector<std::uint8_t> forced_false;
};

struct IndexError {
    ReferenceIndexError error;
};

// Repeats whole passes until one changes nothing. A unit clause forces its variable at once, so
// later clauses see it in the same pass and earlier ones in the next: {1}, {-1, 2}, {-2, 3, 4}
// forces 1 and 2 and leaves {3, 4}. Each changing pass removes a literal or a clause, so the loop
// ends.
Simplified simplify(const ReferenceClauses& clauses, std::uint64_t n) {
    Simplified out;
    out.forced_true.assign(n, 0);
    out.forced_false.assign(n, 0);
    ReferenceClauses input = clauses;
    for (;;) {
        ReferenceClauses output;
        bool changed = false;
        for (const auto& clause : input) {
            std::vector<std::int32_t> kept;
            bool drop = false;
            for (std::size_t i = 0; i < clause.size() && !drop; ++i) {
                std::int32_t l = clause[i];
                std::uint64_t v = index_of(l);
                // Comes before the forced flags are indexed. Literals behind the one that drops a
                // clause are not reached, so an index out of range there goes unreported.
                if (v >= n) {
                    throw IndexError{{n, v}};
                }
                // Looks only behind position i, so the last copy of a repeated literal survives:
                // {1, 2, 1} becomes {2, 1}.
                auto later_has = [&](long long wanted) {
                    return std::any_of(clause.begin() + static_cast<long>(i) + 1, clause.end(),
                                       [&](std::int32_t other) { return other == wanted; });
                };
                if ((l > 0 && out.forced_true[v]) || (l < 0 && out.forced_false[v]) ||
                    later_has(-static_cast<long long>(l))) {
                    drop = true;
                } else if (out.forced_true[v] || out.forced_false[v] || later_has(l)) {
                    changed = true;
                } else {
                    kept.push_back(l);
                }
            }
            // Must be tested before emptiness, because a satisfied clause may have kept nothing.
            if (drop) {
                changed = true;
            } else if (kept.empty()) {
                out.unsatisfiable = true;
                return out;
            } else if (kept.size() == 1) {
                changed = true;
                (kept[0] > 0 ? out.forced_true : out.forced_false)[index_of(kept[0])] = 1;
            } else {
                output.push_back(kept);
            }
        }
        if (!changed) {
            out.formula = output;
            return out;
        }
        input = output;
    }
}

void mark_unsat(ReferenceState& s, std::uint64_t k) {
    s.unsat_list.push_back(k);
    s.unsat_position[k] = s.unsat_list.size() - 1;
}

void mark_sat(ReferenceState& s, std::uint64_t k) {
    // The clause must be in the list; `at` throws otherwise.
    std::uint64_t p = s.unsat_position.at(k);
    s.unsat_position.erase(k);
    std::uint64_t last = s.unsat_list.back();
    s.unsat_list.pop_back();
    // If the clause was the last entry there is no hole to fill, and writing here would bring its
    // erased position back.
    if (p < s.unsat_list.size()) {
        s.unsat_list[p] = last;
        s.unsat_position[last] = p;
    }
}

} // namespace

ReferenceState ReferenceState::build(ReferenceClauses formula, std::vector<std::uint8_t> values,
                                     std::uint64_t n, std::uint64_t rng_state) {
    ReferenceState s;
    s.formula = std::move(formula);
    s.values = std::move(values);
    s.rng_state = rng_state;
    s.pos_occurrences.resize(n);
    s.neg_occurrences.resize(n);
    s.true_count.assign(s.formula.size(), 0);
    for (std::uint64_t i = 0; i < s.formula.size(); ++i) {
        for (std::int32_t l : s.formula[i]) {
            std::uint64_t v = index_of(l);
            (l > 0 ? s.pos_occurrences : s.neg_occurrences)[v].push_back(i);
            if ((l > 0 && s.values[v] == 1) || (l < 0 && s.values[v] == 0)) {
                ++s.true_count[i];
            }
        }
    }
    for (std::uint64_t i = 0; i < s.formula.size(); ++i) {
        if (s.true_count[i] == 0) {
            mark_unsat(s, i);
        }
    }
    return s;
}

std::uint64_t ReferenceState::next_draw() {
    rng_state ^= rng_state << 13;
    rng_state ^= rng_state >> 7;
    return rng_state;
}

// Needs at least one unsatisfied clause.
void ReferenceState::flip_step() {
    const auto& clause = formula[unsat_list[0]];
    std::vector<std::uint64_t> candidates;
    std::uint64_t min = formula.size();
    for (std::int32_t l : clause) {
        std::uint64_t v = index_of(l);
        const auto& list = values[v] == 1 ? pos_occurrences[v] : neg_occurrences[v];
        std::uint64_t b = 0;
        for (std::uint64_t c : list) {
            // Stops once the count exceeds the minimum; the count is then neither smaller nor
            // equal, so the variable is no candidate.
            if (true_count[c] == 1 && ++b > min) {
                break;
            }
        }
        if (b < min) {
            min = b;
            candidates = {v};
        } else if (b == min) {
            candidates.push_back(v);
        }
    }
    std::uint64_t x;
    if (min == 0) {
        x = candidates.size() == 1 ? candidates[0] : candidates[next_draw() % candidates.size()];
    } else {
        // Both draws are taken whichever way the first decides, so the stream advances equally.
        std::uint64_t d1 = next_draw();
        std::uint64_t d2 = next_draw();
        x = d1 < 9223372036854775807u ? index_of(clause[d2 % clause.size()])
                                      : candidates[d2 % candidates.size()];
    }
    auto raise = [&](const std::vector<std::uint64_t>& list) {
        for (std::uint64_t j : list) {
            if (true_count[j]++ == 0) {
                mark_sat(*this, j);
            }
        }
    };
    auto lower = [&](const std::vector<std::uint64_t>& list) {
        for (std::uint64_t j : list) {
            if (true_count[j] == 1) {
                mark_unsat(*this, j);
            }
            --true_count[j];
        }
    };
    // Negative occurrences go first in both directions. Swapping the calls would leave the counts
    // right but reorder `unsat_list`, and with it the clause picked next.
    if (values[x] == 1) {
        raise(neg_occurrences[x]);
        lower(pos_occurrences[x]);
    } else {
        lower(neg_occurrences[x]);
        raise(pos_occurrences[x]);
    }
    values[x] = 1 - values[x];
}

ReferenceRun reference_solve(const ReferenceClauses& clauses, std::uint64_t n,
                             const std::array<std::uint8_t, 32>& seed) {
    ReferenceRun run;
    // The first report is all-false and is there even when the run ends early.
    run.reports.emplace_back(n, 0);
    std::uint64_t rng = 0;
    for (int i = 0; i < 8; ++i) {
        rng |= static_cast<std::uint64_t>(seed[static_cast<std::size_t>(i)]) << (8 * i);
    }
    Simplified simplified;
    try {
        simplified = simplify(clauses, n);
    } catch (const IndexError& error) {
        run.index_error = error.error;
        return run;
    }
    if (simplified.unsatisfiable) {
        return run;
    }
    ReferenceState probe;
    probe.rng_state = rng;
    std::vector<std::uint8_t> values(n, 0);
    for (std::uint64_t v = 0; v < n; ++v) {
        if (simplified.forced_true[v]) {
            values[v] = 1;
        } else if (!simplified.forced_false[v]) {
            values[v] = probe.next_draw() >= (std::uint64_t{1} << 63) ? 1 : 0;
        }
    }
    ReferenceState state =
        ReferenceState::build(std::move(simplified.formula), std::move(values), n, probe.rng_state);
    // 35 flips per variable, and at least one so that the comparison also ends for n = 0.
    std::uint64_t budget = std::max<std::uint64_t>(35 * n, 1);
    for (;;) {
        if (state.unsat_list.empty()) {
            run.reports.push_back(state.values);
            return run;
        }
        state.flip_step();
        // The last flip may have solved the formula, and the check at the top of the loop is not
        // reached again.
        if (++run.flips == budget) {
            if (state.unsat_list.empty()) {
                run.reports.push_back(state.values);
            }
            return run;
        }
    }
}

} // namespace vek::testing
