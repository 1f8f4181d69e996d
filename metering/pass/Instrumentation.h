// The edits that the metering makes to a function: charges, commits, and the attributes that they
// invalidate.
#pragma once

#include <cstdint>

namespace llvm {
class BasicBlock;
class Function;
class GlobalVariable;
class Instruction;
class ReturnInst;
} // namespace llvm

namespace vek::metering {

struct RuntimeSymbols;

// Inserts the block's charge at its first insertion point, that is after its PHIs and after the
// instruction that receives an exception in a landing pad: the fuel accumulator grows by Cost,
// then the signature accumulator is xor-ed with Constant. Both are plain thread-local loads and
// stores, which later passes may keep in registers. The block must have an insertion point.
void insertCharge(llvm::BasicBlock& BB, std::uint64_t Cost, std::uint64_t Constant,
                  const RuntimeSymbols& Symbols);

// Inserts a charge of Cost and Constant immediately before Point, in the same form: the fuel
// update first, then the signature update.
void insertChargeBefore(llvm::Instruction& Point, std::uint64_t Cost, std::uint64_t Constant,
                        llvm::GlobalVariable& FuelUsed, llvm::GlobalVariable& Signature);

// Inserts the commit immediately before Ret, after everything else the function does. The call
// that was in tail position before Ret no longer is, and loses its tail marker.
void insertCommit(llvm::ReturnInst& Ret, const RuntimeSymbols& Symbols);

// Removes the function attributes that an instrumented function no longer honours, from F and
// from the calls of F: it now writes memory (the accumulators and, through the commit, the shared
// globals), and a commit may end the process instead of returning. Left in place, such promises
// would let later passes merge, hoist or delete calls and with them their charges.
void dropInvalidatedPromises(llvm::Function& F);

} // namespace vek::metering
