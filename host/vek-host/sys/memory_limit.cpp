/*
 * Keeps one process-wide byte limit in an atomic and derives from it the bound on decoded text and
 * the check that throws. parse_memory_size only turns text into a count; the limit changes when
 * set_memory_limit stores one.
 */
#include "host/vek-host/sys/memory_limit.h"

#include "host/vek-host/sys/errors.h"

#include <atomic>
#include <charconv>
#include <limits>
#include <string>

namespace vek::host {
namespace {

// At this starting value no 64-bit count is greater, so check_memory_limit cannot throw.
std::atomic<std::uint64_t> limit_bytes{std::numeric_limits<std::uint64_t>::max()};

// Returns 0 for an unknown suffix, which parse_memory_size must refuse before it divides by the
// factor.
std::uint64_t suffix_factor(char suffix) noexcept {
    switch (suffix) {
    case 'K':
    case 'k':
        return std::uint64_t{1} << 10;
    case 'M':
    case 'm':
        return std::uint64_t{1} << 20;
    case 'G':
    case 'g':
        return std::uint64_t{1} << 30;
    default:
        return 0;
    }
}

} // namespace

std::uint64_t memory_limit() noexcept {
    return limit_bytes.load(std::memory_order_relaxed);
}

void set_memory_limit(std::uint64_t bytes) noexcept {
    limit_bytes.store(bytes, std::memory_order_relaxed);
}

std::uint64_t decoded_text_bound() noexcept {
    constexpr std::uint64_t kTextBytesPerLimitByte = 16;
    std::uint64_t limit = memory_limit();
    // Dividing first keeps the product from wrapping: a limit of 2^60 or more gives the maximum.
    return limit > std::numeric_limits<std::uint64_t>::max() / kTextBytesPerLimitByte
               ? std::numeric_limits<std::uint64_t>::max()
               : limit * kTextBytesPerLimitByte;
}

void check_memory_limit(std::string_view what, std::uint64_t bytes) {
    std::uint64_t limit = memory_limit();
    if (bytes > limit) {
        throw InputError(std::string(what) + " needs " + std::to_string(bytes) +
                         " bytes, beyond the memory limit of " + std::to_string(limit) +
                         " bytes (--memory-limit)");
    }
}

std::optional<std::uint64_t> parse_memory_size(std::string_view text) noexcept {
    std::uint64_t factor = 1;
    if (!text.empty() && (text.back() < '0' || text.back() > '9')) {
        factor = suffix_factor(text.back());
        text.remove_suffix(1);
    }
    // A lone "K" has become empty here.
    if (factor == 0 || text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    std::uint64_t count = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count, 10);
    // "1.5G" fails because parsing stops at the point; with G, counts up to 2^34 - 1 still fit.
    if (error != std::errc() || end != text.data() + text.size() || count == 0 ||
        count > std::numeric_limits<std::uint64_t>::max() / factor) {
        return std::nullopt;
    }
    return count * factor;
}

} // namespace vek::host
