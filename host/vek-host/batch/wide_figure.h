// The figures of a record that can exceed 2^53, runtime_signature, fuel.budget, fuel.remaining
// and a summary's or a sweep header's fuel_budget, read exactly from either form a record gives
// them: a JSON integer literal, or a string of the integer's canonical decimal digits (an
// optional '-', no leading zero but in "0" itself, no '+', no spaces), as the canonical JSON
// mapping of protobuf writes 64-bit integers. A reader that would take such a figure through a
// double would not see one that was rounded on its way, so nothing but these two forms, in the
// figure's range, is a figure.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace vek::host {

// The range a figure is read in.
enum class FigureType {
    // 0..2^64-1: runtime_signature.
    u64,
    // -2^63..2^63-1: fuel.remaining.
    i64,
    // 0..2^63-1: fuel.budget and fuel_budget.
    budget,
};

// A value read as a figure of its type.
struct WideFigure {
    enum class Fault {
        none,
        // Neither an integer literal nor a string of canonical decimal digits.
        not_whole,
        // A whole number, outside the type's range.
        out_of_range,
    };
    Fault fault = Fault::none;
    // The figure as a JSON integer, unsigned for FigureType::u64 and signed otherwise, when it
    // has no fault: one form for both of a record's, so that equal figures compare equal.
    nlohmann::ordered_json value;
    // Why the value is no figure, when it has a fault: "<value> is outside <lo>..<hi>", the
    // value as its digits in either form, or "<value as JSON> is not a whole number written as
    // an integer or as a string of its decimal digits"; a long value cut short.
    std::string why;
};

WideFigure read_wide_figure(const nlohmann::ordered_json& value, FigureType type);

} // namespace vek::host
