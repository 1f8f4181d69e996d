/*
 * Converts between a 32-byte seed and its text. parse_seed_argument hands a 64-character text to
 * parse_seed_hex and reads anything else as a decimal number; what seed_hex writes, parse_seed_hex
 * reads back to the same seed. Both parsers refuse bad input with std::invalid_argument, quoting
 * the text through shown_text.
 */
#include "host/vek-host/io/seed_hex.h"

#include "host/vek-host/io/shown_text.h"

#include <charconv>
#include <limits>
#include <stdexcept>

namespace vek::host {
namespace {

constexpr std::size_t kSeedDigits = 2 * std::tuple_size_v<challenges::satisfiability::Seed>;
constexpr std::string_view kDigits = "0123456789abcdef";

[[noreturn]] void reject(std::string_view text, const std::string& problem) {
    throw std::invalid_argument("invalid seed '" + shown_text(text) + "': expected exactly " +
                                std::to_string(kSeedDigits) +
                                " hexadecimal digits (32 bytes, byte 0 first), but " + problem);
}

// The value 0..15 of a digit in either case, or -1 for any other character, which the caller must
// test for before using it in a byte.
int digit_value(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return -1;
}

} // namespace

challenges::satisfiability::Seed parse_seed_hex(std::string_view text) {
    if (text.size() != kSeedDigits) {
        reject(text, "it has " + std::to_string(text.size()) + " characters");
    }
    challenges::satisfiability::Seed seed{};
    for (std::size_t i = 0; i < text.size(); ++i) {
        int value = digit_value(text[i]);
        if (value < 0) {
            reject(text, "character " + std::to_string(i + 1) + " is not a hexadecimal digit");
        }
        // The first digit of a pair moves up as the second comes in: "a3" makes the byte 0x0a,
        // then 0xa3.
        seed[i / 2] = static_cast<std::uint8_t>(seed[i / 2] << 4 | value);
    }
    return seed;
}

challenges::satisfiability::Seed parse_seed_argument(std::string_view text) {
    // Length alone decides, so 64 decimal digits are read as hexadecimal.
    if (text.size() == kSeedDigits) {
        return parse_seed_hex(text);
    }
    std::uint64_t number = 0;
    // from_chars stops at the first character that is no digit and would take the 12 of "12x", so
    // the whole text is checked here; what fails after this check is a number above 2^64-1.
    bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, 10);
    if (!digits) {
        throw std::invalid_argument("invalid seed '" + shown_text(text) + "': expected " +
                                    std::string(kSeedArgumentForms) + ", but it has " +
                                    std::to_string(text.size()) +
                                    " characters and is not a decimal number");
    }
    if (error != std::errc() || end != text.data() + text.size()) {
        throw std::invalid_argument("invalid seed '" + shown_text(text) +
                                    "': a decimal seed is at most 2^64-1 (" +
                                    std::to_string(std::numeric_limits<std::uint64_t>::max()) +
                                    "); 64 hex digits write any seed");
    }
    challenges::satisfiability::Seed seed{};
    for (std::size_t i = 0; i < sizeof(number); ++i) {
        // Shifting fixes the byte order whatever the host's: 258 gives bytes 2, 1, then zeros.
        seed[i] = static_cast<std::uint8_t>(number >> (8 * i));
    }
    return seed;
}

std::string seed_hex(const challenges::satisfiability::Seed& seed) {
    std::string text;
    text.reserve(kSeedDigits);
    for (std::uint8_t byte : seed) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0xf]);
    }
    return text;
}

} // namespace vek::host
