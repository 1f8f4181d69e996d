/*
 * Renders a solver's result on a stream the caller passes, as comment lines or as a status with
 * its model. Nothing is kept between calls, so the caller sets the order of the parts.
 */
#include "host/vek-host/io/competition_output.h"

#include <string>

namespace vek::host {

void write_comment_lines(std::ostream& out, std::string_view text) {
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        out << (line.empty() ? "c" : "c ") << line << '\n';
        // Text ending in a line feed gives no extra "c" line.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
}

void write_satisfiable(std::ostream& out, std::span<const std::uint8_t> model) {
    out << "s SATISFIABLE\n";
    std::string line = "v";
    auto add = [&](const std::string& literal) {
        // The 1 is the separating space: 77 characters and "-12" would make 81, so the line is
        // written first.
        if (line.size() + 1 + literal.size() > kModelLineWidth) {
            out << line << '\n';
            line = "v";
        }
        line += ' ';
        line += literal;
    };
    for (std::size_t i = 0; i < model.size(); ++i) {
        std::string variable = std::to_string(i + 1);
        add(model[i] != 0 ? variable : "-" + variable);
    }
    add("0");
    out << line << '\n';
}

void write_unknown(std::ostream& out) {
    out << "s UNKNOWN\n";
}

} // namespace vek::host
