// Moves the charges of an instrumented function to fewer places without changing what any call
// or commit sees.
//
// The accumulators count only where they are read: at calls and at commits. Two rules move a
// charge so that the same blocks' charges are still added up at every such point:
//
//   - Down: a block that makes no call and ends in a branch or a multi-way branch whose targets
//     each have it as their only predecessor hands its charge to each target. Exactly one of them
//     runs next, and only after it.
//   - Up: a block whose predecessors all end in an unconditional branch to it hands its charge to
//     each of them, just before that branch. An edge from a branch or a multi-way branch of a
//     block that makes no call is first split by a block of its own, which then takes the charge:
//     it runs exactly when that edge is taken.
//
// A charge that arrives in a block that makes no call joins the block's own charge, and may move
// on with it: down in reverse post-order, up in post-order. In a loop whose body branches into
// arms that meet again, the head's and the meeting blocks' charges thus move into the arms, and
// each path through the loop makes one update of each accumulator per pass instead of three or
// more, with no values to merge where the arms meet. The blocks' costs and constants, and with
// them the fuel and signature that a run adds up, stay what the instrumentation gave them.
#pragma once

#include "llvm/IR/Analysis.h"
#include "llvm/IR/PassManager.h"

namespace vek::metering {

class ChargeMotionPass : public llvm::PassInfoMixin<ChargeMotionPass> {
public:
    llvm::PreservedAnalyses run(llvm::Function& F, llvm::FunctionAnalysisManager& FAM);
};

} // namespace vek::metering
