// A model in the output form of the SAT competitions, as `solve --competition` and other solvers
// print it: comment lines "c ...", one status line "s SATISFIABLE" and the model as "v ..." lines
// of literals, ended by 0. The model must give every variable of the challenge one value; a
// status other than SATISFIABLE states that there is no model to check.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vek::host {

// The sentence every rejection of a malformed output starts with.
inline constexpr std::string_view kCompetitionFormExpectation =
    "expected SAT competition output ('s SATISFIABLE', then 'v' lines of literals ended by 0)";

// Whether the text is in this form rather than a solution's text form: its first word is "c",
// "s" or "v" (a solution's text form is a single word of at least four characters).
bool is_competition_output(std::string_view text) noexcept;

struct CompetitionModel {
    // One value, 0 or 1, per variable, when the output holds a model that names every variable
    // of the challenge once.
    std::optional<std::vector<std::uint8_t>> assignment;
    // Otherwise why it cannot be checked, as a sentence: the stated status, or the variable
    // that is missing, given twice or outside the challenge.
    std::string refusal;
};

// Throws InputError "<kCompetitionFormExpectation>: <what was wrong>" for text of another form:
// a line of another kind, a word that is not a literal, no status line or two, a model with no
// end or something after its end.
CompetitionModel read_competition_model(std::string_view text, std::uint64_t num_variables);

} // namespace vek::host
