// The solution verify is given, read as it streams from its source, in either of its forms: the
// solution's text form, or a model in the SAT competition's output form or a result file
// (competition_model.h), told apart by the first word. The reading is bounded twice. Before the
// challenge is read: by a start of fixed length, which tells the form and shows a text that is
// plainly no solution. After: by what a solution of the challenge's variables can take
// (solution_text_bound, read_competition_model), so that an endless or oversized input is refused
// as soon as it outgrows that, within a few buffers.
#pragma once

#include "host/vek-host/io/text_source.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vek::host {

// The assignment a solution gives, or why it gives none.
struct GivenAssignment {
    std::vector<std::uint8_t> values;
    // Empty when `values` holds the assignment.
    std::string refusal;
};

class SolutionReader {
public:
    // The most bytes of white space around a solution's text form; the start the form is told
    // from is as long.
    static constexpr std::uint64_t kSpaceBytes = 4096;

    // Reads the start of the text, and for the text form checks it (check_solution_form).
    // `storage` names the text in a refusal by the memory limit ("--model: reading <path>").
    // Throws InputError.
    SolutionReader(TextSource& source, std::string storage);

    // Whether the text is a model: in the SAT competition's output form or a result file.
    bool competition() const noexcept { return competition_; }

    // Reads the rest, no further than a solution of `num_variables` variables takes, and gives
    // its assignment: the model's refusal (read_competition_model), or the text form decoded
    // (decode_solution). Throws InputError.
    GivenAssignment read(std::uint64_t num_variables);

private:
    std::string read_text_form(std::uint64_t num_variables);

    TextSource& source_;
    std::string storage_;
    std::string start_;
    bool ended_ = false;
    bool competition_ = false;
};

} // namespace vek::host
