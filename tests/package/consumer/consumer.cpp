// The smallest host a package user would write in C++: links the installed module, serves it
// from the installed host heap, stores a budget in __fuel_remaining and solves the DIMACS formula
// of one file. It prints the verdict on the assignment reported last and what the module's
// counters say about the call.
//
//     talvex_consumer FORMULA.cnf BUDGET
//
// The challenge's seed is byte 0 = 2, the rest zero. The process ends with status 87 when the
// budget runs out; it returns 0 when the call returned and every figure it prints is read.
#include <talvex/host_heap.h>
#include <talvex/module.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Formula {
    std::uint64_t num_variables = 0;
    std::vector<std::vector<std::int32_t>> clauses;
};

// Comment lines, one "p cnf N M" header, then clauses ended by 0: what vek-host generate writes.
bool read_formula(const char* path, Formula& formula) {
    std::ifstream file(path);
    std::string line;
    std::vector<std::int32_t> clause;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        if (line.starts_with('c')) {
            continue;
        }
        if (line.starts_with('p')) {
            std::string p;
            std::string cnf;
            std::uint64_t num_clauses = 0;
            words >> p >> cnf >> formula.num_variables >> num_clauses;
            continue;
        }
        for (std::int32_t literal = 0; words >> literal;) {
            if (literal == 0) {
                formula.clauses.push_back(clause);
                clause.clear();
            } else {
                clause.push_back(literal);
            }
        }
    }
    return file.eof() && clause.empty() && formula.num_variables > 0;
}

// The callback's data is the host's copy of the assignment reported last.
TalvexResult save_solution(void* data, const TalvexSolution* solution) {
    static_cast<std::vector<std::uint8_t>*>(data)->assign(solution->assignment,
                                                          solution->assignment + solution->length);
    return TALVEX_SUCCESS;
}

bool satisfies(const Formula& formula, const std::vector<std::uint8_t>& assignment) {
    if (assignment.size() != formula.num_variables) {
        return false;
    }
    for (const auto& clause : formula.clauses) {
        bool satisfied = false;
        for (std::int32_t literal : clause) {
            std::uint8_t value =
                assignment[static_cast<std::size_t>(literal < 0 ? -literal : literal) - 1];
            satisfied = satisfied || (literal > 0) == (value == 1);
        }
        if (!satisfied) {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Formula formula;
    if (argc != 3 || !read_formula(argv[1], formula)) {
        std::fprintf(stderr, "usage: talvex_consumer FORMULA.cnf BUDGET\n");
        return 2;
    }
    std::int64_t budget = std::strtoll(argv[2], nullptr, 10);
    std::vector<TalvexClause> clauses;
    for (const auto& clause : formula.clauses) {
        clauses.push_back({clause.size(), clause.data(), clause.size()});
    }
    TalvexChallenge challenge{
        clauses.size(), clauses.data(), clauses.size(), {}, formula.num_variables};
    challenge.seed[0] = 2;
    std::vector<std::uint8_t> last_report;
    TalvexCallbackOperations operations{{}, save_solution};
    TalvexHyperparameters no_text{TALVEX_NO_HYPERPARAMETERS, nullptr, 0};

    __fuel_remaining = budget;
    TalvexResult result = entry_point(&challenge, &last_report, &operations, &no_text);
    if (result != TALVEX_SUCCESS) {
        TalvexError* error = reinterpret_cast<TalvexError*>(result);
        std::fprintf(stderr, "consumer: the call returned an error\n");
        error->operations->release(error);
        return 1;
    }
    std::printf("consumer: %s, %" PRIu64 " variables, %zu clauses, fuel used %" PRId64
                ", module memory peak %" PRId64 " current %" PRId64 " total %" PRId64
                ", host heap current %" PRId64 "\n",
                satisfies(formula, last_report) ? "solved" : "not solved", formula.num_variables,
                clauses.size(), budget - __fuel_remaining, __max_memory_usage, __curr_memory_usage,
                __total_memory_usage, vek::host::heap_figures().current_bytes);
    return 0;
}
