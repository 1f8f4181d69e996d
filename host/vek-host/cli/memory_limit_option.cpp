/*
 * Turns the text of --memory-limit into a byte count and enforces it for the process. The option's
 * check refuses unreadable text during the parse. When the command's action runs, the given limit
 * or a share of the system's memory is set for both the tool and the heap, along with a handler
 * that ends the process when a request is refused.
 */
#include "host/vek-host/cli/memory_limit_option.h"

#include "host/heap/host_heap.h"
#include "host/vek-host/sys/exit_status.h"
#include "host/vek-host/sys/memory_limit.h"
#include "host/vek-host/sys/system_memory.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace vek::host {
namespace {

// A request within the limit that still failed was refused by the system (an rlimit, the
// control group, or memory that is not there): out of memory, as a module's request would be.
[[noreturn]] void report_refused_request(std::uint64_t size, std::uint64_t alignment) {
    std::uint64_t limit = heap_limit();
    std::int64_t in_use = heap_figures().current_bytes;
    // The figure is signed, and a negative one cast directly would become a huge count, so it is
    // raised to 0 first.
    std::uint64_t held = static_cast<std::uint64_t>(std::max<std::int64_t>(0, in_use));
    // Subtracting after the first test avoids the overflow that held + size could have. With a
    // limit of 100 and 60 held, a request of 40 is within and one of 41 goes beyond.
    bool within_limit = held <= limit && size <= limit - held;
    std::fprintf(stderr,
                 "vek-host: out of memory: a request of %llu bytes (aligned to %llu) %s the "
                 "memory limit of %llu bytes, %lld of them in use%s\n",
                 static_cast<unsigned long long>(size), static_cast<unsigned long long>(alignment),
                 within_limit ? "within" : "goes beyond", static_cast<unsigned long long>(limit),
                 static_cast<long long>(in_use),
                 within_limit ? ", was refused by the system" : " (--memory-limit)");
    std::fflush(stderr);
    // _exit does not flush stdio, hence the flush above. The status separates a system refusal
    // from a limit the user can raise.
    _exit(within_limit ? kExitOutOfMemory : kUsageError);
}

} // namespace

void add_memory_limit_option(CLI::App& command, std::string& text) {
    command
        .add_option("--memory-limit", text,
                    "Most bytes a process may hold of a call (the challenge lent to the module "
                    "and the module's heap together) and of the tool's own reading, with an "
                    "optional suffix K, M or G. A limit given here holds for each process on its "
                    "own (each worker, each call), not for their sum (default: half of what the "
                    "system lets the process have, divided by the jobs)")
        ->check(CLI::Validator(
            [](const std::string& value) -> std::string {
                // CLI11 reads an empty string from a validator as acceptance and other text as the
                // error message.
                return parse_memory_size(value)
                           ? std::string()
                           : "expected a byte count of at least 1, in decimal digits with an "
                             "optional suffix K, M or G, found '" +
                                 value + "'";
            },
            "BYTES"));
}

std::uint64_t default_memory_limit(std::uint64_t processes) noexcept {
    std::optional<std::uint64_t> system = system_memory_bound();
    if (!system) {
        return kNoHeapLimit;
    }
    // A bound of 8000 bytes and 4 processes give 8000 / 2 / 4 = 1000 each. A count of 0 is taken
    // as 1 to avoid dividing by zero, and a result of 0 is raised to 1.
    return std::max<std::uint64_t>(1, *system / 2 / std::max<std::uint64_t>(1, processes));
}

void apply_memory_limit(const std::string& text, std::uint64_t processes) {
    // Text from the command line has already passed the option's check, so the fallback of 1 byte
    // applies only to text that did not go through it.
    std::uint64_t limit =
        text.empty() ? default_memory_limit(processes) : parse_memory_size(text).value_or(1);
    set_memory_limit(limit);
    set_heap_limit(limit);
    set_alloc_error_handler(report_refused_request);
}

} // namespace vek::host
