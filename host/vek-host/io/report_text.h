// Small pieces of the human-readable reports: labelled lines in one column, byte counts with a
// binary unit beside the exact number, durations in a unit that suits them.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace vek::host {

// Writes "label" padded to a fixed column, then the text; an empty label continues the line
// above.
class LabelledLines {
public:
    explicit LabelledLines(std::ostream& out) noexcept : out_(out) {}
    void line(std::string_view label, std::string_view text);

private:
    std::ostream& out_;
};

// "512 B", "10000 B (9.8 KiB)", "-3000 B (-2.9 KiB)".
std::string format_bytes(std::int64_t bytes);
// "0.42 ms", "12.34 ms", "1.234 s".
std::string format_duration(double seconds);
// "42.5%": part of whole to one decimal, "0.0%" of nothing.
std::string format_percent(std::uint64_t part, std::uint64_t whole);
// "1 report", "2 reports".
std::string count_of(std::uint64_t count, std::string_view singular, std::string_view plural);

} // namespace vek::host
