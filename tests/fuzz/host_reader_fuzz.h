// What the fuzz targets of the host's readers share: a small memory limit for every run, so that
// an input may ask for more than the limit and the reader must refuse it rather than allocate,
// and the checks that end a run with a report.
#pragma once

#include "host/vek-host/io/flat_challenge.h"
#include "host/vek-host/sys/memory_limit.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vek::host::fuzz {

// Well below the fuzzer's own bound on a single allocation (-malloc_limit_mb in the test).
inline constexpr std::uint64_t kReaderMemoryLimit = std::uint64_t{16} << 20;

inline void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// A refusal names what was wrong: a sentence, not an empty text.
inline void check_refusal(const char* message) {
    require(std::strlen(message) > 0, "a refusal has a message");
}

// Every literal of an accepted challenge names a variable the challenge has.
inline void check_literals(const FlatChallenge& challenge) {
    for (std::int32_t literal : challenge.literals()) {
        std::uint64_t variable = literal < 0 ? 0 - static_cast<std::uint64_t>(literal)
                                             : static_cast<std::uint64_t>(literal);
        require(variable >= 1 && variable <= challenge.num_variables,
                "a literal names a variable of the challenge");
    }
}

} // namespace vek::host::fuzz
