#include "BlockCost.h"

#include "llvm/IR/BasicBlock.h"
#include "llvm/IR/GlobalValue.h"
#include "llvm/IR/Instruction.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/IntrinsicInst.h"
#include "llvm/IR/Intrinsics.h"

namespace vek::metering {

using namespace llvm;

namespace {

// The weight classes. Costs are roughly one unit per executed IR instruction, with memory traffic
// free and calls weighted by the number of arguments that they pass.
constexpr std::uint64_t Free = 0;
constexpr std::uint64_t Operation = 1;
constexpr std::uint64_t Terminator = 1;
constexpr std::uint64_t NamedCallBase = 3;
constexpr std::uint64_t IndirectCallBase = 5;

// Intrinsics are not calls of functions: each one is a marker, a memory operation or a computing
// operation, and is weighted as such.
std::uint64_t intrinsicWeight(const IntrinsicInst& II) {
    // Debug-info intrinsics, pseudo probes, assumptions, lifetime and invariant markers, scope
    // declarations, annotations and object-size queries produce no machine code. Debug info and
    // probes in particular must add nothing, so that -g and sample profiling never change a cost.
    if (II.isAssumeLikeIntrinsic()) {
        return Free;
    }
    // Block copy, block move and block fill of memory, whatever their size.
    if (isa<AnyMemIntrinsic>(II)) {
        return Free;
    }
    switch (II.getIntrinsicID()) {
    // The address of a thread-local variable: a marker that produces no code of its own.
    case Intrinsic::threadlocal_address:
    // Hints and identities for the optimiser that produce no code.
    case Intrinsic::donothing:
    case Intrinsic::expect:
    case Intrinsic::expect_with_probability:
    case Intrinsic::launder_invariant_group:
    case Intrinsic::strip_invariant_group:
    // Folded to a constant before code generation.
    case Intrinsic::is_constant:
    // Folded to a constant by code generation: the type's index in the exception table.
    case Intrinsic::eh_typeid_for:
        return Free;
    // Setting up, copying and ending a variable argument list are plain memory writes (a copy,
    // for va_copy) of the list's cursor, weighted like stores and block copies.
    case Intrinsic::vastart:
    case Intrinsic::vacopy:
    case Intrinsic::vaend:
        return Free;
    // Everything else computes: byte swap, bit counts, rotations (funnel shifts), minimum,
    // maximum, absolute value, saturating and overflow-checking arithmetic, rounding, traps, ...
    default:
        return Operation;
    }
}

std::uint64_t callWeight(const CallInst& Call) {
    // Inline assembly is not a call of a function (no symbol, no calling convention): it is
    // weighted like one operation, whatever it expands to.
    if (Call.isInlineAsm()) {
        return Operation;
    }
    if (const auto* II = dyn_cast<IntrinsicInst>(&Call)) {
        return intrinsicWeight(*II);
    }
    // A callee that is a symbol once casts are looked through is a named function (a function,
    // an alias of one, an ifunc); anything else is an address computed or loaded at run time
    // (operations tables, callbacks).
    const Value* Callee = Call.getCalledOperand()->stripPointerCasts();
    const std::uint64_t Base = isa<GlobalValue>(Callee) ? NamedCallBase : IndirectCallBase;
    // Arguments as the call passes them in the IR: a variadic call counts what it actually
    // passes, an aggregate split into address and length counts two.
    return Base + Call.arg_size();
}

} // namespace

std::uint64_t instructionWeight(const Instruction& I) {
    // Every terminator, a call with an exception edge (invoke, callbr) included: such a call
    // counts only as the block's terminator, whatever it calls and passes.
    if (I.isTerminator()) {
        return Terminator;
    }
    switch (I.getOpcode()) {
    // Value merges and the instruction that receives an exception in a landing pad (or a funclet
    // pad): they name values that arrive in registers and produce no code of their own.
    case Instruction::PHI:
    case Instruction::LandingPad:
    case Instruction::CleanupPad:
    case Instruction::CatchPad:
        return Free;

    // Memory reads and writes, atomic ones and fences included.
    case Instruction::Load:
    case Instruction::Store:
    case Instruction::AtomicRMW:
    case Instruction::AtomicCmpXchg:
    case Instruction::Fence:
        return Free;

    // Address computations. A stack slot is part of the frame, reserved by the prologue; a
    // dynamic one is an address computation like an element address.
    case Instruction::GetElementPtr:
    case Instruction::Alloca:
        return Free;

    // Conversions between widths or representations of the same value: widening, narrowing,
    // reinterpretation, between integers, between floating-point widths and between pointers
    // and integers.
    case Instruction::Trunc:
    case Instruction::ZExt:
    case Instruction::SExt:
    case Instruction::FPTrunc:
    case Instruction::FPExt:
    case Instruction::BitCast:
    case Instruction::PtrToInt:
    case Instruction::IntToPtr:
    case Instruction::AddrSpaceCast:
        return Free;

    // Conversions between integers and floating point compute a new encoding (with rounding).
    case Instruction::FPToUI:
    case Instruction::FPToSI:
    case Instruction::UIToFP:
    case Instruction::SIToFP:
        return Operation;

    // Placing a value into or taking it out of an aggregate, be it a structure, an array or a
    // vector.
    case Instruction::ExtractValue:
    case Instruction::InsertValue:
    case Instruction::ExtractElement:
    case Instruction::InsertElement:
        return Free;

    // A shuffle builds a new vector from lanes of two others: a permutation that computes.
    case Instruction::ShuffleVector:
        return Operation;

    // Freezing pins an undefined value to an arbitrary one; it produces no code.
    case Instruction::Freeze:
        return Free;

    // Comparisons and selections are ordinary operations.
    case Instruction::ICmp:
    case Instruction::FCmp:
    case Instruction::Select:
        return Operation;

    // Reading the next variadic argument moves the list's cursor: one operation.
    case Instruction::VAArg:
        return Operation;

    case Instruction::Call:
        return callWeight(cast<CallInst>(I));

    // Unary and binary arithmetic, bit operations and shifts.
    default:
        return Operation;
    }
}

std::uint64_t blockCost(const BasicBlock& BB) {
    std::uint64_t Cost = 0;
    for (const Instruction& I : BB) {
        Cost += instructionWeight(I);
    }
    return Cost;
}

} // namespace vek::metering
