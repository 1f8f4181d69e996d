// A tiny deterministic generator of random CNF formulas for tests: clause lengths uniform in
// [min_length, max_length], variables uniform in 1..n (a clause may name one variable twice),
// signs by a fair coin. Not the challenge model's generator: only a source of varied inputs.
#pragma once

#include <cstdint>
#include <vector>

namespace vek::testing {

class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    std::uint64_t below(std::uint64_t bound) { return next() % bound; }

private:
    std::uint64_t state_;
};

inline std::vector<std::vector<std::int32_t>>
random_clauses(std::uint64_t seed, std::uint64_t num_variables, std::uint64_t num_clauses,
               std::uint32_t min_length, std::uint32_t max_length) {
    SplitMix64 random(seed);
    std::vector<std::vector<std::int32_t>> clauses(num_clauses);
    for (auto& clause : clauses) {
        std::uint64_t length = min_length + random.below(max_length - min_length + 1);
        for (std::uint64_t i = 0; i < length; ++i) {
            auto variable = static_cast<std::int32_t>(1 + random.below(num_variables));
            clause.push_back(random.below(2) == 0 ? variable : -variable);
        }
    }
    return clauses;
}

} // namespace vek::testing
