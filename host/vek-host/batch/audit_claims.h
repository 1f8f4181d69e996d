// What the lines of one input of audit claim of one another, checked before any record is
// replayed, as merge checks the output of a shard (summary_check.h): a replay tells whether each
// call line is true of its call, and these checks whether the lines are the calls the file says
// it holds. A batch's, a shard's or a merge's output: the call lines before each summary line are
// the calls it covers, each index of the summary (of its shard) once, each seed the seed rule's
// for its index, the summary's figures those of the lines. A sweep's file (a header first): each
// call line of a track of its grid and an index below its seeds, with the seed rule's seed, each
// call once; each track's summary the header's settings, after every call of the track, and its
// figures those of the lines.
//
// Where no summary covers some calls (lines filtered from a file, a sweep's tracks not finished),
// those lines are checked line by line, and the verdict says that the file's completeness was not
// checked; so does a summary of an interrupted batch, which lacks calls by its own account.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vek::host {

// One line of the input, as the claims' check takes it: its number, and what it is.
struct InputLine {
    enum class Kind {
        // A batch's, sweep's or merge's call line: a record with an index.
        call,
        // solve --json's record, which stands alone.
        solve,
        summary,
        sweep_header,
    };
    std::uint64_t number = 0;
    Kind kind = Kind::call;
};

struct InputClaims {
    // "line <n>: <what>" for each claim of a line that the lines around it contradict, in the
    // order of their lines.
    std::vector<std::string> differences;
    // What could not be checked, and why.
    std::vector<std::string> unchecked;
    std::uint64_t call_lines = 0;
    std::uint64_t summaries = 0;
};

// The claims of the input `name`, whose lines are `lines` in their order; `parse(i)` is line i
// read again. A summary or a sweep's header that is not one (a field missing, or of another
// type) is an InputError "<name> line <n>: <what>", as a bad record is.
InputClaims check_input_claims(const std::string& name, const std::vector<InputLine>& lines,
                               const std::function<nlohmann::ordered_json(std::size_t)>& parse);

} // namespace vek::host
