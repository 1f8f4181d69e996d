/*
 * Formats numbers for people to read: format_bytes and format_duration pick a unit by size and
 * print through a fixed buffer, and LabelledLines sets text beside its label.
 */
#include "host/vek-host/io/report_text.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace vek::host {
namespace {

constexpr std::size_t kLabelWidth = 15;

std::string printed(const char* format, double value) {
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), format, value);
    return buffer.data();
}

} // namespace

void LabelledLines::line(std::string_view label, std::string_view text) {
    out_ << label;
    // A label of 15 characters or more gets no space before the text.
    for (std::size_t i = label.size(); i < kLabelWidth; ++i) {
        out_ << ' ';
    }
    out_ << text << '\n';
}

std::string format_bytes(std::int64_t bytes) {
    constexpr std::array<const char*, 4> kUnits = {"KiB", "MiB", "GiB", "TiB"};
    std::string exact = std::to_string(bytes) + " B";
    double scaled = static_cast<double>(bytes);
    if (std::abs(scaled) < 1024) {
        return exact;
    }
    std::size_t unit = 0;
    scaled /= 1024;
    // 10000 is divided once to 9.8 KiB; 1048576 is still 1024 after one step and goes on to 1.0
    // MiB. Beyond TiB the number just grows.
    while (std::abs(scaled) >= 1024 && unit + 1 < kUnits.size()) {
        scaled /= 1024;
        ++unit;
    }
    return exact + " (" + printed("%.1f", scaled) + " " + kUnits[unit] + ")";
}

std::string format_duration(double seconds) {
    if (seconds < 1) {
        return printed("%.2f ms", seconds * 1e3);
    }
    return printed("%.3f s", seconds);
}

std::string format_percent(std::uint64_t part, std::uint64_t whole) {
    std::array<char, 32> buffer{};
    // A whole of 0 is caught before the division, which would print nan or inf; 17 of 40 gives
    // 42.5%.
    std::snprintf(buffer.data(), buffer.size(), "%.1f%%",
                  whole == 0 ? 0.0
                             : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return buffer.data();
}

std::string count_of(std::uint64_t count, std::string_view singular, std::string_view plural) {
    return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}

} // namespace vek::host
