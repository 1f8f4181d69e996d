#include "src/json/value.h"

#include <algorithm>
#include <utility>

namespace vek::json {
namespace {

// Negative, zero or positive as `left` sorts before, with or after `right`: byte by byte as
// unsigned values, and on a common prefix the shorter key first.
int compare_keys(std::string_view left, std::string_view right) noexcept {
    std::size_t common = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < common; ++i) {
        auto left_byte = static_cast<unsigned char>(left[i]);
        auto right_byte = static_cast<unsigned char>(right[i]);
        if (left_byte != right_byte) {
            return left_byte < right_byte ? -1 : 1;
        }
    }
    if (left.size() == right.size()) {
        return 0;
    }
    return left.size() < right.size() ? -1 : 1;
}

// Members are sorted by their positions in the text rather than moved themselves: positions are
// single words, and each member is moved once, into its place in the map.
class MemberOrder {
public:
    explicit MemberOrder(const core::List<Entry>& members) noexcept : members_(members.span()) {}

    bool strictly_ascending() const noexcept {
        for (std::uint64_t i = 1; i < members_.size(); ++i) {
            if (compare(i - 1, i) >= 0) {
                return false;
            }
        }
        return true;
    }

    // The positions of the members by key; members with equal keys stay in text order. A merge
    // sort, bottom up: runs of doubling width, merged back and forth between two lists.
    core::List<std::uint64_t> sorted() const {
        std::uint64_t count = members_.size();
        core::List<std::uint64_t> order = core::List<std::uint64_t>::with_capacity(count);
        for (std::uint64_t i = 0; i < count; ++i) {
            order.push(i);
        }
        core::List<std::uint64_t> merged = core::List<std::uint64_t>::zeroed(count);
        for (std::uint64_t width = 1; width < count; width *= 2) {
            for (std::uint64_t low = 0; low < count; low += 2 * width) {
                std::uint64_t middle = std::min(low + width, count);
                std::uint64_t high = std::min(middle + width, count);
                merge(order.span(), low, middle, high, merged.span());
            }
            std::swap(order, merged);
        }
        return order;
    }

    // Negative, zero or positive as the key of the member at `left` sorts before, with or after
    // the key of the member at `right`.
    int compare(std::uint64_t left, std::uint64_t right) const noexcept {
        return compare_keys(members_[left].key.view(), members_[right].key.view());
    }

private:
    // Merges the sorted runs [low, middle) and [middle, high) of `from` into `to`; on equal keys
    // the left run, earlier in the text, goes first.
    void merge(std::span<const std::uint64_t> from, std::uint64_t low, std::uint64_t middle,
               std::uint64_t high, std::span<std::uint64_t> to) const noexcept {
        std::uint64_t left = low;
        std::uint64_t right = middle;
        for (std::uint64_t out = low; out < high; ++out) {
            bool take_right =
                left == middle || (right < high && compare(from[right], from[left]) < 0);
            to[out] = take_right ? from[right++] : from[left++];
        }
    }

    std::span<const Entry> members_;
};

} // namespace

Map Map::from_members(core::List<Entry> members) {
    MemberOrder by_key(members);
    if (by_key.strictly_ascending()) {
        return Map(std::move(members));
    }
    core::List<std::uint64_t> order = by_key.sorted();
    // A member is kept when no later member in the sorted order has its key.
    auto kept = [&](std::uint64_t i) {
        return i + 1 == order.size() || by_key.compare(order[i], order[i + 1]) != 0;
    };
    std::uint64_t distinct = 0;
    for (std::uint64_t i = 0; i < order.size(); ++i) {
        distinct += kept(i) ? 1 : 0;
    }
    core::List<Entry> entries = core::List<Entry>::with_capacity(distinct);
    for (std::uint64_t i = 0; i < order.size(); ++i) {
        Entry& member = members[order[i]];
        if (kept(i)) {
            entries.push(std::move(member));
        } else {
            member.value = Value();
        }
    }
    return Map(std::move(entries));
}

const Value* Map::find(const std::string_view& key) const noexcept {
    std::uint64_t low = 0;
    std::uint64_t high = entries_.size();
    while (low < high) {
        std::uint64_t middle = low + (high - low) / 2;
        int order = compare_keys(entries_.data()[middle].key.view(), key);
        if (order == 0) {
            return &entries_.data()[middle].value;
        }
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return nullptr;
}

} // namespace vek::json
