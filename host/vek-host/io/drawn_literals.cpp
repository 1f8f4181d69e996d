#include "host/vek-host/io/drawn_literals.h"

#include "challenges/satisfiability/generator.h"
#include "challenges/satisfiability/instance_rng.h"
#include "challenges/satisfiability/seed_expansion.h"
#include "challenges/satisfiability/sign_draw.h"
#include "challenges/satisfiability/uniform_range.h"
#include "host/vek-host/sys/memory_limit.h"

#include <string>
#include <utility>

namespace vek::host {
namespace {

namespace sat = challenges::satisfiability;

// floor(n * clause_ratio / 1000) in double arithmetic, as the generator computes it.
std::uint64_t clause_count(const sat::Track& track) noexcept {
    const double product =
        static_cast<double>(track.num_variables) * static_cast<double>(track.clause_ratio);
    return static_cast<std::uint64_t>(product / 1000.0);
}

} // namespace

DrawnLiterals draw_literals(const sat::Seed& seed, const sat::Track& track,
                            std::vector<std::int32_t> storage) {
    if (track.num_variables == 0 || track.num_variables > sat::kMaxNumVariables) {
        // The generator refuses such a track, in its own words.
        sat::generate_instance(seed, track);
    }
    std::uint64_t clauses = clause_count(track);
    check_memory_limit("--track: drawing a challenge of " + std::to_string(clauses) + " clauses",
                       clauses * kDrawnClauseLength * sizeof(std::int32_t));
    sat::InstanceRng rng = sat::InstanceRng::from_bytes(sat::expand_seed(seed));
    sat::UniformRange variables(1, static_cast<std::int32_t>(track.num_variables) + 1);
    DrawnLiterals drawn{seed, track.num_variables, std::move(storage)};
    // Every entry is drawn below, so what the storage held is never read.
    drawn.literals.resize(clauses * kDrawnClauseLength);
    for (std::int32_t& literal : drawn.literals) {
        literal = variables.draw(rng);
    }
    for (std::int32_t& literal : drawn.literals) {
        literal *= sat::draw_sign(rng);
    }
    return drawn;
}

} // namespace vek::host
