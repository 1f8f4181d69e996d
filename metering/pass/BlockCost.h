// The weight table of the metering: the static cost that a basic block charges to the fuel
// accumulator each time it runs.
#pragma once

#include <cstdint>

namespace llvm {
class BasicBlock;
class Instruction;
} // namespace llvm

namespace vek::metering {

// The weight of one instruction. Every kind of instruction has a fixed weight; see BlockCost.cpp
// for the table and the reason behind each entry.
std::uint64_t instructionWeight(const llvm::Instruction& I);

// The sum of the weights of the block's instructions. It is at least 1, because every block ends
// in a terminator of weight 1. Call it before the block is instrumented: the charge's own
// instructions and the commit are not part of the cost.
std::uint64_t blockCost(const llvm::BasicBlock& BB);

} // namespace vek::metering
