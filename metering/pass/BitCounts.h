// The front end's forms of the bit-count intrinsics, made the same for every target.
//
// Clang lowers __builtin_clz and __builtin_ctz (and the library functions built on them) to
// llvm.ctlz and llvm.cttz, whose second operand says whether a zero input gives poison. It sets
// the operand as the target's instruction behaves at zero: poison on x86-64, whose BSR/BSF leave
// the result undefined, and defined on 64-bit ARM, whose CLZ gives the bit width. What the
// optimiser later derives from it differs with it. The defined form is the one every target can
// compute, and a valid refinement of the other: every call is given it, and the optimiser marks
// a call poison at zero again wherever it proves the input not zero, on every target alike.
#pragma once

namespace llvm {
class Module;
} // namespace llvm

namespace vek::metering {

// Gives every call of llvm.ctlz and llvm.cttz in M the form defined at zero. Returns whether it
// changed a call.
bool defineBitCountsAtZero(llvm::Module& M);

} // namespace vek::metering
