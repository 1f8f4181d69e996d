// The digest of a translation unit's metering, of which a module's metering identity is made.
//
// A run's fuel and signature are fixed by the instrumented code at the metering's point, which
// every build reaches through the platform's pipeline (PortablePipeline.h). The digest is the
// SHA-256 of that code as LLVM prints it, with what describes the build's target rather than the
// program taken out: the triple and data layout, the functions' processor, features and tuning,
// the module flags (what the code generator and the linker are told, such as the frame pointer,
// the PIC level or the branch protection), the source file's name and the debug information. Two
// units with the same digest meter the same program for every target: the same blocks, costs and
// constants, and the same instructions and data between them. That is more than their manifests
// say, which stay the same when a constant in the code changes.
//
// Each unit's digest goes into its object as 32 bytes of data in the section .talvex_metering,
// without a symbol; the linker puts the units' data one after another. A module's metering
// identity is the SHA-256 of its units' digests, sorted, 32 bytes each: the same for every
// target's build of one source, and independent of the units' names and link order. On request
// (UnitFiles.h) each unit also writes its digest into <name>.<hash>.metering.sha256, as 64 hex
// digits and a line feed.
#pragma once

#include "llvm/IR/Analysis.h"
#include "llvm/IR/PassManager.h"

#include <array>
#include <cstdint>
#include <optional>

namespace vek::metering {

using MeteringDigest = std::array<std::uint8_t, 32>;

inline constexpr llvm::StringLiteral MeteringSectionName = ".talvex_metering";

// The digest of M as it is now.
MeteringDigest meteringDigest(const llvm::Module& M);

// Adds Digest to M as constant data in MeteringSectionName, kept by the compiler and the linker.
void embedMeteringDigest(llvm::Module& M, const MeteringDigest& Digest);

// At the metering's point: takes M's digest into *Taken and writes its file on request.
class MeteringDigestPass : public llvm::PassInfoMixin<MeteringDigestPass> {
public:
    explicit MeteringDigestPass(std::optional<MeteringDigest>& Taken) : Taken(&Taken) {}

    llvm::PreservedAnalyses run(llvm::Module& M, llvm::ModuleAnalysisManager& MAM);

    static bool isRequired() { return true; }

private:
    std::optional<MeteringDigest>* Taken;
};

} // namespace vek::metering
