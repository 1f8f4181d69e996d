// The signature constants of the metering: the nonzero 64-bit value that a basic block folds into
// the signature accumulator each time it runs.
#pragma once

#include "llvm/ADT/StringRef.h"

#include <cstdint>

namespace vek::metering {

// The constant of the block at position BlockIndex (0 for the entry block, in layout order) of the
// function named FunctionName (its symbol name, mangled).
//
// It depends on nothing else: not on addresses, time, paths or the build directory, so the same
// source gives the same constants in every build. It is never 0. Different blocks may share a
// constant (functions of the same name in different translation units do), which the signature
// tolerates.
std::uint64_t blockConstant(llvm::StringRef FunctionName, std::uint64_t BlockIndex);

// The 64-bit FNV-1a hash of a name: the seed of a function's constants, and a stable short tag for
// other names.
std::uint64_t hashName(llvm::StringRef Name);

} // namespace vek::metering
