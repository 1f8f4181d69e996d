#include "host/vek-host/io/dimacs_reader.h"

#include "host/vek-host/io/challenge_growth_limit.h"
#include "host/vek-host/io/literal_variable.h"
#include "host/vek-host/io/shown_text.h"
#include "host/vek-host/io/text_scanner.h"
#include "host/vek-host/sys/errors.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace vek::host {
namespace {

// The largest variable a 32-bit literal can name.
constexpr std::uint64_t kMaxVariables = std::numeric_limits<std::int32_t>::max();
// Clauses reserved up front at most, whatever the header claims: enough that the arrays of a
// formula of 10^7 variables are never moved while they grow.
constexpr std::uint64_t kMaxReservedClauses = std::uint64_t{1} << 26;
// The most bytes of a token kept: more than any 64-bit integer needs with its sign and a few
// leading zeros. A longer token is no literal, and only its start is shown.
constexpr std::size_t kKeptTokenBytes = 32;
// The most bytes of a header line kept, for the same reason.
constexpr std::size_t kKeptHeaderBytes = 128;
constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";
// Bytes past a token's start the quick path needs in the chunk: a sign, eight digits read at
// once, and the byte after them.
constexpr std::size_t kQuickRoom = 16;
// The bytes quick_run looks for token ends at once.
constexpr std::size_t kBlock = 64;

// Blanks separate tokens on a line; a line feed ends the line as well.
enum class ByteClass : std::uint8_t { token, blank, line_feed };

constexpr std::array<ByteClass, 256> kByteClasses = [] {
    std::array<ByteClass, 256> classes{};
    for (char blank : {' ', '\t', '\r', '\f', '\v'}) {
        classes[static_cast<unsigned char>(blank)] = ByteClass::blank;
    }
    classes['\n'] = ByteClass::line_feed;
    return classes;
}();

bool is_blank(char c) noexcept {
    return kByteClasses[static_cast<unsigned char>(c)] == ByteClass::blank;
}
bool ends_token(char c) noexcept {
    return kByteClasses[static_cast<unsigned char>(c)] != ByteClass::token;
}

// Splits a kept header line into whitespace-separated tokens, one at a time.
class Tokens {
public:
    explicit Tokens(std::string_view line) noexcept : rest_(line) {}

    bool next(std::string_view& token) noexcept {
        std::size_t begin = 0;
        while (begin < rest_.size() && is_blank(rest_[begin])) {
            ++begin;
        }
        std::size_t end = begin;
        while (end < rest_.size() && !is_blank(rest_[end])) {
            ++end;
        }
        token = rest_.substr(begin, end - begin);
        rest_.remove_prefix(end);
        return !token.empty();
    }

private:
    std::string_view rest_;
};

template <class Integer>
bool parse_integer(std::string_view token, Integer& value) noexcept {
    auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    return error == std::errc() && end == token.data() + token.size();
}

// Bytes taken from the scanner up to a bound: the first `Kept` are held, the rest only counted.
template <std::size_t Kept>
class KeptBytes {
public:
    void clear() noexcept { length_ = 0; }
    void append(std::string_view bytes) noexcept {
        if (length_ < Kept) {
            std::size_t room = std::min(Kept - length_, bytes.size());
            std::copy_n(bytes.data(), room, bytes_.data() + length_);
        }
        length_ += bytes.size();
    }
    bool whole() const noexcept { return length_ <= Kept; }
    std::string_view kept() const noexcept { return {bytes_.data(), std::min(length_, Kept)}; }
    // For messages: the kept bytes escaped, with "..." when some were not kept.
    std::string shown() const { return shown_text(kept(), Kept) + (whole() ? "" : "..."); }

private:
    std::array<char, Kept> bytes_{};
    std::size_t length_ = 0;
};

class DimacsReader {
public:
    DimacsReader(TextSource& text, std::string_view source_name)
        : scanner_(text), source_name_(source_name),
          growth_(std::string(source_name) + ": the challenge") {}

    FlatChallenge read() {
        skip_byte_order_mark();
        bool line_start = true;
        while (true) {
            skip_blanks();
            int next = scanner_.peek();
            if (next == TextScanner::kEnd) {
                break;
            }
            if (next == '\n') {
                scanner_.advance();
                ++line_number_;
                line_start = true;
                continue;
            }
            if (!line_start) {
                read_literal();
                continue;
            }
            line_start = false;
            if (next == 'c') {
                scanner_.skip_to('\n');
            } else if (next == '%') {
                break;
            } else {
                read_first_token();
            }
        }
        return finish();
    }

private:
    [[noreturn]] void fail(std::uint64_t line, const std::string& what) const {
        throw InputError(std::string(source_name_) + ":" + std::to_string(line) + ": " + what);
    }
    [[noreturn]] void fail_at_end(const std::string& what) const {
        throw InputError(std::string(source_name_) + ": " + what);
    }

    // Byte by byte: the first chunk may be shorter than the mark.
    void skip_byte_order_mark() {
        for (std::size_t matched = 0; matched < kByteOrderMark.size(); ++matched) {
            if (scanner_.peek() != static_cast<unsigned char>(kByteOrderMark[matched])) {
                if (matched > 0) {
                    fail(line_number_, "the text starts with part of a UTF-8 byte-order mark, '" +
                                           shown_text(kByteOrderMark.substr(0, matched)) + "'");
                }
                return;
            }
            scanner_.advance();
        }
    }

    void skip_blanks() {
        for (std::string_view rest = scanner_.chunk(); !rest.empty(); rest = scanner_.chunk()) {
            std::size_t count = 0;
            while (count < rest.size() && is_blank(rest[count])) {
                ++count;
            }
            scanner_.advance(count);
            if (count < rest.size()) {
                return;
            }
        }
    }

    // Takes the token at the scanner's position (it starts with a byte that is not a blank).
    void take_token() {
        token_.clear();
        for (std::string_view rest = scanner_.chunk(); !rest.empty(); rest = scanner_.chunk()) {
            std::size_t count = 0;
            while (count < rest.size() && !ends_token(rest[count])) {
                ++count;
            }
            token_.append(rest.substr(0, count));
            scanner_.advance(count);
            if (count < rest.size()) {
                return;
            }
        }
    }

    void read_first_token() {
        if (scanner_.peek() != 'p') {
            read_literal();
            return;
        }
        take_token();
        if (token_.kept() == "p") {
            read_header();
            return;
        }
        check_header_seen();
        add_literal();
    }

    // The common case at full speed: a run of literals, each a sign and at most 8 digits naming
    // a declared variable, one space between them and a line feed after each clause's 0, taken
    // in one pass over the chunk (quick_run). A token it leaves, when it is a sign and at most
    // 18 digits ended within the chunk, is still taken without the token's copy. Anything else,
    // and any fault, goes through the token and its checks, which word the message.
    void read_literal() {
        std::string_view rest = scanner_.chunk();
        if (!header_seen_) {
            take_token();
            check_header_seen();
            add_literal();
            return;
        }
        std::size_t taken = quick_run(rest);
        if (taken > 0) {
            scanner_.advance(taken);
            return;
        }
        std::size_t length = 0;
        std::int64_t literal = 0;
        if (!quick_literal(rest, literal, length) || !accept_literal(literal)) {
            take_token();
            add_literal();
            return;
        }
        scanner_.advance(length);
    }

    // Takes literals from the front of `rest` while each is a sign and at most 8 digits that
    // passes accept_literal and is ended by a space or by a line feed. A space is taken after
    // each; a line feed only where the next line starts with a literal's first byte (a line the
    // main loop must look at, a comment or a header, is left to it). Gives the bytes taken: 0
    // when the first token is none of these, which the slower paths then take.
    //
    // Where each token ends is found ahead of its digits, 64 bytes at a time (token_ends), so
    // that the next token's start never waits for this one's digits to be counted. Only blocks
    // with kQuickRoom bytes of the chunk after them are looked at: the chunk's last bytes are
    // left to the slower paths.
    std::size_t quick_run(std::string_view rest) {
        if (rest.size() < kBlock + kQuickRoom) {
            return 0;
        }
        const char* text = rest.data();
        std::size_t last_block = rest.size() - kBlock - kQuickRoom;
        std::size_t block = 0;
        std::uint64_t ends = token_ends(text);
        std::size_t start = 0;
        while (true) {
            while (ends == 0) {
                block += kBlock;
                if (block > last_block) {
                    return start;
                }
                ends = token_ends(text + block);
            }
            std::size_t end = block + static_cast<std::size_t>(std::countr_zero(ends));
            ends &= ends - 1;
            char after = text[end];
            if ((after != ' ' && after != '\n') || !take_literal(text + start, text + end)) {
                return start;
            }
            if (after == '\n') {
                if (!starts_literal(text[end + 1])) {
                    return end;
                }
                ++line_number_;
            }
            start = end + 1;
        }
    }

    // Adds the literal of the token [first, last) when it is one quick_run takes and passes
    // accept_literal. A lone "0", the end of nearly every clause, is told by its byte: the branch
    // to a clause's end then waits for no digit arithmetic (a "0" written otherwise, "-0" or
    // "00", takes the general path to the same end).
    [[gnu::always_inline]] bool take_literal(const char* first, const char* last) {
        if (*first == '0' && last - first == 1) {
            return accept_clause_end();
        }
        std::int64_t literal = 0;
        return literal_between(first, last, literal) && accept_literal(literal);
    }

    // One bit for each of the 64 bytes from `text` that may end a token (every byte below '!':
    // the blanks, the line feed, and control bytes, which the caller tells apart), byte i in bit
    // i. In the compiler's vector types: one compare of the whole block, on any target's SIMD.
    [[gnu::always_inline]] static std::uint64_t token_ends(const char* text) noexcept {
        using Block = unsigned char __attribute__((ext_vector_type(kBlock)));
        using Bits = bool __attribute__((ext_vector_type(kBlock)));
        Block bytes;
        std::memcpy(&bytes, text, sizeof bytes);
        Bits below = __builtin_convertvector(bytes < static_cast<unsigned char>('!'), Bits);
        std::uint64_t ends = 0;
        static_assert(sizeof below == sizeof ends);
        std::memcpy(&ends, &below, sizeof ends);
        return ends;
    }

    // The literal of the token [first, last): a sign and 1 to 8 digits; false for any other
    // token. Reads the 8 bytes after the sign, which must lie within the chunk.
    static bool literal_between(const char* first, const char* last,
                                std::int64_t& literal) noexcept {
        bool negative = *first == '-';
        const char* digits = first + (negative ? 1 : 0);
        // A lone sign counts 0 digits; a longer token more than 8.
        auto count = static_cast<std::size_t>(last - digits);
        if (count - 1 >= 8) {
            return false;
        }
        std::uint64_t bytes = little_endian_word(digits);
        if (static_cast<std::size_t>(std::countr_zero(non_digits(bytes))) < 8 * count) {
            return false;
        }
        auto value = static_cast<std::int64_t>(digits_value(bytes, count));
        literal = negative ? -value : value;
        return true;
    }

    static bool starts_literal(char c) noexcept {
        return c == '-' || static_cast<unsigned char>(c - '0') < 10;
    }

    // Eight digits at once where the chunk holds them, digit by digit otherwise.
    static bool quick_literal(std::string_view rest, std::int64_t& literal,
                              std::size_t& length) noexcept {
        std::size_t at = rest[0] == '-' ? 1 : 0;
        std::uint64_t value = 0;
        std::size_t digits =
            rest.size() - at > kQuickRoom ? eight_digits(rest.data() + at, value) : 0;
        if (digits == 0 || digits == 8) {
            digits = digit_by_digit(rest.substr(at), value);
        }
        at += digits;
        if (digits == 0 || at == rest.size() || !ends_token(rest[at])) {
            return false;
        }
        literal =
            rest[0] == '-' ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
        length = at;
        return true;
    }

    // The value of the digits `text` starts with, up to 8 of them, and how many there are: 8
    // means the run may go on. Reads 8 bytes, which must lie within the chunk.
    static std::size_t eight_digits(const char* text, std::uint64_t& value) noexcept {
        std::uint64_t bytes = little_endian_word(text);
        auto digits = static_cast<std::size_t>(std::countr_zero(non_digits(bytes)) / 8);
        if (digits == 0) {
            return 0;
        }
        value = digits_value(bytes, digits);
        return digits;
    }

    // 8 bytes of the text, the first in the lowest byte.
    static std::uint64_t little_endian_word(const char* text) noexcept {
        std::uint64_t bytes = 0;
        std::memcpy(&bytes, text, sizeof bytes);
        if constexpr (std::endian::native == std::endian::big) {
            bytes = __builtin_bswap64(bytes);
        }
        return bytes;
    }

    // The high bit of each byte that is no digit. A byte after the first non-digit may be
    // changed by the borrows and carries of the arithmetic, but the lowest set bit is exact.
    static std::uint64_t non_digits(std::uint64_t bytes) noexcept {
        constexpr std::uint64_t kZeros = 0x3030303030303030;
        constexpr std::uint64_t kAbove9 = 0x7676767676767676;
        constexpr std::uint64_t kHighBits = 0x8080808080808080;
        std::uint64_t offsets = bytes - kZeros;
        return ((offsets + kAbove9) | offsets) & kHighBits;
    }

    // The value of the `count` (1 to 8) digits in the low bytes of `bytes`.
    static std::uint64_t digits_value(std::uint64_t bytes, std::size_t count) noexcept {
        // The digits moved to the high end, zeros (as leading zeros) below them, then combined
        // pairwise: two digits, four, eight.
        std::uint64_t packed = (bytes & 0x0f0f0f0f0f0f0f0f) << (8 * (8 - count));
        packed = (packed * 2561) >> 8;
        packed = ((packed & 0x00ff00ff00ff00ff) * 6553601) >> 16;
        return ((packed & 0x0000ffff0000ffff) * 42949672960001) >> 32;
    }

    static std::size_t digit_by_digit(std::string_view text, std::uint64_t& value) noexcept {
        constexpr std::size_t kMostDigits = 18;
        std::size_t at = 0;
        value = 0;
        while (at < text.size() && at < kMostDigits &&
               static_cast<unsigned char>(text[at] - '0') < 10) {
            value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
            ++at;
        }
        return at;
    }

    // Adds the literal when it passes every check; false, with nothing changed, when it does
    // not. Inlined: quick_run calls it for every literal.
    [[gnu::always_inline]] bool accept_literal(std::int64_t literal) {
        if (literal == 0) {
            return accept_clause_end();
        }
        std::uint64_t variable = literal_variable(literal);
        if (variable > challenge_.num_variables) {
            return false;
        }
        if (!clause_open_) {
            open_clause_line_ = line_number_;
            clause_open_ = true;
        }
        challenge_.push_literal(static_cast<std::int32_t>(literal));
        growth_.check_after_literal(challenge_);
        return true;
    }

    // accept_literal of a 0.
    [[gnu::always_inline]] bool accept_clause_end() {
        if (challenge_.num_clauses() == declared_clauses_) {
            return false;
        }
        challenge_.end_clause();
        clause_open_ = false;
        growth_.check_after_clause(challenge_);
        return true;
    }

    void check_header_seen() const {
        if (!header_seen_) {
            fail(line_number_, "a clause before the 'p cnf VARIABLES CLAUSES' header");
        }
    }

    FlatChallenge finish() {
        if (!header_seen_) {
            fail_at_end("no 'p cnf VARIABLES CLAUSES' header");
        }
        if (clause_open_) {
            fail(open_clause_line_, "this clause is not terminated by 0 before the formula ends");
        }
        if (challenge_.num_clauses() != declared_clauses_) {
            fail_at_end("the header declares " + std::to_string(declared_clauses_) +
                        " clauses, but the file holds " + std::to_string(challenge_.num_clauses()));
        }
        return std::move(challenge_);
    }

    // The rest of the header's line, after its "p".
    void take_header_line() {
        line_.clear();
        line_.append("p");
        for (std::string_view rest = scanner_.chunk(); !rest.empty(); rest = scanner_.chunk()) {
            std::size_t count = std::min(rest.find('\n'), rest.size());
            line_.append(rest.substr(0, count));
            scanner_.advance(count);
            if (count < rest.size()) {
                return;
            }
        }
    }

    void read_header() {
        if (header_seen_) {
            fail(line_number_,
                 "a second 'p' header (the first is on line " + std::to_string(header_line_) + ")");
        }
        take_header_line();
        Tokens tokens(line_.kept());
        std::string_view p, format, variables, clauses, extra;
        std::uint64_t n = 0;
        if (!line_.whole() || !tokens.next(p) || !tokens.next(format) || format != "cnf" ||
            !tokens.next(variables) || !tokens.next(clauses) || tokens.next(extra) ||
            !parse_integer(variables, n) || !parse_integer(clauses, declared_clauses_)) {
            fail(line_number_, "expected the header 'p cnf VARIABLES CLAUSES' with two "
                               "non-negative integers, found '" +
                                   line_.shown() + "'");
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
        std::uint64_t reserved = std::min({declared_clauses_, kMaxReservedClauses, affordable});
        challenge_.reserve(reserved, 3 * reserved);
    }

    void add_literal() {
        std::int64_t literal = 0;
        if (!token_.whole() || !parse_integer(token_.kept(), literal)) {
            fail(line_number_,
                 "expected a literal (a nonzero integer) or 0, found '" + token_.shown() + "'");
        }
        if (literal == 0 && challenge_.num_clauses() == declared_clauses_) {
            fail(line_number_, "more clauses than the " + std::to_string(declared_clauses_) +
                                   " the header declares");
        }
        // Negated as unsigned: the most negative 64-bit value has no signed negation.
        std::uint64_t magnitude = static_cast<std::uint64_t>(literal);
        std::uint64_t variable = literal < 0 ? 0 - magnitude : magnitude;
        if (variable > challenge_.num_variables) {
            fail(line_number_, "literal " + token_.shown() + " names variable " +
                                   std::to_string(variable) + ", but the header declares " +
                                   std::to_string(challenge_.num_variables) + " variables");
        }
        accept_literal(literal);
    }

    TextScanner scanner_;
    std::string_view source_name_;
    FlatChallenge challenge_;
    ChallengeGrowthLimit growth_;
    KeptBytes<kKeptTokenBytes> token_;
    KeptBytes<kKeptHeaderBytes> line_;
    std::uint64_t line_number_ = 1;
    bool header_seen_ = false;
    std::uint64_t header_line_ = 0;
    std::uint64_t declared_clauses_ = 0;
    bool clause_open_ = false;
    std::uint64_t open_clause_line_ = 0;
};

} // namespace

FlatChallenge read_dimacs(TextSource& text, std::string_view source_name) {
    return DimacsReader(text, source_name).read();
}

} // namespace vek::host
