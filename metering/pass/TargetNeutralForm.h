// A module's program without what describes the target it is built for: the form whose digest is
// a unit's metering digest (MeteringDigest.h).
//
// What is taken out describes how a target builds and lays out the program, not what it computes,
// and follows each target's conventions even where the instructions are the same:
//
// - the triple and the data layout, the module's identifier and source file name, the debug
//   information;
// - the module flags: what the code generator and the linker are told (PIC level, frame pointer,
//   unwind tables, branch protection);
// - the functions' string attributes: the code generator's directions (processor, features,
//   frame pointer, vector width, stack protection);
// - alignments: of functions, global variables, stack slots and memory accesses, and the align
//   attributes of arguments and results (x86-64 aligns every array of 16 bytes or more to 16,
//   64-bit ARM to its elements, and C++ member functions to 2 bytes on one and not the other);
// - how an argument or a result is extended into its register (zeroext, signext, inreg), which
//   is the calling convention's.
#pragma once

namespace llvm {
class Module;
} // namespace llvm

namespace vek::metering {

void removeTargetDescription(llvm::Module& M);

} // namespace vek::metering
