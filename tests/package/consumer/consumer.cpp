// Solves one small challenge through the installed module, on the installed host heap, and
// checks the assignment it reports: the smallest host a package user would write.
#include <talvex/host_heap.h>
#include <talvex/module.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Four variables, five clauses, satisfiable.
const std::vector<std::vector<std::int32_t>> kFormula = {
    {3, -1, -4}, {2, -3}, {1, -4, 3}, {-1, 3, 4}, {2}};
constexpr std::uint64_t kVariables = 4;

std::vector<std::uint8_t> last_report;

TalvexResult save_solution(void*, const TalvexSolution* solution) {
    last_report.assign(solution->assignment, solution->assignment + solution->length);
    return TALVEX_SUCCESS;
}

bool satisfies(const std::vector<std::uint8_t>& assignment) {
    if (assignment.size() != kVariables) {
        return false;
    }
    for (const auto& clause : kFormula) {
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

int main() {
    std::vector<TalvexClause> clauses;
    for (const auto& clause : kFormula) {
        clauses.push_back({clause.size(), clause.data(), clause.size()});
    }
    TalvexChallenge challenge{clauses.size(), clauses.data(), clauses.size(), {}, kVariables};
    challenge.seed[0] = 2;
    TalvexCallbackOperations operations{{}, save_solution};
    TalvexHyperparameters no_text{TALVEX_NO_HYPERPARAMETERS, nullptr, 0};
    __fuel_remaining = INT64_C(1000000000);

    TalvexResult result = entry_point(&challenge, nullptr, &operations, &no_text);
    if (result != TALVEX_SUCCESS) {
        TalvexError* error = reinterpret_cast<TalvexError*>(result);
        std::fprintf(stderr, "consumer: the call returned an error\n");
        error->operations->release(error);
        return 1;
    }
    if (!satisfies(last_report)) {
        std::fprintf(stderr, "consumer: no satisfying assignment reported\n");
        return 1;
    }
    vek::host::HeapFigures heap = vek::host::heap_figures();
    std::printf("consumer: solved, %llu variables, %zu clauses, fuel left %lld, module heap "
                "%lld bytes at the end (peak %lld)\n",
                static_cast<unsigned long long>(kVariables), clauses.size(),
                static_cast<long long>(__fuel_remaining),
                static_cast<long long>(heap.current_bytes),
                static_cast<long long>(heap.peak_bytes));
    return heap.current_bytes == 0 ? 0 : 1;
}
