/*
 * Turns the --memory-limit text, or a share of the physical memory, into one byte limit. The
 * option's validator checks the text during command-line parsing; apply_memory_limit then gives
 * the same limit to the tool's own checks and to the heap, and installs the handler that reports a
 * refused request.
 */
#include "host/vek-host/memory_limit_option.h"

#include "host/heap/host_heap.h"
#include "host/vek-host/exit_status.h"
#include "host/vek-host/memory_limit.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace vek::host {
namespace {

// Prints without building a string, as memory has run out. _exit skips destructors and exit
// handlers, hence the explicit flush.
[[noreturn]] void report_refused_request(std::uint64_t size, std::uint64_t alignment) {
    std::fprintf(stderr,
                 "vek-host: out of memory: a request of %llu bytes (aligned to %llu) goes beyond "
                 "the memory limit of %llu bytes, %lld of them in use (--memory-limit)\n",
                 static_cast<unsigned long long>(size), static_cast<unsigned long long>(alignment),
                 static_cast<unsigned long long>(heap_limit()),
                 static_cast<long long>(heap_figures().current_bytes));
    std::fflush(stderr);
    _exit(kUsageError);
}

} // namespace

// CLI11 keeps a reference to `text`, which must live until parsing is done.
void add_memory_limit_option(CLI::App& command, std::string& text) {
    command
        .add_option("--memory-limit", text,
                    "Most bytes a call's module and the tool's own reading may hold, with an "
                    "optional suffix K, M or G (default: half the physical memory, shared by the "
                    "calls at a time)")
        ->check(CLI::Validator(
            [](const std::string& value) -> std::string {
                return parse_memory_size(value)
                           ? std::string()
                           : "expected a byte count of at least 1, in decimal digits with an "
                             "optional suffix K, M or G, found '" +
                                 value + "'";
            },
            "BYTES"));
}

std::uint64_t default_memory_limit(std::uint64_t processes) noexcept {
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long page_size = ::sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for an unknown value, which the casts below would make huge.
    if (pages <= 0 || page_size <= 0) {
        return kNoHeapLimit;
    }
    std::uint64_t physical =
        static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
    // 16 GiB and 4 processes give 2 GiB each; 0 processes count as one.
    return std::max<std::uint64_t>(1, physical / 2 / std::max<std::uint64_t>(1, processes));
}

void apply_memory_limit(const std::string& text, std::uint64_t processes) {
    std::uint64_t limit =
        text.empty() ? default_memory_limit(processes) : parse_memory_size(text).value_or(1);
    set_memory_limit(limit);
    set_heap_limit(limit);
    set_alloc_error_handler(report_refused_request);
}

} // namespace vek::host
