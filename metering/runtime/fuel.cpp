// Fuel and runtime signature: the exported globals, the per-thread accumulators that the
// instrumented blocks charge, and the commit that flushes them. This file is never instrumented.
#include "metering/runtime/export.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
// Exit status that tells the host the fuel budget ran out.
constexpr int kOutOfFuelStatus = 87;
} // namespace

extern "C" {
TALVEX_EXPORT constinit std::int64_t __fuel_remaining = 10000;
TALVEX_EXPORT constinit std::uint64_t __runtime_signature = 0x7a6c'7665'785f'7331ULL;

// Hidden and initial-exec: a charge is then one thread-pointer-relative add, and every thread,
// also one that existed before the module was loaded, starts with 0. `__thread` rather than
// `thread_local`: constant-initialised storage needs no access wrapper functions.
__attribute__((
    visibility("hidden"),
    tls_model("initial-exec"))) constinit __thread std::int64_t __thread_local_fuel_used = 0;
__attribute__((
    visibility("hidden"),
    tls_model("initial-exec"))) constinit __thread std::uint64_t __thread_local_runtime_signature =
    0;

// Debit `amount` (at least 1) and end the process when the budget the debit leaves is negative.
// The test is on the value this very subtraction produced, so among threads committing at once
// exactly those whose own debit goes below zero take the exhaustion path.
__attribute__((visibility("hidden"), noinline)) void __check_fuel(std::int64_t amount) {
    std::int64_t left = __atomic_sub_fetch(&__fuel_remaining, amount, __ATOMIC_RELAXED);
    if (left >= 0) {
        return;
    }
    std::printf(
        "\nRuntime signature: %lu\n",
        static_cast<unsigned long>(*static_cast<volatile std::uint64_t*>(&__runtime_signature)));
    std::exit(kOutOfFuelStatus);
}

// Flush the calling thread's pending fuel, then its pending signature. Each step is skipped when
// nothing is pending, so a commit with nothing to do touches no shared memory.
__attribute__((visibility("hidden"))) void __commit_tls() {
    std::int64_t fuel = __thread_local_fuel_used;
    if (fuel >= 1) {
        __check_fuel(fuel);
        __thread_local_fuel_used = 0;
    }
    std::uint64_t signature = __thread_local_runtime_signature;
    if (signature != 0) {
        __atomic_fetch_xor(&__runtime_signature, signature, __ATOMIC_RELAXED);
        __thread_local_runtime_signature = 0;
    }
}
}
