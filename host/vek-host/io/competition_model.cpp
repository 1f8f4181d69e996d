#include "host/vek-host/io/competition_model.h"

#include "host/vek-host/io/literal_variable.h"
#include "host/vek-host/sys/errors.h"

#include <charconv>

namespace vek::host {
namespace {

constexpr std::string_view kSpace = " \t\r";

[[noreturn]] void fail(const std::string& what) {
    throw InputError(std::string(kCompetitionFormExpectation) + ": " + what);
}

std::string_view first_word(std::string_view line) noexcept {
    std::size_t begin = line.find_first_not_of(kSpace);
    if (begin == std::string_view::npos) {
        return {};
    }
    line.remove_prefix(begin);
    return line.substr(0, line.find_first_of(kSpace));
}

// The words of a line after its first.
std::vector<std::string_view> rest_words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = line.find_first_not_of(kSpace);
    at = line.find_first_of(kSpace, at);
    while (at != std::string_view::npos) {
        std::size_t begin = line.find_first_not_of(kSpace, at);
        if (begin == std::string_view::npos) {
            break;
        }
        at = line.find_first_of(kSpace, begin);
        words.push_back(line.substr(begin, at == std::string_view::npos ? at : at - begin));
    }
    return words;
}

std::int64_t literal_of(std::string_view word, std::size_t line_number) {
    std::int64_t value = 0;
    std::string_view digits = word.starts_with('-') ? word.substr(1) : word;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        fail("line " + std::to_string(line_number) + ": '" + std::string(word) +
             "' is not a literal");
    }
    return word.starts_with('-') ? -value : value;
}

// Checks the form, hands each literal of the "v" lines to `literal_found` in order (the final
// 0 left out; none are kept, so that a long model takes no more memory than its text) and
// returns the stated status.
template <class LiteralFound>
std::string parse(std::string_view text, LiteralFound literal_found) {
    std::optional<std::string> status;
    bool ended = false;
    bool any_values = false;
    for (std::size_t line_number = 1; !text.empty(); ++line_number) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        std::string_view kind = first_word(line);
        std::string where = "line " + std::to_string(line_number);
        if (kind.empty() || kind == "c") {
            continue;
        }
        if (kind == "s") {
            if (status) {
                fail(where + ": a second status line");
            }
            status.emplace();
            for (std::string_view word : rest_words(line)) {
                *status += (status->empty() ? "" : " ") + std::string(word);
            }
            continue;
        }
        if (kind != "v") {
            fail(where + " is neither a comment, a status nor a model line");
        }
        any_values = true;
        for (std::string_view word : rest_words(line)) {
            std::int64_t literal = literal_of(word, line_number);
            if (ended) {
                fail(where + ": literals after the model's closing 0");
            }
            if (literal == 0) {
                ended = true;
            } else {
                literal_found(literal);
            }
        }
    }
    if (!status) {
        fail("no status line");
    }
    if (any_values && *status != "SATISFIABLE") {
        fail("a model under the status '" + *status + "'");
    }
    if (*status == "SATISFIABLE" && !ended) {
        fail("the model does not end with 0");
    }
    return *status;
}

} // namespace

bool is_competition_output(std::string_view text) noexcept {
    std::size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) {
        return false;
    }
    text.remove_prefix(begin);
    std::string_view word = text.substr(0, text.find_first_of(" \t\r\n"));
    return word == "c" || word == "s" || word == "v";
}

CompetitionModel read_competition_model(std::string_view text, std::uint64_t num_variables) {
    CompetitionModel model;
    // 2 marks a variable the model has not named yet.
    std::vector<std::uint8_t> assignment(num_variables, 2);
    // The first literal that is wrong is the one named.
    std::string wrong;
    std::string status = parse(text, [&](std::int64_t literal) {
        std::uint64_t variable = literal_variable(literal);
        if (!wrong.empty()) {
            return;
        }
        if (variable > num_variables) {
            wrong = "the model names variable " + std::to_string(variable) +
                    ", but the challenge has " + std::to_string(num_variables);
        } else if (assignment[variable - 1] != 2) {
            wrong = "the model gives variable " + std::to_string(variable) + " a value twice";
        } else {
            assignment[variable - 1] = literal > 0 ? 1 : 0;
        }
    });
    if (status != "SATISFIABLE") {
        model.refusal = "the output states '" + status + "', not a model";
        return model;
    }
    if (!wrong.empty()) {
        model.refusal = wrong;
        return model;
    }
    for (std::uint64_t i = 0; i < num_variables; ++i) {
        if (assignment[i] == 2) {
            model.refusal = "the model gives variable " + std::to_string(i + 1) + " no value";
            return model;
        }
    }
    model.assignment = std::move(assignment);
    return model;
}

} // namespace vek::host
