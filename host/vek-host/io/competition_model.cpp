#include "host/vek-host/io/competition_model.h"

#include "host/vek-host/io/literal_variable.h"
#include "host/vek-host/io/shown_text.h"
#include "host/vek-host/io/text_scanner.h"
#include "host/vek-host/sys/errors.h"

#include <charconv>
#include <limits>

namespace vek::host {
namespace {

constexpr std::string_view kSpace = " \t\r";
constexpr std::string_view kSeparators = " \t\r\n";

// The words a result file begins with, SAT the one that a model follows.
constexpr std::string_view kResultModel = "SAT";

bool is_result_status(std::string_view word) noexcept {
    return word == kResultModel || word == "UNSAT" || word == "INDET";
}

std::uint64_t output_bound(std::uint64_t num_variables) noexcept {
    constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t literals = num_variables == kMost ? kMost : num_variables + 1;
    return literals > (kMost - kCompetitionCommentBytes) / kCompetitionBytesPerLiteral
               ? kMost
               : kCompetitionCommentBytes + literals * kCompetitionBytesPerLiteral;
}

// The output, line by line and word by word, straight out of the source's chunks: a word is
// kept up to the length of an excerpt in a message, and a comment is skipped unheld.
class OutputReader {
public:
    OutputReader(TextSource& text, std::uint64_t num_variables)
        : scanner_(text), num_variables_(num_variables), byte_bound_(output_bound(num_variables)),
          assignment_(num_variables, kNoValue) {}

    CompetitionModel read() {
        while (!stopped_ && read_line()) {
        }
        if (!stopped_) {
            check_ending();
        }
        return model();
    }

private:
    // Marks a variable the model has not named yet.
    static constexpr std::uint8_t kNoValue = 2;
    // A word longer than this is shown cut short, and is no literal.
    static constexpr std::size_t kKeptWordBytes = kShownBytes + 1;

    std::string where() const { return "line " + std::to_string(line_number_); }

    [[noreturn]] void fail(const std::string& what) const {
        throw InputError(
            std::string(result_file_ ? kResultFileExpectation : kCompetitionFormExpectation) +
            ": " + what);
    }

    // Whether the status line states that a model follows.
    bool states_model() const {
        return status_ && *status_ == (result_file_ ? kResultModel : "SATISFIABLE");
    }

    void advance(std::size_t count) {
        scanner_.advance(count);
        if (scanner_.offset() > byte_bound_) {
            fail("the output runs past " + std::to_string(byte_bound_) +
                 " bytes, more than a model of " + std::to_string(num_variables_) +
                 " variables and its comments take; the rest is not read");
        }
    }

    // Refuses a comment or status line once it outgrows its bound.
    void check_line_length(std::string_view kind) const {
        if (scanner_.offset() - line_start_ > kCompetitionLineBytes) {
            fail(where() + ": a " + std::string(kind) + " line longer than " +
                 std::to_string(kCompetitionLineBytes) + " bytes");
        }
    }

    void skip_spaces() {
        for (std::string_view rest = scanner_.chunk(); !rest.empty(); rest = scanner_.chunk()) {
            std::size_t end = rest.find_first_not_of(kSpace);
            advance(end == std::string_view::npos ? rest.size() : end);
            if (end != std::string_view::npos) {
                return;
            }
        }
    }

    // The next word of the line, its first kKeptWordBytes bytes taken; empty at the end of the
    // line. A longer word is cut there (word_cut_), and the rest of it left.
    std::string_view read_word() {
        skip_spaces();
        word_.clear();
        for (std::string_view rest = scanner_.chunk(); !rest.empty(); rest = scanner_.chunk()) {
            std::size_t end = std::min(rest.find_first_of(kSeparators), rest.size());
            std::size_t taken = std::min(end, kKeptWordBytes - word_.size());
            word_.append(rest.substr(0, taken));
            advance(taken);
            // Short of the chunk's end lies a separator, or the end of what is kept.
            if (taken < rest.size()) {
                break;
            }
        }
        int next = scanner_.peek();
        word_cut_ = word_.size() == kKeptWordBytes && next != TextScanner::kEnd &&
                    kSeparators.find(static_cast<char>(next)) == std::string_view::npos;
        return word_;
    }

    // Skips the rest of a word of the status line that read_word cut.
    void skip_status_word() {
        for (std::string_view rest = scanner_.chunk(); !rest.empty(); rest = scanner_.chunk()) {
            std::size_t end = rest.find_first_of(kSeparators);
            advance(end == std::string_view::npos ? rest.size() : end);
            check_line_length("status");
            if (end != std::string_view::npos) {
                return;
            }
        }
    }

    // One line, its line break taken; false at the end of the text.
    bool read_line() {
        line_start_ = scanner_.offset();
        if (scanner_.peek() == TextScanner::kEnd) {
            return false;
        }
        ++line_number_;
        std::string_view kind = read_word();
        if (!kind.empty() && !status_ && !any_values_ && !any_comments_ && is_result_status(kind)) {
            result_file_ = true;
            read_status(kind);
        } else if (result_file_ && !kind.empty()) {
            read_values(kind);
        } else if (kind == "c") {
            any_comments_ = true;
            skip_comment();
        } else if (kind == "s") {
            read_status(read_word());
        } else if (kind == "v") {
            read_values(read_word());
        } else if (!kind.empty()) {
            fail(where() + " is neither a comment, a status nor a model line");
        }
        if (scanner_.peek() == '\n') {
            advance(1);
        }
        return true;
    }

    void skip_comment() {
        for (std::string_view rest = scanner_.chunk(); !rest.empty(); rest = scanner_.chunk()) {
            std::size_t end = rest.find('\n');
            advance(end == std::string_view::npos ? rest.size() : end);
            check_line_length("comment");
            if (end != std::string_view::npos) {
                return;
            }
        }
    }

    // The status line's words from `word`, its first.
    void read_status(std::string_view word) {
        if (status_) {
            fail(where() + ": a second status line");
        }
        status_.emplace();
        for (; !word.empty(); word = read_word()) {
            *status_ += (status_->empty() ? "" : " ") + std::string(word);
            if (word_cut_) {
                skip_status_word();
            }
            check_line_length("status");
        }
        if (any_values_ && !states_model()) {
            fail_model_under_status();
        }
    }

    [[noreturn]] void fail_model_under_status() const {
        fail("a model under the status '" + shown_text(*status_) + "'");
    }

    // The literals of a model line from `word`, its first.
    void read_values(std::string_view word) {
        any_values_ = true;
        if (status_ && !states_model()) {
            fail_model_under_status();
        }
        for (; !word.empty(); word = read_word()) {
            std::int64_t literal = literal_of(word);
            if (ended_) {
                fail(where() + ": literals after the model's closing 0");
            }
            if (literal == 0) {
                ended_ = true;
            } else if (!take_literal(literal)) {
                return;
            }
        }
    }

    std::int64_t literal_of(std::string_view word) const {
        std::int64_t value = 0;
        std::string_view digits = word.starts_with('-') ? word.substr(1) : word;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (word_cut_ || digits.empty() || error != std::errc() ||
            end != digits.data() + digits.size()) {
            fail(where() + ": '" + shown_text(word) + "' is not a literal");
        }
        return word.starts_with('-') ? -value : value;
    }

    // Gives the literal's variable its value, or notes the first literal that is wrong; false
    // at the literal one past the challenge's variables, where the reading stops.
    bool take_literal(std::int64_t literal) {
        bool beyond = ++literals_ > num_variables_;
        if (beyond && !status_) {
            fail(where() + ": more literals than the challenge has variables (" +
                 std::to_string(num_variables_) +
                 "), and no status line before them; the rest is not read");
        }
        if (wrong_.empty()) {
            note(literal);
        }
        stopped_ = beyond;
        return !beyond;
    }

    void note(std::int64_t literal) {
        std::uint64_t variable = literal_variable(literal);
        if (variable > num_variables_) {
            wrong_ = "the model names variable " + std::to_string(variable) +
                     ", but the challenge has " + std::to_string(num_variables_);
        } else if (assignment_[variable - 1] != kNoValue) {
            wrong_ = "the model gives variable " + std::to_string(variable) + " a value twice";
        } else {
            assignment_[variable - 1] = literal > 0 ? 1 : 0;
        }
    }

    void check_ending() const {
        if (!status_) {
            fail("no status line");
        }
        if (states_model() && !ended_) {
            fail("the model does not end with 0");
        }
    }

    CompetitionModel model() {
        CompetitionModel model;
        if (!states_model()) {
            model.refusal = "the output states '" + shown_text(*status_) + "', not a model";
        } else if (!wrong_.empty()) {
            model.refusal = wrong_;
        } else {
            for (std::uint64_t i = 0; i < num_variables_; ++i) {
                if (assignment_[i] == kNoValue) {
                    model.refusal =
                        "the model gives variable " + std::to_string(i + 1) + " no value";
                    return model;
                }
            }
            model.assignment = std::move(assignment_);
        }
        return model;
    }

    TextScanner scanner_;
    std::uint64_t num_variables_;
    std::uint64_t byte_bound_;
    std::vector<std::uint8_t> assignment_;
    std::string word_;
    bool word_cut_ = false;
    std::uint64_t line_number_ = 0;
    std::uint64_t line_start_ = 0;
    std::uint64_t literals_ = 0;
    std::optional<std::string> status_;
    // Whether the output is a result file: a status word alone on the first line, then the
    // model's literals without a line kind.
    bool result_file_ = false;
    bool any_comments_ = false;
    bool any_values_ = false;
    bool ended_ = false;
    bool stopped_ = false;
    // The first literal that is wrong is the one named.
    std::string wrong_;
};

} // namespace

bool is_competition_output(std::string_view text) noexcept {
    std::size_t begin = text.find_first_not_of(kSeparators);
    if (begin == std::string_view::npos) {
        return false;
    }
    text.remove_prefix(begin);
    std::string_view word = text.substr(0, text.find_first_of(kSeparators));
    return word == "c" || word == "s" || word == "v" || is_result_status(word);
}

CompetitionModel read_competition_model(TextSource& text, std::uint64_t num_variables) {
    return OutputReader(text, num_variables).read();
}

} // namespace vek::host
