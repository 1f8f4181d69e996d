/*
 * Checks the first eight bytes of a seed and reports a stalling one on standard error; the seed is
 * left unchanged and the caller carries on.
 */
#include "host/vek-host/io/default_seed.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace vek::host {

bool seed_stalls_solver(const challenges::satisfiability::Seed& seed) noexcept {
    return std::all_of(seed.begin(), seed.begin() + 8, [](std::uint8_t byte) { return byte == 0; });
}

void warn_if_seed_stalls_solver(std::string_view option,
                                const challenges::satisfiability::Seed& seed) {
    if (!seed_stalls_solver(seed)) {
        return;
    }
    // The copy supplies the terminating null that %s needs and a string_view does not promise.
    std::string text(option);
    std::fprintf(stderr,
                 "vek-host: warning: %s: seed bytes 0..7 are all zero, which holds the solver's "
                 "random stream still: its search will rarely succeed\n",
                 text.c_str());
}

} // namespace vek::host
