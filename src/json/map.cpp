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

} // namespace

std::uint64_t Map::lower_bound(std::string_view key) const noexcept {
    std::uint64_t low = 0;
    std::uint64_t high = entries_.size();
    while (low < high) {
        std::uint64_t middle = low + (high - low) / 2;
        if (compare_keys(entries_.data()[middle].key.view(), key) < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

void Map::insert(core::Text key, Value value) {
    std::uint64_t index = lower_bound(key.view());
    if (index < entries_.size() && compare_keys(entries_[index].key.view(), key.view()) == 0) {
        entries_[index].value = std::move(value);
        return;
    }
    // Append, then rotate the new entry into its place: the entries after it move up by one.
    entries_.push(Entry{std::move(key), std::move(value)});
    std::rotate(entries_.begin() + index, entries_.end() - 1, entries_.end());
}

const Value* Map::find(std::string_view key) const noexcept {
    std::uint64_t index = lower_bound(key);
    if (index < entries_.size() && compare_keys(entries_.data()[index].key.view(), key) == 0) {
        return &entries_.data()[index].value;
    }
    return nullptr;
}

} // namespace vek::json
