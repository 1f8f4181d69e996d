/*
 * Decodes JSON text straight into a FlatChallenge as it is parsed. The JSON library pulls bytes
 * through JsonBytes, which shows each one to TokenBound before moving the scanner on, and sends
 * its events to ChallengeSax. There place_ records which value is due: on_value dispatches on it,
 * and keys, accepted values and array ends move it. A handler that returns false ends the parse
 * with its reason in message_, which read_challenge_json throws as an InputError. Literals are
 * stored as they come, and those read before num_variables are checked once it arrives.
 */
#include "host/vek-host/io/challenge_json_reader.h"

#include "host/vek-host/io/challenge_growth_limit.h"
#include "host/vek-host/io/literal_variable.h"
#include "host/vek-host/io/seed_hex.h"
#include "host/vek-host/io/shown_text.h"
#include "host/vek-host/io/text_scanner.h"
#include "host/vek-host/sys/errors.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>

namespace vek::host {
namespace {

using Json = nlohmann::json;

constexpr std::size_t kSeedDigits = 64;
constexpr std::size_t kQuotedStringLimit = 40;
// The largest variable a 32-bit literal can name.
constexpr std::uint64_t kMaxVariables = std::numeric_limits<std::int32_t>::max();
// The most bytes a string or a number may run to: the seed, the longest value of a challenge,
// has 64 digits, six times that when every one is written as an escape.
constexpr std::uint64_t kLongestToken = 512;

// Bounds the strings and numbers the JSON parser holds whole before it hands them over: a run
// of their bytes longer than any value of a challenge is refused as it streams.
class TokenBound {
public:
    explicit TokenBound(std::string_view source_name) : source_name_(source_name) {}

    // Must see every byte once, in order. Quotes count towards the run: 510 bytes between two
    // quotes make 512 and pass, one more is refused. Outside a string a separator ends the run;
    // inside one a space or comma is content, so in_string_ is tested first.
    void take(char c, std::uint64_t offset) {
        if (in_string_) {
            // Reads escaped_ as the previous byte left it, so this has to come before the next
            // line replaces it. A quote after one backslash leaves the string open; after two, the
            // second has cleared the flag and the quote closes it.
            in_string_ = escaped_ || c != '"';
            escaped_ = !escaped_ && c == '\\';
        } else if (c == '"') {
            in_string_ = true;
            // The opening quote starts a new run and then falls through, to be counted as its
            // first byte.
            run_ = 0;
        } else if (ends_run(c)) {
            run_ = 0;
            return;
        }
        if (++run_ > kLongestToken) {
            // The offset named is that of the run's first byte: for a run starting at 10, the
            // 513th byte lies at 522, and 522 + 1 - 513 is 10.
            throw InputError(std::string(source_name_) + ": a string or number at offset " +
                             std::to_string(offset + 1 - run_) + " runs past " +
                             std::to_string(kLongestToken) +
                             " bytes, longer than any value of a challenge");
        }
    }

private:
    static bool ends_run(char c) noexcept {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ':' ||
               c == '[' || c == ']' || c == '{' || c == '}';
    }

    std::string_view source_name_;
    bool in_string_ = false;
    bool escaped_ = false;
    std::uint64_t run_ = 0;
};

// The text as the JSON parser reads it, one byte at a time, through the token bound.
class JsonBytes {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    JsonBytes() noexcept = default;
    JsonBytes(TextScanner& scanner, TokenBound& bound) noexcept
        : scanner_(&scanner), bound_(&bound) {}

    char operator*() const { return static_cast<char>(scanner_->peek()); }
    JsonBytes& operator++() {
        // The bound takes the byte before the scanner leaves it, while peek() and offset() still
        // belong to that byte.
        bound_->take(static_cast<char>(scanner_->peek()), scanner_->offset());
        scanner_->advance();
        return *this;
    }
    JsonBytes operator++(int) {
        JsonBytes before = *this;
        ++*this;
        return before;
    }
    // Tells only whether both or neither are at the end, which is what a comparison with the end
    // iterator needs. Two iterators inside a text are equal wherever they stand.
    bool operator==(const JsonBytes& other) const { return at_end() == other.at_end(); }

private:
    // A default-made iterator has no scanner and so stands for the end.
    bool at_end() const { return scanner_ == nullptr || scanner_->peek() == TextScanner::kEnd; }

    // Neither pointer is owned; the scanner and the bound have to outlive the parse.
    TextScanner* scanner_ = nullptr;
    TokenBound* bound_ = nullptr;
};

// One JSON value as the decoder meets it. Its description for messages is made only when a
// message needs it: building one per literal would cost more than the parse.
struct Value {
    enum class Kind { null, boolean, negative, non_negative, floating, string, sequence, map };
    Kind kind;
    std::int64_t negative = 0;
    std::uint64_t non_negative = 0;
    // The string, the number as written (floating), or "true" / "false"; valid during the event.
    std::string_view text = {};
};

// The limit counts bytes of the raw text, before shown_text: 40 bytes are quoted whole, 41 become
// the first 40 and three dots.
std::string shortened_quote(const std::string& text) {
    if (text.size() <= kQuotedStringLimit) {
        return "\"" + shown_text(text) + "\"";
    }
    return "\"" + shown_text(text.substr(0, kQuotedStringLimit)) + "...\"";
}

std::string describe(const Value& value) {
    switch (value.kind) {
    case Value::Kind::null:
        return "null";
    case Value::Kind::boolean:
        return "boolean `" + std::string(value.text) + "`";
    case Value::Kind::negative:
        return "integer `" + std::to_string(value.negative) + "`";
    case Value::Kind::non_negative:
        return "integer `" + std::to_string(value.non_negative) + "`";
    case Value::Kind::floating:
        return "floating point `" + std::string(value.text) + "`";
    case Value::Kind::string:
        return "string " + shortened_quote(std::string(value.text));
    case Value::Kind::sequence:
        return "sequence";
    case Value::Kind::map:
        return "map";
    }
    return "value";
}

// Where the decoder stands: which value it expects next.
enum class Place { top, fields, seed, num_variables, clauses, clause_list, clause, done };

// One index ties together these names, kFieldPlaces and seen_. check_literal reads seen_[1] as
// num_variables, so a new order must be carried over there; end_object reports the first missing
// field in this order.
constexpr std::array<std::string_view, 3> kFieldNames = {"seed", "num_variables", "clauses"};
constexpr std::array<Place, 3> kFieldPlaces = {Place::seed, Place::num_variables, Place::clauses};

class ChallengeSax final : public nlohmann::json_sax<Json> {
public:
    explicit ChallengeSax(std::string_view source_name)
        : growth_(std::string(source_name) + ": the challenge") {}

    bool null() override { return on_value({Value::Kind::null}); }
    bool boolean(bool value) override {
        return on_value({.kind = Value::Kind::boolean, .text = value ? "true" : "false"});
    }
    // The library calls this for integers written with a minus sign and number_unsigned for the
    // others, so -0 arrives here as a 0 of the negative kind.
    bool number_integer(number_integer_t value) override {
        return on_value({.kind = Value::Kind::negative, .negative = value});
    }
    bool number_unsigned(number_unsigned_t value) override {
        return on_value({.kind = Value::Kind::non_negative, .non_negative = value});
    }
    // Gets numbers with a fraction or an exponent, and also integers too large for 64 bits, which
    // the library falls back to reading as floating point. A literal written 1.0 or 1e0 is
    // therefore an invalid type, shown as it was written.
    bool number_float(number_float_t, const string_t& text) override {
        return on_value({.kind = Value::Kind::floating, .text = text});
    }
    bool string(string_t& text) override {
        return on_value({.kind = Value::Kind::string, .text = text});
    }
    // Only the binary formats deliver byte strings; the JSON parser never does.
    bool binary(binary_t&) override { return reject("unexpected byte string"); }
    bool start_object(std::size_t) override { return on_value({Value::Kind::map}); }
    bool start_array(std::size_t) override { return on_value({Value::Kind::sequence}); }
    bool key(string_t& name) override;
    bool end_object() override;
    bool end_array() override;
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& error) override;

    const std::string& message() const noexcept { return message_; }
    // Moves the challenge out, so it is for one call, after the parse has succeeded.
    FlatChallenge take() noexcept { return std::move(challenge_); }

private:
    bool on_value(const Value& value);
    bool on_seed(const Value& value);
    bool on_num_variables(const Value& value);
    bool on_literal(const Value& value);
    bool check_literal(std::int32_t literal);
    bool check_earlier_literals();

    // An InputError may not cross the parser: it ends the parse as a rejection.
    bool within_limit() {
        try {
            growth_.check(challenge_);
            return true;
        } catch (const InputError& error) {
            message_ = error.what();
            return false;
        }
    }
    bool reject(std::string message) {
        message_ = std::move(message);
        return false;
    }
    bool invalid_type(const Value& value, std::string_view expected) {
        return reject(location() + "invalid type: " + describe(value) + ", expected " +
                      std::string(expected));
    }
    std::string location() const;

    FlatChallenge challenge_;
    ChallengeGrowthLimit growth_;
    Place place_ = Place::top;
    std::array<bool, 3> seen_{};
    // Clauses closed so far and literals stored in the open clause, which makes them the
    // zero-based position of the item being read. check_earlier_literals reuses both for its own
    // pass.
    std::uint64_t clause_index_ = 0;
    std::uint64_t literal_index_ = 0;
    // Literals read before num_variables, checked against it once it is known.
    bool literals_unchecked_ = false;
    std::string message_;
};

// Describes place_ and the indices as they stand now, so a handler has to build its message before
// changing them. At the first literal of the third clause it gives "clauses[2][0]: ".
std::string ChallengeSax::location() const {
    switch (place_) {
    case Place::seed:
        return "seed: ";
    case Place::num_variables:
        return "num_variables: ";
    case Place::clauses:
        return "clauses: ";
    case Place::clause_list:
        return "clauses[" + std::to_string(clause_index_) + "]: ";
    case Place::clause:
        return "clauses[" + std::to_string(clause_index_) + "][" + std::to_string(literal_index_) +
               "]: ";
    default:
        return "";
    }
}

bool ChallengeSax::on_value(const Value& value) {
    switch (place_) {
    case Place::top:
        if (value.kind != Value::Kind::map) {
            return invalid_type(value, "struct Challenge");
        }
        place_ = Place::fields;
        return true;
    case Place::seed:
        return on_seed(value);
    case Place::num_variables:
        return on_num_variables(value);
    case Place::clauses:
        if (value.kind != Value::Kind::sequence) {
            return invalid_type(value, "a sequence of clauses");
        }
        place_ = Place::clause_list;
        return true;
    case Place::clause_list:
        if (value.kind != Value::Kind::sequence) {
            return invalid_type(value, "a clause (a sequence of i32 literals)");
        }
        place_ = Place::clause;
        // Starts again for each clause; clause_index_ needs no reset, because key admits the
        // clauses field only once.
        literal_index_ = 0;
        return true;
    case Place::clause:
        return on_literal(value);
    default:
        // Reached from fields and done, where no value is due.
        return reject("unexpected " + describe(value));
    }
}

bool ChallengeSax::on_seed(const Value& value) {
    if (value.kind != Value::Kind::string) {
        return invalid_type(value, "a string of 64 hex digits");
    }
    // Escapes are already resolved here, so this counts decoded bytes: 64 digits written as 384
    // bytes of escapes still measure 64.
    if (value.text.size() != kSeedDigits) {
        return reject(location() + "invalid length " + std::to_string(value.text.size()) +
                      ", expected a string of 64 hex digits");
    }
    try {
        challenge_.seed = parse_seed_hex(value.text);
    } catch (const std::invalid_argument& error) {
        return reject(location() + error.what());
    }
    place_ = Place::fields;
    return true;
}

bool ChallengeSax::on_num_variables(const Value& value) {
    if (value.kind == Value::Kind::negative) {
        return reject(location() + "invalid value: " + describe(value) + ", expected u64");
    }
    if (value.kind != Value::Kind::non_negative) {
        return invalid_type(value, "u64");
    }
    // 2147483647 is accepted and 2147483648 refused. Zero passes as well, and then no literal can,
    // since there is no variable to name.
    if (value.non_negative > kMaxVariables) {
        return reject(location() + "invalid value: " + describe(value) + ", expected at most " +
                      std::to_string(kMaxVariables) + " (the most a 32-bit literal can name)");
    }
    challenge_.num_variables = value.non_negative;
    // Set before the call below, which saves place_ and puts it back, so that the parser's next
    // key finds the decoder between fields.
    place_ = Place::fields;
    return check_earlier_literals();
}

// As in DIMACS: a literal names one of the variables, 0 names none.
bool ChallengeSax::check_literal(std::int32_t literal) {
    if (literal == 0) {
        return reject(location() +
                      "invalid value: integer `0`, expected a literal (0 names no variable)");
    }
    // key sets seen_[1] before the number itself is read, but no literal can arrive between the
    // two. Until then a literal is only noted as unchecked; if num_variables never comes,
    // end_object refuses the object.
    if (!seen_[1]) {
        literals_unchecked_ = true;
        return true;
    }
    // With num_variables 3, literal -3 passes and -4 is refused as naming variable 4.
    std::uint64_t variable = literal_variable(literal);
    if (variable > challenge_.num_variables) {
        return reject(location() + "invalid value: literal " + std::to_string(literal) +
                      " names variable " + std::to_string(variable) + ", but num_variables is " +
                      std::to_string(challenge_.num_variables));
    }
    return true;
}

// The clauses came before num_variables: the first literal beyond it is named now.
bool ChallengeSax::check_earlier_literals() {
    // Nothing is pending when num_variables came before the clauses, or when no clause held a
    // literal; the second pass is then skipped.
    if (!literals_unchecked_) {
        return true;
    }
    // The loops run on the members themselves because location() names the literal from them. With
    // clauses [[1, -2], [5]] followed by num_variables 3, the 5 is refused as clauses[1][0]. A
    // refusal ends the parse, so place_ is restored only on success.
    Place place = place_;
    place_ = Place::clause;
    for (clause_index_ = 0; clause_index_ < challenge_.num_clauses(); ++clause_index_) {
        std::span<const std::int32_t> clause = challenge_.clause(clause_index_);
        for (literal_index_ = 0; literal_index_ < clause.size(); ++literal_index_) {
            if (!check_literal(clause[literal_index_])) {
                return false;
            }
        }
    }
    place_ = place;
    literals_unchecked_ = false;
    return true;
}

bool ChallengeSax::on_literal(const Value& value) {
    constexpr std::int64_t kLowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::uint64_t kHighest = std::numeric_limits<std::int32_t>::max();
    // Each kind fills its own member, so the kind decides which bound applies. The casts below
    // keep the value only because of this test.
    bool in_range = (value.kind == Value::Kind::negative && value.negative >= kLowest) ||
                    (value.kind == Value::Kind::non_negative && value.non_negative <= kHighest);
    if (!in_range) {
        if (value.kind == Value::Kind::negative || value.kind == Value::Kind::non_negative) {
            return reject(location() + "invalid value: " + describe(value) +
                          ", expected i32 (a literal must fit in 32 bits)");
        }
        return invalid_type(value, "i32");
    }
    auto literal = value.kind == Value::Kind::negative
                       ? static_cast<std::int32_t>(value.negative)
                       : static_cast<std::int32_t>(value.non_negative);
    // The order matters: the check needs literal_index_ to still be this literal's position, and
    // the growth check has to count the literal as stored.
    if (!check_literal(literal)) {
        return false;
    }
    challenge_.push_literal(literal);
    ++literal_index_;
    return within_limit();
}

// Marks the field as seen at its name, so a repeated field is refused before its second value is
// read, and sets place_ for the value that must follow.
bool ChallengeSax::key(string_t& name) {
    for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
        if (name == kFieldNames[i]) {
            if (seen_[i]) {
                return reject("duplicate field `" + shown_text(name) + "`");
            }
            seen_[i] = true;
            place_ = kFieldPlaces[i];
            return true;
        }
    }
    return reject("unknown field `" + shown_text(name) +
                  "`, expected field identifier `seed`, `num_variables` or `clauses`");
}

// Only the outer object ends here, as on_value refuses a map anywhere but at the top. An empty
// object is refused for its missing seed.
bool ChallengeSax::end_object() {
    for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
        if (!seen_[i]) {
            return reject("missing field `" + std::string(kFieldNames[i]) + "`");
        }
    }
    place_ = Place::done;
    return true;
}

bool ChallengeSax::end_array() {
    // Arrays nest two deep: the inner one closes a clause, the outer one the whole field. An inner
    // array without literals still adds a clause, an empty one.
    if (place_ == Place::clause) {
        challenge_.end_clause();
        ++clause_index_;
        place_ = Place::clause_list;
        return within_limit();
    } else {
        place_ = Place::fields;
    }
    return true;
}

bool ChallengeSax::parse_error(std::size_t, const std::string&,
                               const nlohmann::detail::exception& error) {
    // The library's message starts with its own exception tag, "[json.exception.…] ".
    std::string_view text = error.what();
    std::size_t tag_end = text.find("] ");
    // A message without the tag is kept whole. The library does not report a parse error after a
    // handler has returned false, so a reason already in message_ is not overwritten.
    if (text.starts_with("[json.exception") && tag_end != std::string_view::npos) {
        text.remove_prefix(tag_end + 2);
    }
    return reject("not valid JSON: " + std::string(text));
}

} // namespace

// The iterators point at the local scanner and bound, which last until the parse is over. The
// library also refuses anything but whitespace after the object, so trailing text is an error.
FlatChallenge read_challenge_json(TextSource& text, std::string_view source_name) {
    ChallengeSax decoder(source_name);
    TextScanner scanner(text);
    TokenBound bound(source_name);
    if (!Json::sax_parse(JsonBytes(scanner, bound), JsonBytes(), &decoder)) {
        const std::string& message = decoder.message();
        // The growth limit is given a text that already begins with the source name, so a message
        // that starts with it is not prefixed a second time.
        throw InputError(
            message.starts_with(source_name) ? message : std::string(source_name) + ": " + message);
    }
    return decoder.take();
}

} // namespace vek::host
