/*
 * Splits the text at commas and each piece at its first '=', matches the key exactly and parses
 * the value into an optional. A filled optional exposes a repeated key, and one still empty after
 * the last piece exposes a missing key. Each rejection throws, so parsing stops at the first
 * problem and no partial Track is returned.
 */
#include "challenges/satisfiability/track_text.h"

#include <charconv>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

namespace vek::challenges::satisfiability {
namespace {

constexpr std::string_view kNumVariablesKey = "num_variables";
constexpr std::string_view kClauseRatioKey = "clause_ratio";

[[noreturn]] void reject(std::string_view text, const std::string& problem) {
    throw TrackTextError("invalid track '" + std::string(text) + "': expected " +
                         std::string(kTrackTextExpectation) + ", but " + problem);
}

// The whole of `value` as an unsigned decimal number of type Number: digits only, no sign.
template <class Number>
Number parse_decimal(std::string_view text, std::string_view key, std::string_view value) {
    Number number = 0;
    const char* end = value.data() + value.size();
    auto [stop, error] = std::from_chars(value.data(), end, number);
    const std::string quoted = "the value '" + std::string(value) + "' of " + std::string(key);
    // Tested before the check for leftovers, so for clause_ratio both 4294967296 and 4294967296x
    // are reported as above 4294967295.
    if (error == std::errc::result_out_of_range) {
        reject(text, quoted + " is above " + std::to_string(std::numeric_limits<Number>::max()));
    }
    // An unsigned from_chars accepts neither sign, so a match to the end means digits only.
    if (error != std::errc() || stop != end) {
        // An empty value ends here too, since from_chars finds no digit to match.
        reject(text, quoted + " is not an unsigned decimal number");
    }
    return number;
}

template <class Number>
void store_once(std::optional<Number>& field, Number value, std::string_view text,
                std::string_view key) {
    if (field) {
        reject(text, "the key " + std::string(key) + " is given twice");
    }
    field = value;
}

template <class Number>
Number require(const std::optional<Number>& field, std::string_view text, std::string_view key) {
    if (!field) {
        reject(text, "the key " + std::string(key) + " is missing");
    }
    return *field;
}

} // namespace

Track parse_track_text(std::string_view text) {
    std::optional<std::uint64_t> num_variables;
    std::optional<std::uint32_t> clause_ratio;
    std::string_view rest = text;
    for (;;) {
        const std::size_t comma = rest.find(',');
        // Without a comma the count is npos, and substr then takes all that is left.
        const std::string_view pair = rest.substr(0, comma);
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos) {
            reject(text, "'" + std::string(pair) + "' is not a key=value pair");
        }
        const std::string_view key = pair.substr(0, equals);
        // A second '=' stays in the value: "clause_ratio=4=2" gives "4=2", which parse_decimal
        // rejects because it stops after the 4.
        const std::string_view value = pair.substr(equals + 1);
        if (key == kNumVariablesKey) {
            // The value is parsed before the duplicate check, so a repeated key with a malformed
            // value is reported for its value.
            store_once(num_variables, parse_decimal<std::uint64_t>(text, key, value), text, key);
        } else if (key == kClauseRatioKey) {
            store_once(clause_ratio, parse_decimal<std::uint32_t>(text, key, value), text, key);
        } else {
            reject(text, "'" + std::string(key) + "' is not a key of a track (" +
                             std::string(kNumVariablesKey) + ", " + std::string(kClauseRatioKey) +
                             ")");
        }
        if (comma == std::string_view::npos) {
            break;
        }
        // After a trailing comma this leaves an empty rest, which the next pass rejects as a pair
        // without '='.
        rest.remove_prefix(comma + 1);
    }
    // The loop ends normally only after storing at least one key, so at most one of the two can be
    // missing here.
    return Track{require(num_variables, text, kNumVariablesKey),
                 require(clause_ratio, text, kClauseRatioKey)};
}

} // namespace vek::challenges::satisfiability
