#include "host/vek-host/instance_formats.h"

#include "host/vek-host/seed_hex.h"

#include <nlohmann/json.hpp>

#include <string>

namespace vek::host {

using challenges::satisfiability::Challenge;
using challenges::satisfiability::Clause;
using challenges::satisfiability::Literal;

void write_dimacs(const Challenge& challenge, const challenges::satisfiability::Track& track,
                  BufferedOutput& output) {
    output.append("c track num_variables=");
    output.append_integer(static_cast<std::int64_t>(track.num_variables));
    output.append(",clause_ratio=");
    output.append_integer(static_cast<std::int64_t>(track.clause_ratio));
    output.append("\nc seed ");
    output.append(seed_hex(challenge.seed));
    output.append("\np cnf ");
    output.append_integer(static_cast<std::int64_t>(challenge.num_variables));
    output.append(" ");
    output.append_integer(static_cast<std::int64_t>(challenge.clauses.size()));
    output.append("\n");
    for (const Clause& clause : challenge.clauses) {
        for (Literal literal : clause) {
            output.append_integer(literal);
            output.append(" ");
        }
        output.append("0\n");
    }
}

// The envelope goes through the JSON library; the clause array, which may hold millions of
// clauses, is streamed in the same compact form rather than built as a document first (that
// would take several times the memory of the challenge itself).
void write_json(const Challenge& challenge, BufferedOutput& output) {
    const nlohmann::ordered_json envelope = {{"seed", seed_hex(challenge.seed)},
                                             {"num_variables", challenge.num_variables}};
    std::string text = envelope.dump();
    text.pop_back(); // the closing brace: the clauses come before it
    output.append(text);
    output.append(",\"clauses\":[");
    const char* clause_separator = "";
    for (const Clause& clause : challenge.clauses) {
        output.append(clause_separator);
        clause_separator = ",";
        output.append("[");
        const char* literal_separator = "";
        for (Literal literal : clause) {
            output.append(literal_separator);
            literal_separator = ",";
            output.append_integer(literal);
        }
        output.append("]");
    }
    output.append("]}\n");
}

} // namespace vek::host
