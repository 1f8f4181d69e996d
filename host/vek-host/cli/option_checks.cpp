/*
 * Builds the validators that commands attach to their options, and the --jobs option that uses one
 * of them. A validator returns an empty string to accept a value and a message to refuse it. Those
 * that take the text by non-const reference also rewrite it, so they must be attached with
 * transform: CLI11's check discards the change.
 */
#include "host/vek-host/cli/option_checks.h"

#include "host/vek-host/io/shown_text.h"
#include "host/vek-host/sys/usable_cpus.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace vek::host {

CLI::Validator non_empty_path() {
    return CLI::Validator(
        [](const std::string& path) { return path.empty() ? std::string("empty path") : ""; },
        "PATH");
}

CLI::Validator non_empty_value() {
    return CLI::Validator(
        [](const std::string& value) { return value.empty() ? std::string("empty value") : ""; },
        "");
}

CLI::Validator module_path_check() {
    return CLI::Validator(
        [](std::string& path) {
            if (path.empty()) {
                return std::string("empty path");
            }
            // A bare libx.so becomes ./libx.so; lib/x.so already holds a slash and stays as given.
            if (path.find('/') == std::string::npos) {
                path = "./" + path;
            }
            return std::string();
        },
        "PATH");
}

CLI::Validator decimal_count(std::uint64_t highest) {
    return decimal_count_in(0, highest);
}

CLI::Validator decimal_count_in(std::uint64_t lowest, std::uint64_t highest) {
    return CLI::Validator(
        [lowest, highest](std::string& text) {
            std::string expected = "expected a decimal count in " + std::to_string(lowest) + ".." +
                                   std::to_string(highest) + ", found '" + shown_text(text) + "'";
            // Refuses signs, spaces and 0x before any conversion; the empty test is needed because
            // an empty text has no offending character to find.
            if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
                return expected;
            }
            std::uint64_t value = 0;
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
            // Digits too many for 64 bits come back as an error from from_chars, so they are
            // refused rather than clamped.
            if (error != std::errc() || end != text.data() + text.size() || value < lowest ||
                value > highest) {
                return expected;
            }
            // Without its leading zeros, so that CLI11's own conversion cannot take it for octal.
            text = std::to_string(value);
            return std::string();
        },
        "COUNT");
}

CLI::Validator decimal_seconds() {
    return CLI::Validator(
        [](const std::string& text) {
            std::string expected = "the timeout must be a positive number of seconds, not '" +
                                   shown_text(text) +
                                   "' (decimal digits, with an optional fraction)";
            // Without a point, find gives npos and the whole text is the integer part. "1.2.3"
            // splits into "1" and "2.3", whose second point fails the digit test; "5." and ".5"
            // fail for an empty part.
            std::size_t point = text.find('.');
            std::string whole = text.substr(0, point);
            std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
            auto digits = [](const std::string& part) {
                return part.find_first_not_of("0123456789") == std::string::npos;
            };
            if (whole.empty() || !digits(whole) || !digits(fraction) ||
                (point != std::string::npos && fraction.empty())) {
                return expected;
            }
            // The digit tests still let through "0.0", and a digit string so long that it converts
            // to infinity; both are refused here.
            double seconds = std::strtod(text.c_str(), nullptr);
            return std::isfinite(seconds) && seconds > 0 ? std::string() : expected;
        },
        "SECONDS");
}

CLI::Option* add_jobs_option(CLI::App& command, std::size_t& jobs) {
    // Counted only once this command is the one run: the count reads the affinity mask and
    // the cgroup files, which a run of another command has no need of.
    command.parse_complete_callback([&jobs] {
        // Zero can only mean that the option was left out, since the range below refuses a typed
        // 0.
        if (jobs == 0) {
            jobs = usable_cpu_count();
        }
    });
    return command
        .add_option("--jobs", jobs,
                    "Processes at a time (default: one per CPU this process may use)")
        ->transform(decimal_count_in(1, 4096));
}

} // namespace vek::host
