/*
 * talvex host contract.
 *
 * Everything a host needs to load libtalvex.so, hand it a satisfiability challenge, receive
 * the assignments it reports and read its metering counters. Plain C; every record has the
 * binary layout the module reads and writes (little-endian, 64-bit addresses, 8-byte aligned),
 * checked below at compile time.
 *
 * Loading. The module imports the five allocation entry points declared at the end of this
 * header (host_alloc ... host_alloc_error) by name, from the process that loads it: export them
 * from the executable's dynamic symbol table (link with -rdynamic, or with a dynamic list that
 * names them, -Wl,--dynamic-list=FILE; in CMake, the ENABLE_EXPORTS target property), or from a
 * shared library loaded before the module with RTLD_GLOBAL. A host either loads the module at
 * run time or links it when it is built:
 *   - loaded: dlopen(path, RTLD_NOW), so that a missing entry point fails the load rather than a
 *     later call; then dlsym the two entry points and the five counters, and read and write the
 *     counters through the addresses dlsym returns;
 *   - linked: include this header, link -ltalvex (in CMake, talvex::module), and call
 *     entry_point and use the five counters by the names declared below, as plain variables,
 *     with any usual compiler and flags (C or C++, PIE or -no-pie). The linker may give the
 *     executable its own copy of each counter (a copy relocation); the module then reads and
 *     writes that copy, so the host's stores and reads reach the counters the module debits.
 * Either way there is one object of each counter in the process, the one the module uses: both
 * ways of loading see the same counters. A host must not define any of the five names itself.
 *
 * One call, as a host drives it:
 *   1. optionally store a fuel budget in __fuel_remaining (10000 at load);
 *   2. build a TalvexChallenge;
 *   3. optionally put a JSON hyperparameter text into a buffer from host_alloc(capacity, 1):
 *      the module owns and releases that buffer from the call on (never when capacity is 0);
 *      otherwise set the record's capacity to TALVEX_NO_HYPERPARAMETERS (see
 *      TalvexHyperparameters for every form of the record);
 *   4. lend a save-solution callback (data address + operations table);
 *   5. call entry_point; on return own the result word: 0, or an error object to release
 *      through entry 0 of its operations table; read the counters.
 *
 * Metering counters. The five exported globals are process-wide: one set for the whole process,
 * cumulative since the module was loaded, shared by every call on every thread; the module never
 * resets them. At load __fuel_remaining holds 10000, __runtime_signature a fixed nonzero value of
 * the build, the memory counters 0. The host may store a budget into __fuel_remaining (before a
 * call; a store while a call runs on another thread races with its debits), and a value of its
 * choice into __runtime_signature before a call, to read the fingerprint of that call alone; the
 * memory counters are the module's to write. The signature folds each executed block's constant
 * in by exclusive or, so the same call made twice brings it back to where it was. The same build,
 * challenge, text and budget give the same fuel and signature in every host, on every thread:
 * they do not depend on the thread's name, on the state of standard error or on the addresses
 * the host's heap hands out.
 *
 * Fuel exhaustion. Fuel is debited as module functions return. The first debit that the budget
 * does not cover (one that takes it below zero; also one from a budget that is already negative,
 * and one that would wrap past the smallest value) ends the whole process from inside the call:
 * the module prints "\nRuntime signature: N\n" on standard output (printf) and calls exit(87).
 * A host that stores a negative budget sees the process end at the module's first debit. When
 * several threads exhaust the budget at once, exactly one prints the line and calls exit; the
 * others wait for the process to end and never print. Exit handlers and destructors of static
 * objects run while other threads may still be inside the module or the host's callback and
 * allocation entry points: a host must not unload the module, or tear down what those entry
 * points use, from an exit handler.
 *
 * Threads. entry_point may be called on several threads at once; each call runs on its caller's
 * thread, and so does its callback. The calls share one fuel budget, and their fuel, signature
 * and memory counts merge into the one set of counters: the fuel debited is the sum of the
 * calls' fuel, the signature change the exclusive or of theirs.
 */
#ifndef TALVEX_MODULE_H
#define TALVEX_MODULE_H

#include <stdint.h>

#ifdef __cplusplus
/* Nothing unwinds out of the module: its exports never throw. */
#define TALVEX_NOEXCEPT noexcept
extern "C" {
#else
#define TALVEX_NOEXCEPT
#endif

/* One clause: a growable list of signed 32-bit literals (capacity, address, length). A literal
 * l names variable |l|; it is satisfied when that variable is true (l > 0) or false (l < 0). */
typedef struct TalvexClause {
    uint64_t capacity;
    const int32_t* literals;
    uint64_t length;
} TalvexClause;

/* The challenge: a formula in conjunctive normal form over variables 1..num_variables, and the
 * 32-byte seed it was drawn from. The module only reads it and never reads a capacity word. */
typedef struct TalvexChallenge {
    uint64_t clauses_capacity;
    const TalvexClause* clauses;
    uint64_t num_clauses;
    uint8_t seed[32];
    uint64_t num_variables;
} TalvexChallenge;

/* A reported assignment: byte v - 1 holds the value (0 or 1) of variable v. It is owned by the
 * module and valid only during the callback invocation that receives it. */
typedef struct TalvexSolution {
    uint64_t capacity;
    const uint8_t* assignment;
    uint64_t length;
} TalvexSolution;

/* The value of the capacity word that says "no hyperparameter text". */
#define TALVEX_NO_HYPERPARAMETERS (UINT64_C(1) << 63)

/* The optional hyperparameter text (UTF-8 JSON holding one object), passed by address. Its forms:
 *   - a null record address: no text;
 *   - capacity TALVEX_NO_HYPERPARAMETERS: no text; bytes and length are not read;
 *   - capacity 0: an empty text without a buffer (length must be 0); nothing is released;
 *   - otherwise: `length` bytes of text at `bytes`, a buffer from host_alloc(capacity, 1) that the
 *     module releases exactly once with host_dealloc(bytes, capacity, 1), on success and on
 *     failure, so that __curr_memory_usage ends the call lower by `capacity`: the module counts
 *     the release of a buffer it did not allocate. The host must not touch the buffer after the
 *     call. The record itself stays the host's; the module only reads it.
 * An empty text, or one that holds no JSON object, is rejected: the call returns an error. */
typedef struct TalvexHyperparameters {
    uint64_t capacity;
    uint8_t* bytes;
    uint64_t length;
} TalvexHyperparameters;

/* A result word: 0 for success, otherwise the address of a TalvexError owned by the receiver. */
typedef uintptr_t TalvexResult;
#define TALVEX_SUCCESS ((TalvexResult)0)

typedef struct TalvexError TalvexError;

/* Operations table of an error object. The module relies only on entry 0 of a table it
 * receives from a callback; the tables of errors the module creates fill all three. */
typedef struct TalvexErrorOperations {
    /* 0: releases the error object and everything it owns. */
    void (*release)(TalvexError* error);
    /* 1: address of the message text (UTF-8, not NUL-terminated). */
    const uint8_t* (*message_data)(const TalvexError* error);
    /* 2: length of the message text in bytes. */
    uint64_t (*message_length)(const TalvexError* error);
} TalvexErrorOperations;

/* An error object: its first word addresses its operations table. */
struct TalvexError {
    const TalvexErrorOperations* operations;
};

/* Operations table of a save-solution callback. The module reads only `call` (byte offset 40)
 * and invokes it with the callable's data address and a lent solution; the five entries before
 * it are the host's own and are never read. The module reports an all-false assignment first,
 * then a satisfying one if its search finds it: the last report of a call is its answer. When
 * `call` returns an error object, the module releases it at once (entry 0 of its table) and
 * carries on as if the invocation had succeeded. */
typedef struct TalvexCallbackOperations {
    void* host_entries[5];
    TalvexResult (*call)(void* data, const TalvexSolution* solution);
} TalvexCallbackOperations;

/* ---- Exported by the module ---------------------------------------------------------------- */

/* Solve one challenge. Never unwinds into the host: failures come back as an error object whose
 * message is "Panic occurred calling solve_challenge", with a report on standard error
 * ("thread 'NAME' failed at FILE:LINE:COLUMN:" and the message). `hyperparameters` may be null
 * (no text). May be called on several threads at once (see Threads above). */
TalvexResult entry_point(const TalvexChallenge* challenge, void* callback_data,
                         const TalvexCallbackOperations* callback_operations,
                         const TalvexHyperparameters* hyperparameters) TALVEX_NOEXCEPT;

/* Writes "No help information available.\n" (31 bytes) to standard output. */
void help(void) TALVEX_NOEXCEPT;

/* The metering counters: process-wide and cumulative since load (see Metering counters above). */
/* Fuel budget, debited as the module runs; 10000 at load; the host may store a budget. */
extern int64_t __fuel_remaining;
/* Fingerprint of the blocks executed so far; a fixed nonzero value at load. */
extern uint64_t __runtime_signature;
/* Heap bytes counted as in use, the peak before each allocation, and allocated in all. A call
 * given a hyperparameter buffer lowers __curr_memory_usage by its capacity. */
extern int64_t __curr_memory_usage;
extern int64_t __max_memory_usage;
extern int64_t __total_memory_usage;

/* ---- Supplied by the host (resolved when the module is loaded; see Loading above) ---------- */

/* A fresh block of `size` (never 0) bytes aligned to `alignment` (a power of two), or 0. */
void* host_alloc(uint64_t size, uint64_t alignment);
/* As host_alloc, filled with zero bytes. */
void* host_alloc_zeroed(uint64_t size, uint64_t alignment);
/* Resizes a block, keeping its first min(old_size, new_size) bytes; 0 leaves it untouched. */
void* host_realloc(void* block, uint64_t old_size, uint64_t alignment, uint64_t new_size);
/* Releases a block with the size and alignment it was last allocated or resized with. */
void host_dealloc(void* block, uint64_t size, uint64_t alignment);
/* Called when a request could not be met; must not return. */
#ifdef __cplusplus
[[noreturn]]
#else
_Noreturn
#endif
void host_alloc_error(uint64_t size, uint64_t alignment);

#ifdef __cplusplus
} /* extern "C" */
#define TALVEX_STATIC_ASSERT(condition, message) static_assert(condition, message)
#else
#define TALVEX_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif

#include <stddef.h>

TALVEX_STATIC_ASSERT(sizeof(TalvexClause) == 24, "a clause entry is three words");
TALVEX_STATIC_ASSERT(offsetof(TalvexClause, literals) == 8, "clause address word");
TALVEX_STATIC_ASSERT(offsetof(TalvexClause, length) == 16, "clause length word");
TALVEX_STATIC_ASSERT(sizeof(TalvexChallenge) == 64, "a challenge is 64 bytes");
TALVEX_STATIC_ASSERT(offsetof(TalvexChallenge, clauses) == 8, "clause list address");
TALVEX_STATIC_ASSERT(offsetof(TalvexChallenge, num_clauses) == 16, "clause list length");
TALVEX_STATIC_ASSERT(offsetof(TalvexChallenge, seed) == 24, "seed bytes");
TALVEX_STATIC_ASSERT(offsetof(TalvexChallenge, num_variables) == 56, "variable count");
TALVEX_STATIC_ASSERT(sizeof(TalvexSolution) == 24, "a solution is three words");
TALVEX_STATIC_ASSERT(offsetof(TalvexSolution, assignment) == 8, "assignment address");
TALVEX_STATIC_ASSERT(offsetof(TalvexSolution, length) == 16, "assignment length");
TALVEX_STATIC_ASSERT(sizeof(TalvexHyperparameters) == 24, "the text record is three words");
TALVEX_STATIC_ASSERT(offsetof(TalvexHyperparameters, bytes) == 8, "text address");
TALVEX_STATIC_ASSERT(offsetof(TalvexHyperparameters, length) == 16, "text length");
TALVEX_STATIC_ASSERT(offsetof(TalvexCallbackOperations, call) == 40, "call operation offset");
TALVEX_STATIC_ASSERT(offsetof(TalvexError, operations) == 0, "first word of an error");

#endif /* TALVEX_MODULE_H */
