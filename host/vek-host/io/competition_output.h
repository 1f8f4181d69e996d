// The output form of the SAT competitions, which scripts written for other solvers read: comment
// lines "c ...", one status line "s SATISFIABLE" followed by the model as "v ..." lines (the
// true variables positive, the false ones negated, ended by 0), or "s UNKNOWN". A local search
// proves nothing unsatisfiable, so UNKNOWN is all it says when it finds no model.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string_view>

namespace vek::host {

// The exit statuses of the form: 10 satisfiable, 0 unknown.
inline constexpr int kExitSatisfiable = 10;
inline constexpr int kExitUnknown = 0;

// The longest "v" line, its line feed not counted.
inline constexpr std::size_t kModelLineWidth = 80;

// Each line of `text` as a comment line; an empty line becomes "c".
void write_comment_lines(std::ostream& out, std::string_view text);

// "s SATISFIABLE" and the model, one value (0 or 1) per variable, variable 1 first.
void write_satisfiable(std::ostream& out, std::span<const std::uint8_t> model);

void write_unknown(std::ostream& out);

} // namespace vek::host
