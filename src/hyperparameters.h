// The hyperparameter text that the host hands over with a call, and its intake.
#pragma once

#include "src/json/intake.h"

#include <talvex/module.h>

#include <cstdint>
#include <span>

namespace vek::module {

// Owns the text buffer from the call on: it is released exactly once, with size = capacity and
// alignment 1, either explicitly once the intake has succeeded or when this owner is destroyed
// (also while a failure unwinds), and never when its capacity is 0. A null record, like one whose
// capacity is 2^63, gives no text.
class HyperparameterText {
public:
    explicit HyperparameterText(const TalvexHyperparameters* record) noexcept;
    ~HyperparameterText() { release(); }
    HyperparameterText(const HyperparameterText&) = delete;
    HyperparameterText& operator=(const HyperparameterText&) = delete;

    bool given() const noexcept { return given_; }
    std::span<const std::uint8_t> bytes() const noexcept { return {bytes_, length_}; }
    void release() noexcept;

private:
    bool given_ = false;
    std::uint64_t capacity_ = 0;
    std::uint8_t* bytes_ = nullptr;
    std::uint64_t length_ = 0;
};

// Reads a given text into the hyperparameter map and releases the intake's working storage and
// then the text. A rejected text is an unrecoverable error whose report carries the diagnostic.
json::Map take_hyperparameters(HyperparameterText& text);

} // namespace vek::module
