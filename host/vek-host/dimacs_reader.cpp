/*
 * Turns DIMACS CNF text into a FlatChallenge in one pass. read_dimacs feeds lines to a
 * DimacsReader until an end mark or the end of the input, then takes the result with finish. The
 * first token of a line decides whether it is a comment, the end mark, the header or literals. The
 * header has to come first, because its counts bound every literal and clause after it. The open
 * clause is kept in the challenge and not per line, which lets it run across lines.
 */
#include "host/vek-host/dimacs_reader.h"

#include "host/vek-host/challenge_growth_limit.h"
#include "host/vek-host/input_error.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

namespace vek::host {
namespace {

// The largest variable a 32-bit literal can name.
constexpr std::uint64_t kMaxVariables = std::numeric_limits<std::int32_t>::max();
// Clauses reserved up front at most, whatever the header claims.
constexpr std::uint64_t kMaxReservedClauses = std::uint64_t{1} << 22;

// The carriage return counts as a space, so lines ended by CR LF read like the others;
// std::getline has already removed the line feed.
bool is_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// Splits one line into whitespace-separated tokens, one at a time.
class Tokens {
public:
    explicit Tokens(std::string_view line) noexcept : rest_(line) {}

    // Cuts the next token off the front of rest_: "  1 -2" yields "1" and leaves " -2". At the end
    // of the line it returns false with an empty token. Tokens are views into the caller's line.
    bool next(std::string_view& token) noexcept {
        std::size_t begin = 0;
        while (begin < rest_.size() && is_space(rest_[begin])) {
            ++begin;
        }
        std::size_t end = begin;
        while (end < rest_.size() && !is_space(rest_[end])) {
            ++end;
        }
        token = rest_.substr(begin, end - begin);
        rest_.remove_prefix(end);
        return !token.empty();
    }

private:
    std::string_view rest_;
};

// The whole token must be a number in range: "12x" fails because characters are left over, "+3"
// because std::from_chars takes no plus sign, and "-1" fails for an unsigned type.
template <class Integer>
bool parse_integer(std::string_view token, Integer& value) noexcept {
    auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    return error == std::errc() && end == token.data() + token.size();
}

// Call read_line for each line until finished, then finish once, since it moves the challenge out.
// The source name is only a view and must outlive the reader.
class DimacsReader {
public:
    explicit DimacsReader(std::string_view source_name)
        : source_name_(source_name), growth_(std::string(source_name) + ": the challenge") {}

    void read_line(std::string_view line) {
        // Counted before the early return, so comments and blank lines keep the numbers in
        // messages right.
        ++line_number_;
        Tokens tokens(line);
        std::string_view first;
        if (!tokens.next(first) || first[0] == 'c') {
            return;
        }
        if (first[0] == '%') {
            finished_ = true;
        } else if (first == "p") {
            read_header(line, tokens);
        } else {
            read_literals(first, tokens);
        }
    }

    bool finished() const noexcept { return finished_; }

    FlatChallenge finish() {
        if (!header_seen_) {
            fail_at_end("no 'p cnf VARIABLES CLAUSES' header");
        }
        // Tested before the count, which an unterminated last clause would also leave short; this
        // message can point to the line where that clause begins.
        if (challenge_.open_clause_length() != 0) {
            fail(open_clause_line_, "this clause is not terminated by 0 before the formula ends");
        }
        // Only too few clauses can be found here: read_literal refuses a surplus one as it ends.
        if (challenge_.num_clauses() != declared_clauses_) {
            fail_at_end("the header declares " + std::to_string(declared_clauses_) +
                        " clauses, but the file holds " + std::to_string(challenge_.num_clauses()));
        }
        return std::move(challenge_);
    }

private:
    [[noreturn]] void fail(std::uint64_t line, const std::string& what) const {
        throw InputError(std::string(source_name_) + ":" + std::to_string(line) + ": " + what);
    }
    [[noreturn]] void fail_at_end(const std::string& what) const {
        throw InputError(std::string(source_name_) + ": " + what);
    }

    void read_header(std::string_view line, Tokens& tokens) {
        if (header_seen_) {
            fail(line_number_,
                 "a second 'p' header (the first is on line " + std::to_string(header_line_) + ")");
        }
        std::string_view format, variables, clauses, extra;
        std::uint64_t n = 0;
        // The call for extra must fail: a fifth token on the line makes the header malformed.
        if (!tokens.next(format) || format != "cnf" || !tokens.next(variables) ||
            !tokens.next(clauses) || tokens.next(extra) || !parse_integer(variables, n) ||
            !parse_integer(clauses, declared_clauses_)) {
            fail(line_number_, "expected the header 'p cnf VARIABLES CLAUSES' with two "
                               "non-negative integers, found '" +
                                   std::string(line) + "'");
        }
        if (n > kMaxVariables) {
            fail(line_number_, "the header declares " + std::to_string(n) +
                                   " variables, more than a 32-bit literal can name (" +
                                   std::to_string(kMaxVariables) + ")");
        }
        header_seen_ = true;
        header_line_ = line_number_;
        challenge_.num_variables = n;
        // What is reserved ahead of the clauses must itself stay well within the memory limit.
        std::uint64_t affordable =
            memory_limit() / 4 / ChallengeGrowthLimit::bytes_after_doubling(3, 1);
        // The declared count is only a hint for storage, at three literals a clause: 1000 clauses
        // reserve 3000 literals, while a huge count is cut to 4194304 clauses or to what is
        // affordable.
        std::uint64_t reserved = std::min({declared_clauses_, kMaxReservedClauses, affordable});
        challenge_.reserve(reserved, 3 * reserved);
    }

    void read_literals(std::string_view token, Tokens& tokens) {
        if (!header_seen_) {
            fail(line_number_, "a clause before the 'p cnf VARIABLES CLAUSES' header");
        }
        do {
            read_literal(token);
        } while (tokens.next(token));
    }

    void read_literal(std::string_view token) {
        std::int64_t literal = 0;
        if (!parse_integer(token, literal)) {
            fail(line_number_,
                 "expected a literal (a nonzero integer) or 0, found '" + std::string(token) + "'");
        }
        if (literal == 0) {
            // Tested before the clause is closed, so the number of clauses never passes the
            // declared one.
            if (challenge_.num_clauses() == declared_clauses_) {
                fail(line_number_, "more clauses than the " + std::to_string(declared_clauses_) +
                                       " the header declares");
            }
            challenge_.end_clause();
            growth_.check(challenge_);
            return;
        }
        // Negated as unsigned: the most negative 64-bit value has no signed negation.
        std::uint64_t magnitude = static_cast<std::uint64_t>(literal);
        // For -5 the unsigned form is 2^64 - 5, and 0 minus that wraps around to 5.
        std::uint64_t variable = literal < 0 ? 0 - magnitude : magnitude;
        if (variable > challenge_.num_variables) {
            fail(line_number_, "literal " + std::string(token) + " names variable " +
                                   std::to_string(variable) + ", but the header declares " +
                                   std::to_string(challenge_.num_variables) + " variables");
        }
        if (challenge_.open_clause_length() == 0) {
            open_clause_line_ = line_number_;
        }
        // The cast loses nothing: the variable is at most num_variables, which read_header holds
        // to 2147483647.
        challenge_.push_literal(static_cast<std::int32_t>(literal));
        growth_.check(challenge_);
    }

    std::string_view source_name_;
    FlatChallenge challenge_;
    ChallengeGrowthLimit growth_;
    std::uint64_t line_number_ = 0;
    bool header_seen_ = false;
    bool finished_ = false;
    std::uint64_t header_line_ = 0;
    std::uint64_t declared_clauses_ = 0;
    std::uint64_t open_clause_line_ = 0;
};

} // namespace

FlatChallenge read_dimacs(std::istream& input, std::string_view source_name) {
    DimacsReader reader(source_name);
    std::string line;
    while (!reader.finished() && std::getline(input, line)) {
        reader.read_line(line);
    }
    // The loop ends alike at the end of the input and on a read error; without this test, a file
    // cut short by an error would be blamed on its contents.
    if (input.bad()) {
        throw InputError(std::string(source_name) + ": the file cannot be read");
    }
    return reader.finish();
}

} // namespace vek::host
