// What the instrumentation cannot meter correctly, and therefore refuses. Each check reports an
// error (see Diagnostics.h) and returns false when its condition does not hold.
#pragma once

namespace llvm {
class Function;
class Module;
} // namespace llvm

namespace vek::metering {

// Static initialisers (any entry in llvm.global_ctors) would run metered code when the library is
// loaded, before the host has set a budget, and move the metering globals away from their
// load-time values.
bool checkNoStaticInitialisers(const llvm::Module& M);

// A musttail call must stay the function's last action, so no commit could follow it.
bool checkNoMustTailCalls(const llvm::Function& F);

// Every block needs an insertion point for its charge; only a catchswitch block of funclet-based
// exception handling, which Linux targets do not use, has none.
bool checkEveryBlockChargeable(const llvm::Function& F);

} // namespace vek::metering
