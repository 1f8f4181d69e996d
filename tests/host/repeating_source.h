// A text source that never ends, as `yes` writes one: a prefix, then one piece over and over, up
// to a bound far beyond what any reader of a small solution should take. It counts the bytes it
// delivered, so that a test can see how far a reader went.
#pragma once

#include "host/vek-host/io/text_source.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vek::host::fixtures {

class RepeatingSource final : public TextSource {
public:
    RepeatingSource(std::string prefix, const std::string& piece) : prefix_(std::move(prefix)) {
        while (chunk_.size() < kChunkBytes) {
            chunk_ += piece;
        }
    }

    std::string_view next() override {
        if (!prefix_delivered_ && !prefix_.empty()) {
            prefix_delivered_ = true;
            delivered_ += prefix_.size();
            return prefix_;
        }
        if (delivered_ >= kMostBytes) {
            return {};
        }
        delivered_ += chunk_.size();
        return chunk_;
    }

    std::uint64_t delivered() const noexcept { return delivered_; }

private:
    static constexpr std::size_t kChunkBytes = std::size_t{1} << 16;
    static constexpr std::uint64_t kMostBytes = std::uint64_t{1} << 30;
    std::string prefix_;
    std::string chunk_;
    bool prefix_delivered_ = false;
    std::uint64_t delivered_ = 0;
};

} // namespace vek::host::fixtures
