/*
 * Builds CLI11 validators for paths and counts: an empty result accepts the value, other text is
 * the error, and two of them also rewrite what they accept.
 */
#include "host/vek-host/option_checks.h"

#include <charconv>
#include <string>

namespace vek::host {

CLI::Validator non_empty_path() {
    return CLI::Validator(
        [](const std::string& path) { return path.empty() ? std::string("empty path") : ""; },
        "PATH");
}

CLI::Validator module_path_check() {
    return CLI::Validator(
        [](std::string& path) {
            if (path.empty()) {
                return std::string("empty path");
            }
            // dlopen searches the library directories for a name without a slash; "a.so" becomes
            // "./a.so", a file in the current directory.
            if (path.find('/') == std::string::npos) {
                path = "./" + path;
            }
            return std::string();
        },
        "PATH");
}

CLI::Validator decimal_count(std::uint64_t highest) {
    // `highest` is captured by value, since the validator outlives this call.
    return CLI::Validator(
        [highest](std::string& text) {
            std::string expected = "expected a decimal count in 0.." + std::to_string(highest) +
                                   ", found '" + text + "'";
            if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
                return expected;
            }
            std::uint64_t value = 0;
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
            // Digits that overflow 64 bits set `error`, so they are refused even when `highest` is
            // the type's maximum.
            if (error != std::errc() || end != text.data() + text.size() || value > highest) {
                return expected;
            }
            // Without its leading zeros, so that CLI11's own conversion cannot take it for octal.
            text = std::to_string(value);
            return std::string();
        },
        "COUNT");
}

} // namespace vek::host
