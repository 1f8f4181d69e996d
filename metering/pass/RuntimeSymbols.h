// The three symbols of the metering runtime that instrumented code uses.
#pragma once

#include "llvm/ADT/StringRef.h"

#include <optional>

namespace llvm {
class CallBase;
class Function;
class GlobalVariable;
class Module;
} // namespace llvm

namespace vek::metering {

// Thread-local accumulators, hidden i64 variables in the initial-exec TLS model, defined by the
// runtime.
inline constexpr llvm::StringLiteral FuelUsedName = "__thread_local_fuel_used";
inline constexpr llvm::StringLiteral SignatureName = "__thread_local_runtime_signature";
// void __commit_tls(void): flushes both accumulators into the shared globals.
inline constexpr llvm::StringLiteral CommitName = "__commit_tls";
// The runtime's debit routine. Instrumented code never calls it; it is named here only so that a
// translation unit that defines it is not instrumented.
inline constexpr llvm::StringLiteral CheckFuelName = "__check_fuel";

struct RuntimeSymbols {
    llvm::GlobalVariable* FuelUsed;
    llvm::GlobalVariable* Signature;
    llvm::Function* Commit;
};

// Returns the module's declarations (or definitions) of the runtime symbols, adding those that it
// lacks. A symbol of one of these names but of another kind or type is reported as an error, and
// the result is then empty.
std::optional<RuntimeSymbols> getOrDeclareRuntimeSymbols(llvm::Module& M);

// Whether Call may run module code or the metering runtime, and so read the accumulators. Only
// intrinsics (memory copies, markers, arithmetic) and inline assembly, which cannot name the
// hidden accumulators, cannot.
bool mayObserveAccumulators(const llvm::CallBase& Call);

} // namespace vek::metering
