// The target platform whose compiler decides, for every build, what reaches the metering.
//
// The module's target platform is 64-bit ARM Linux. A build for any machine runs the optimisation
// pipeline up to the metering with this platform's cost model, data layout and library
// description, so that the code it leaves, and with it every block cost and constant, is the one
// the platform's own build gets.
#pragma once

#include "llvm/ADT/StringRef.h"

#include <memory>

namespace llvm {
class LLVMContext;
class TargetMachine;
} // namespace llvm

namespace vek::metering {

inline constexpr llvm::StringLiteral PlatformTriple = "aarch64-unknown-linux-gnu";
// What clang gives a function for the platform: its generic processor with the FP and SIMD units
// that every 64-bit ARM Linux machine has.
inline constexpr llvm::StringLiteral PlatformCPU = "generic";
inline constexpr llvm::StringLiteral PlatformFeatures = "+fp-armv8,+neon,+v8a";

// The platform's target machine, or nothing (after an error reported through Context) when the
// compiler has no backend for it.
std::unique_ptr<llvm::TargetMachine> createPlatformMachine(llvm::LLVMContext& Context);

} // namespace vek::metering
