#include "host/vek-host/io/instance_formats.h"

#include "host/vek-host/io/seed_hex.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <string>

namespace vek::host {
namespace {

constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

std::size_t decimal_digits(std::uint32_t value) noexcept {
    std::size_t digits = 1;
    for (std::uint32_t bound = 10; digits < 10 && value >= bound; bound *= 10) {
        ++digits;
    }
    return digits;
}

// A literal in decimal, two digits a step from the right; at most 11 characters.
char* write_literal(char* out, std::int32_t literal) noexcept {
    auto value = static_cast<std::uint32_t>(literal);
    if (literal < 0) {
        *out++ = '-';
        value = 0 - value;
    }
    std::size_t digits = decimal_digits(value);
    char* end = out + digits;
    char* at = end;
    while (value >= 100) {
        std::uint32_t pair = value % 100;
        value /= 100;
        at -= 2;
        at[0] = kDigitPairs[2 * pair];
        at[1] = kDigitPairs[2 * pair + 1];
    }
    if (value >= 10) {
        at[-2] = kDigitPairs[2 * value];
        at[-1] = kDigitPairs[2 * value + 1];
    } else {
        at[-1] = static_cast<char>('0' + value);
    }
    return end;
}

} // namespace

void write_dimacs(const DrawnLiterals& challenge, const challenges::satisfiability::Track& track,
                  BufferedOutput& output) {
    output.append("c track num_variables=");
    output.append_integer(static_cast<std::int64_t>(track.num_variables));
    output.append(",clause_ratio=");
    output.append_integer(static_cast<std::int64_t>(track.clause_ratio));
    output.append("\nc seed ");
    output.append(seed_hex(challenge.seed));
    output.append("\np cnf ");
    output.append_integer(static_cast<std::int64_t>(challenge.num_variables));
    output.append(" ");
    output.append_integer(static_cast<std::int64_t>(challenge.num_clauses()));
    output.append("\n");
    // A 32-bit literal takes at most 11 characters, its space one more; then "0\n".
    constexpr std::size_t kClauseBytes = kDrawnClauseLength * 12 + 2;
    const std::vector<std::int32_t>& literals = challenge.literals;
    for (std::size_t at = 0; at < literals.size(); at += kDrawnClauseLength) {
        char* next = output.room(kClauseBytes);
        for (std::size_t j = 0; j < kDrawnClauseLength; ++j) {
            next = write_literal(next, literals[at + j]);
            *next++ = ' ';
        }
        *next++ = '0';
        *next++ = '\n';
        output.commit(next);
    }
}

// The envelope goes through the JSON library; the clause array, which may hold millions of
// clauses, is streamed in the same compact form rather than built as a document first (that
// would take several times the memory of the challenge itself).
void write_json(const DrawnLiterals& challenge, BufferedOutput& output) {
    const nlohmann::ordered_json envelope = {{"seed", seed_hex(challenge.seed)},
                                             {"num_variables", challenge.num_variables}};
    std::string text = envelope.dump();
    text.pop_back(); // the closing brace: the clauses come before it
    output.append(text);
    output.append(",\"clauses\":[");
    const std::vector<std::int32_t>& literals = challenge.literals;
    for (std::size_t at = 0; at < literals.size(); at += kDrawnClauseLength) {
        output.append(at == 0 ? "[" : ",[");
        for (std::size_t j = 0; j < kDrawnClauseLength; ++j) {
            output.append(j == 0 ? "" : ",");
            output.append_integer(literals[at + j]);
        }
        output.append("]");
    }
    output.append("]}\n");
}

} // namespace vek::host
