/* The smallest host a package user would write in C: links the installed module, supplies the
 * five allocation entry points itself on the C library's heap, stores a budget in
 * __fuel_remaining and solves the DIMACS formula of one file. Its arguments and its output are
 * those of the C++ consumer beside it.
 *
 *     talvex_c_consumer FORMULA.cnf BUDGET
 */
#include <talvex/module.h>

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* ---- The allocation entry points, exported to the module (see the dynamic list it links) ---- */

void* host_alloc(uint64_t size, uint64_t alignment) {
    return aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void* host_alloc_zeroed(uint64_t size, uint64_t alignment) {
    void* block = host_alloc(size, alignment);
    if (block != NULL) {
        memset(block, 0, size);
    }
    return block;
}

void* host_realloc(void* block, uint64_t old_size, uint64_t alignment, uint64_t new_size) {
    void* moved = host_alloc(new_size, alignment);
    if (moved != NULL) {
        memcpy(moved, block, old_size < new_size ? old_size : new_size);
        free(block);
    }
    return moved;
}

void host_dealloc(void* block, uint64_t size, uint64_t alignment) {
    (void)size;
    (void)alignment;
    free(block);
}

void host_alloc_error(uint64_t size, uint64_t alignment) {
    fprintf(stderr, "consumer: no block of %" PRIu64 " bytes aligned to %" PRIu64 "\n", size,
            alignment);
    abort();
}

/* ---- The formula ----------------------------------------------------------------------------- */

typedef struct Formula {
    uint64_t num_variables;
    uint64_t num_clauses;
    TalvexClause* clauses;
    int32_t* literals;
} Formula;

/* Comment lines, one "p cnf N M" header, then M clauses ended by 0: what vek-host generate
 * writes. Reads the file twice: first to count the literals, then to store them. */
static int read_formula(const char* path, Formula* formula) {
    FILE* file = fopen(path, "r");
    if (file == NULL) {
        return 0;
    }
    char line[256];
    long body = -1;
    while (body < 0 && fgets(line, sizeof line, file) != NULL) {
        if (sscanf(line, "p cnf %" SCNu64 " %" SCNu64, &formula->num_variables,
                   &formula->num_clauses) == 2) {
            body = ftell(file);
        }
    }
    uint64_t num_literals = 0;
    for (int32_t literal; fscanf(file, "%" SCNd32, &literal) == 1;) {
        num_literals += literal != 0;
    }
    formula->clauses = calloc(formula->num_clauses + 1, sizeof(TalvexClause));
    formula->literals = calloc(num_literals + 1, sizeof(int32_t));
    fseek(file, body, SEEK_SET);
    uint64_t clause = 0;
    uint64_t stored = 0;
    for (int32_t literal;
         clause < formula->num_clauses && fscanf(file, "%" SCNd32, &literal) == 1;) {
        TalvexClause* current = &formula->clauses[clause];
        if (literal == 0) {
            current->literals = formula->literals + stored - current->length;
            current->capacity = current->length;
            clause += 1;
        } else {
            formula->literals[stored++] = literal;
            current->length += 1;
        }
    }
    fclose(file);
    return body >= 0 && clause == formula->num_clauses && formula->num_variables > 0;
}

/* ---- The call -------------------------------------------------------------------------------- */

typedef struct Report {
    uint8_t* assignment;
    uint64_t length;
} Report;

/* The callback's data is the host's copy of the assignment reported last. */
static TalvexResult save_solution(void* data, const TalvexSolution* solution) {
    Report* report = data;
    free(report->assignment);
    report->assignment = malloc(solution->length + 1);
    memcpy(report->assignment, solution->assignment, solution->length);
    report->length = solution->length;
    return TALVEX_SUCCESS;
}

static int satisfies(const Formula* formula, const Report* report) {
    if (report->length != formula->num_variables) {
        return 0;
    }
    for (uint64_t c = 0; c < formula->num_clauses; ++c) {
        const TalvexClause* clause = &formula->clauses[c];
        int satisfied = 0;
        for (uint64_t i = 0; i < clause->length; ++i) {
            int32_t literal = clause->literals[i];
            uint8_t value = report->assignment[(literal < 0 ? -literal : literal) - 1];
            satisfied = satisfied || (literal > 0) == (value == 1);
        }
        if (!satisfied) {
            return 0;
        }
    }
    return 1;
}

int main(int argc, char** argv) {
    Formula formula = {0, 0, NULL, NULL};
    if (argc != 3 || !read_formula(argv[1], &formula)) {
        fprintf(stderr, "usage: talvex_c_consumer FORMULA.cnf BUDGET\n");
        return 2;
    }
    int64_t budget = strtoll(argv[2], NULL, 10);
    TalvexChallenge challenge = {
        formula.num_clauses, formula.clauses, formula.num_clauses, {2}, formula.num_variables};
    Report report = {NULL, 0};
    TalvexCallbackOperations operations = {{NULL}, save_solution};
    TalvexHyperparameters no_text = {TALVEX_NO_HYPERPARAMETERS, NULL, 0};

    __fuel_remaining = budget;
    TalvexResult result = entry_point(&challenge, &report, &operations, &no_text);
    if (result != TALVEX_SUCCESS) {
        TalvexError* error = (TalvexError*)result;
        fprintf(stderr, "consumer: the call returned an error\n");
        error->operations->release(error);
        return 1;
    }
    printf("consumer: %s, %" PRIu64 " variables, %" PRIu64 " clauses, fuel used %" PRId64
           ", module memory peak %" PRId64 " current %" PRId64 " total %" PRId64 "\n",
           satisfies(&formula, &report) ? "solved" : "not solved", formula.num_variables,
           formula.num_clauses, budget - __fuel_remaining, __max_memory_usage, __curr_memory_usage,
           __total_memory_usage);
    free(report.assignment);
    free(formula.literals);
    free(formula.clauses);
    return 0;
}
