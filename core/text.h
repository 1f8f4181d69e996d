// Text: an owned UTF-8 byte string over List<char>, for messages and keys. Appending formats
// numbers itself, so that all of it is compiled into (and metered with) the module.
#pragma once

#include "core/list.h"

#include <cstdint>
#include <string_view>

namespace vek::core {

class Text {
public:
    Text() noexcept = default;
    static Text with_capacity(std::uint64_t capacity) {
        return Text(List<char>::with_capacity(capacity));
    }
    static Text from(const std::string_view& text) {
        Text owned = with_capacity(text.size());
        owned.append(text);
        return owned;
    }

    std::string_view view() const noexcept {
        return {bytes_.data(), static_cast<std::size_t>(bytes_.size())};
    }
    std::uint64_t size() const noexcept { return bytes_.size(); }
    std::uint64_t capacity() const noexcept { return bytes_.capacity(); }
    bool empty() const noexcept { return bytes_.empty(); }
    const char* data() const noexcept { return bytes_.data(); }

    void push(char byte) { bytes_.push(byte); }
    void append(std::string_view text) {
        for (char byte : text) {
            bytes_.push(byte);
        }
    }
    void append_decimal(std::uint64_t value);
    void append_decimal_signed(std::int64_t value);
    void clear() noexcept { bytes_.clear(); }
    // Gives up the storage now rather than at destruction.
    void release() noexcept { bytes_ = List<char>(); }

private:
    explicit Text(List<char> bytes) noexcept : bytes_(std::move(bytes)) {}

    List<char> bytes_;
};

template <>
struct IsTriviallyRelocatable<Text> : std::true_type {};

} // namespace vek::core
