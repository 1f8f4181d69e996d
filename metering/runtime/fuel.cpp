// Fuel and runtime signature: the exported globals, the per-thread accumulators that the
// instrumented blocks charge, and the commit that flushes them. This file is never instrumented.
#include "metering/runtime/export.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {
// Exit status that tells the host the fuel budget ran out.
constexpr int kOutOfFuelStatus = 87;

// Set by the one thread that takes the exhaustion path; every later one waits for its exit.
constinit bool exhaustion_claimed = false;
// Marks that thread, so that module code run by its exit handlers cannot wait for itself.
__attribute__((tls_model("initial-exec"))) constinit __thread bool ending_the_process = false;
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

// Debit `amount` (at least 1) and end the process when the budget does not cover it.
//
// The test is on the value this very subtraction started from: among threads committing at once
// exactly those whose own debit takes the budget below zero take the exhaustion path. It is made
// on the exact difference, so a debit that would wrap past the smallest value, or that starts
// from a negative budget, is exhaustion too: a host that stores -2^63 never runs unmetered.
//
// Only the first thread to get there prints the line and calls exit (calling exit from two
// threads at once is undefined, and would print the line twice); a later one waits, without
// printing, until that exit ends the process. Should the exiting thread itself come back here
// from an exit handler that runs module code, it ends the process at once.
__attribute__((visibility("hidden"), noinline)) void __check_fuel(std::int64_t amount) {
    std::int64_t before = __atomic_fetch_sub(&__fuel_remaining, amount, __ATOMIC_RELAXED);
    if (before >= amount) {
        return;
    }
    if (ending_the_process) {
        std::fflush(nullptr);
        _exit(kOutOfFuelStatus);
    }
    if (__atomic_exchange_n(&exhaustion_claimed, true, __ATOMIC_ACQ_REL)) {
        for (;;) {
            pause();
        }
    }
    ending_the_process = true;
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
