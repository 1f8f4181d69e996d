// A model in the output form of the SAT competitions, as `solve --competition` and other solvers
// print it: comment lines "c ...", one status line "s SATISFIABLE" and the model as "v ..." lines
// of literals, ended by 0. Or a model in the result file that minisat writes: a first line "SAT"
// and the literals on the lines after it, ended by 0, with no line kinds and no comments. The
// model must give every variable of the challenge one value; a status other than SATISFIABLE (in
// a result file: other than SAT, such as UNSAT or INDET) states that there is no model to check.
#pragma once

#include "host/vek-host/io/text_source.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vek::host {

// The sentence every rejection of a malformed output starts with, and of a result file.
inline constexpr std::string_view kCompetitionFormExpectation =
    "expected SAT competition output ('s SATISFIABLE', then 'v' lines of literals ended by 0)";
inline constexpr std::string_view kResultFileExpectation =
    "expected a result file ('SAT' alone on the first line, then literals ended by 0)";

// Whether the text is in either form rather than a solution's text form: its first word is "c",
// "s" or "v", or a result file's SAT, UNSAT or INDET (a solution's text form is a single word
// that begins with the base64 of the zstd frame's magic number, "KLUv").
bool is_competition_output(std::string_view text) noexcept;

// The longest comment or status line the reader takes.
inline constexpr std::uint64_t kCompetitionLineBytes = std::uint64_t{1} << 16;
// What the reader takes of an output beside its model's literals (comments, the status line,
// spacing), and for each literal with its spacing: the output of a solver that prints its
// statistics as comments stays well within the sum.
inline constexpr std::uint64_t kCompetitionCommentBytes = std::uint64_t{1} << 26;
inline constexpr std::uint64_t kCompetitionBytesPerLiteral = 16;

struct CompetitionModel {
    // One value, 0 or 1, per variable, when the output holds a model that names every variable
    // of the challenge once.
    std::optional<std::vector<std::uint8_t>> assignment;
    // Otherwise why it cannot be checked, as a sentence: the stated status, or the variable
    // that is missing, given twice or outside the challenge.
    std::string refusal;
};

// Reads the output as it streams, and no further than a model of the challenge can go: n
// literals name n variables once each, so the (n+1)-th names one twice or one outside the
// challenge. At that literal the reading stops: after the status SATISFIABLE the first wrong
// literal is the refusal; before any status line the output is refused as an InputError.
//
// Throws InputError "<kCompetitionFormExpectation>: <what was wrong>" (for a result file
// "<kResultFileExpectation>: ...") for text of another form:
// a line of another kind, a word that is not a literal, no status line or two, a model with no
// end or something after its end, a comment or status line longer than kCompetitionLineBytes,
// and an output longer than kCompetitionCommentBytes and kCompetitionBytesPerLiteral for each
// of n + 1 literals.
CompetitionModel read_competition_model(TextSource& text, std::uint64_t num_variables);

} // namespace vek::host
