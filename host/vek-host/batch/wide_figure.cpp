#include "host/vek-host/batch/wide_figure.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vek::host {
namespace {

using Json = nlohmann::ordered_json;

// 2^63, the magnitude of the least i64.
constexpr std::uint64_t kSignedMagnitude = std::uint64_t{1} << 63;

// A whole number by its sign and magnitude, wide enough for every type's range, with its digits
// as the record gives them.
struct Whole {
    bool negative = false;
    std::uint64_t magnitude = 0;
    // Whether the magnitude is 2^64 or more, beyond every type.
    bool beyond = false;
    std::string digits;
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::optional<Whole> canonical_decimal(const std::string& text) {
    std::string_view digits = text;
    bool negative = digits.starts_with('-');
    if (negative) {
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_digit) ||
        (digits.size() > 1 && digits.front() == '0') || (negative && digits == "0")) {
        return std::nullopt;
    }
    Whole whole{negative, 0, false, text};
    auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), whole.magnitude);
    whole.beyond = error == std::errc::result_out_of_range;
    return whole;
}

std::optional<Whole> whole_of(const Json& value) {
    if (value.is_number_unsigned()) {
        std::uint64_t number = value.get<std::uint64_t>();
        return Whole{false, number, false, std::to_string(number)};
    }
    if (value.is_number_integer()) {
        std::int64_t number = value.get<std::int64_t>();
        // -(number + 1) + 1: the magnitude without negating the least i64.
        std::uint64_t magnitude =
            number < 0 ? static_cast<std::uint64_t>(-(number + 1)) + 1 : std::uint64_t(number);
        return Whole{number < 0, magnitude, false, std::to_string(number)};
    }
    if (value.is_string()) {
        return canonical_decimal(value.get<std::string>());
    }
    return std::nullopt;
}

bool in_range(const Whole& whole, FigureType type) {
    if (whole.beyond) {
        return false;
    }
    switch (type) {
    case FigureType::u64:
        return !whole.negative;
    case FigureType::i64:
        return whole.negative ? whole.magnitude <= kSignedMagnitude
                              : whole.magnitude < kSignedMagnitude;
    case FigureType::budget:
        return !whole.negative && whole.magnitude < kSignedMagnitude;
    }
    return false;
}

std::string range_text(FigureType type) {
    switch (type) {
    case FigureType::u64:
        return "0..18446744073709551615";
    case FigureType::i64:
        return "-9223372036854775808..9223372036854775807";
    case FigureType::budget:
        return "0..9223372036854775807";
    }
    return {};
}

Json figure_json(const Whole& whole, FigureType type) {
    if (type == FigureType::u64) {
        return whole.magnitude;
    }
    if (!whole.negative) {
        return static_cast<std::int64_t>(whole.magnitude);
    }
    // -(magnitude - 1) - 1: the least i64 without overflowing on its way.
    return -static_cast<std::int64_t>(whole.magnitude - 1) - 1;
}

// A JSON number that is no integer literal but stands for a whole number beyond 2^63 in either
// direction: an integer literal beyond every 64-bit type is parsed so, as is an exponent form
// of one.
bool stands_for_a_huge_whole(const Json& value) {
    if (!value.is_number_float()) {
        return false;
    }
    double number = value.get<double>();
    return std::isfinite(number) && std::trunc(number) == number &&
           std::fabs(number) >= static_cast<double>(kSignedMagnitude);
}

// A value as a refusal shows it: a long one cut short, so that the message stays one line to
// read.
std::string shown(const std::string& text) {
    constexpr std::size_t kShownLength = 40;
    return text.size() <= kShownLength ? text : text.substr(0, kShownLength) + "...";
}

WideFigure out_of_range(const std::string& text, FigureType type) {
    return {WideFigure::Fault::out_of_range, nullptr,
            shown(text) + " is outside " + range_text(type)};
}

} // namespace

WideFigure read_wide_figure(const Json& value, FigureType type) {
    std::optional<Whole> whole = whole_of(value);
    if (!whole) {
        if (stands_for_a_huge_whole(value)) {
            return out_of_range(value.dump(), type);
        }
        return {WideFigure::Fault::not_whole, nullptr,
                shown(value.dump()) +
                    " is not a whole number written as an integer or as a string of its decimal "
                    "digits"};
    }
    if (!in_range(*whole, type)) {
        return out_of_range(whole->digits, type);
    }
    return {WideFigure::Fault::none, figure_json(*whole, type), ""};
}

} // namespace vek::host
