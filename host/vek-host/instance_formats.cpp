#include "host/vek-host/instance_formats.h"

#include "host/vek-host/seed_hex.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace vek::host {

using challenges::satisfiability::Challenge;
using challenges::satisfiability::Clause;
using challenges::satisfiability::Literal;

void write_dimacs(const Challenge& challenge, BufferedOutput& output) {
    output.append("p cnf ");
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

void write_json(const Challenge& challenge, BufferedOutput& output) {
    nlohmann::ordered_json clauses = nlohmann::ordered_json::array();
    for (const Clause& clause : challenge.clauses) {
        clauses.push_back(std::vector<Literal>(clause.begin(), clause.end()));
    }
    nlohmann::ordered_json document;
    document["seed"] = seed_hex(challenge.seed);
    document["num_variables"] = challenge.num_variables;
    document["clauses"] = std::move(clauses);
    output.append(document.dump());
    output.append("\n");
}

} // namespace vek::host
