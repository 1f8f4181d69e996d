/*
 * Works out the smallest memory bound by starting from physical memory and tightening it with one
 * source after another. Each source yields an optional byte count, and an absent one leaves the
 * bound as it is, so an unreadable source never counts as zero. The text parsers take their input
 * as an argument and touch no files themselves.
 */
#include "host/vek-host/sys/system_memory.h"

#include "host/vek-host/sys/cgroup_limits.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string>

namespace vek::host {
namespace {

constexpr std::uint64_t kKibibyte = 1024;
// 2^63 less 256 KiB. With 4 KiB pages the kernel states 2^63 - 4096 for no limit, which lies above
// this.
constexpr std::uint64_t kV1NoLimit = (std::uint64_t{1} << 63) - (std::uint64_t{1} << 18);

// Skips leading spaces, reads the digits and ignores what follows them: "   16384 kB" gives 16384.
// Text without digits, or a number beyond 64 bits, gives none.
std::optional<std::uint64_t> leading_count(std::string_view text) noexcept {
    std::size_t begin = text.find_first_not_of(' ');
    if (begin == std::string_view::npos) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data() + begin, text.data() + text.size(), value);
    if (error != std::errc()) {
        return std::nullopt;
    }
    return value;
}

// An absent `more` changes nothing, and an absent `bound` takes any value: none, then 8, then 12
// leaves 8.
void tighten(std::optional<std::uint64_t>& bound, std::optional<std::uint64_t> more) noexcept {
    if (more && (!bound || *more < *bound)) {
        bound = more;
    }
}

std::optional<std::uint64_t> physical_memory() noexcept {
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

// The soft limit is the one the kernel enforces; an unlimited one is no bound.
std::optional<std::uint64_t> soft_rlimit(int resource) noexcept {
    struct rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

} // namespace

std::optional<std::uint64_t> meminfo_available(std::string_view meminfo) noexcept {
    constexpr std::string_view kField = "MemAvailable:";
    std::size_t at = meminfo.find(kField);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::optional<std::uint64_t> kibibytes = leading_count(meminfo.substr(at + kField.size()));
    // Checked before multiplying, since the product would otherwise wrap round to a small and
    // wrong bound.
    if (!kibibytes || *kibibytes > UINT64_MAX / kKibibyte) {
        return std::nullopt;
    }
    return *kibibytes * kKibibyte;
}

std::optional<std::uint64_t> cgroup_memory_max(std::string_view text) noexcept {
    return cgroup_count(text);
}

std::optional<std::uint64_t> cgroup_memory_limit_in_bytes(std::string_view text) noexcept {
    std::optional<std::uint64_t> bytes = cgroup_count(text);
    // A count at or above the threshold is v1's way of saying unlimited.
    return bytes && *bytes < kV1NoLimit ? bytes : std::nullopt;
}

std::optional<std::uint64_t> cgroup_memory_limit(std::string_view root) {
    return tightest_cgroup_limit(root, "memory", [](const CgroupGroup& group) {
        return group.version == CgroupVersion::V1
                   ? cgroup_memory_limit_in_bytes(
                         system_file_text(group.directory + "/memory.limit_in_bytes"))
                   : cgroup_memory_max(system_file_text(group.directory + "/memory.max"));
    });
}

std::optional<std::uint64_t> system_memory_bound() noexcept {
    std::optional<std::uint64_t> bound = physical_memory();
    // This function is noexcept, while building paths and file texts may throw. Since the bound is
    // tightened step by step, whatever was learned before an exception is kept, and the rlimits
    // below are still applied.
    try {
        tighten(bound, meminfo_available(system_file_text("/proc/meminfo")));
        tighten(bound, cgroup_memory_limit(""));
    } catch (...) {
        // A file that cannot be read leaves the bounds that could be.
    }
    tighten(bound, soft_rlimit(RLIMIT_AS));
    tighten(bound, soft_rlimit(RLIMIT_DATA));
    return bound;
}

} // namespace vek::host
