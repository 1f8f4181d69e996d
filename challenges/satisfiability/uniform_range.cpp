#include "challenges/satisfiability/uniform_range.h"

#include "core/failure.h"
#include "core/text.h"

#include <utility>

namespace vek::challenges::satisfiability {
namespace {

[[noreturn]] void fail_empty_range(std::int32_t low, std::int32_t high,
                                   const core::SourceLocation& where) {
    core::Text message;
    message.append("the range is empty: its lower bound ");
    message.append_decimal_signed(low);
    message.append(" is not below its upper bound ");
    message.append_decimal_signed(high);
    core::fail(std::move(message), where);
}

// reject is 2^32 mod range, computed in 32 bits: that many of the 2^32 outputs would make some
// values one draw more likely than the others. Rejecting products whose low half lies above
// 2^32 - 1 - reject takes exactly those out and leaves every value equally likely.
std::uint32_t zone_of(std::uint32_t range) noexcept {
    const std::uint32_t reject = (0u - range) % range;
    return UINT32_MAX - reject;
}

} // namespace

UniformRange::UniformRange(std::int32_t low, std::int32_t high, const core::SourceLocation& where)
    : low_(low) {
    if (low >= high) {
        fail_empty_range(low, high, where);
    }
    range_ = static_cast<std::uint32_t>(high) - static_cast<std::uint32_t>(low);
    zone_ = zone_of(range_);
}

} // namespace vek::challenges::satisfiability
