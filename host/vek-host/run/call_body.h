// One call of the module in the process that runs it (a call's own process, or a process that
// serves call after call): the fuel stored, the heap bounded by what the memory limit leaves
// beside the challenge, the call made and its report written. What the call leaves in the
// globals is the caller's to reset before the next.
#pragma once

#include "host/loader/module_loader.h"

#include <talvex/module.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vek::host {

// The status the process ends with once the module has given up on a refused request.
inline constexpr int kOutOfMemoryStatus = 88;

struct CallBody {
    const LoadedModule* module = nullptr;
    const TalvexChallenge* challenge = nullptr;
    std::int64_t fuel = 0;
    const std::optional<std::string>* hyperparameters = nullptr;
    // The challenge's bytes held by this process: they count against the limit with the heap.
    std::uint64_t lent_bytes = 0;
    // The memory limit of the whole call, as the process was given it.
    std::uint64_t memory_limit = 0;
    // Where the start of the call, then what it returned (or the refused request) go.
    int report_fd = -1;
};

// Runs the call; false when it threw (the message is on standard error) and returned nothing.
// A refused request ends the process with kOutOfMemoryStatus, fuel exhaustion with the module's
// own status.
bool run_call_body(const CallBody& body) noexcept;

} // namespace vek::host
