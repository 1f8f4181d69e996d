/*
 * Hashes a module's printed IR and embeds the hash as data. The pass hands the digest out through
 * Taken and leaves the module unchanged; embedding is a separate call, because the added variable
 * would alter the text that a later digest covers.
 */
#include "MeteringDigest.h"

#include "TargetNeutralForm.h"
#include "UnitFiles.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/GlobalVariable.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/SHA256.h"
#include "llvm/Support/raw_ostream.h"
#include "llvm/Transforms/Utils/Cloning.h"
#include "llvm/Transforms/Utils/ModuleUtils.h"

#include <memory>
#include <string>

namespace vek::metering {

using namespace llvm;

MeteringDigest meteringDigest(const Module& M) {
    // Stripping works on a clone, since M must keep its target description.
    const std::unique_ptr<Module> Program = CloneModule(M);
    removeTargetDescription(*Program);
    std::string Text;
    raw_string_ostream Out(Text);
    Program->print(Out, /*AAW=*/nullptr);
    Out.flush();
    return SHA256::hash(arrayRefFromStringRef(Text));
}

void embedMeteringDigest(Module& M, const MeteringDigest& Digest) {
    Constant* Data = ConstantDataArray::get(M.getContext(), ArrayRef<std::uint8_t>(Digest));
    auto* Variable = new GlobalVariable(M, Data->getType(), /*isConstant=*/true,
                                        GlobalValue::PrivateLinkage, Data, "talvex.metering");
    Variable->setSection(MeteringSectionName);
    // Alignment 1 asks for no padding, so two units' digests can form 64 contiguous bytes.
    Variable->setAlignment(Align(1));
    // No code refers to the private variable, so without this it could be dropped as dead.
    appendToUsed(M, {Variable});
}

PreservedAnalyses MeteringDigestPass::run(Module& M, ModuleAnalysisManager& /*MAM*/) {
    const MeteringDigest Digest = meteringDigest(M);
    *Taken = Digest;
    writeUnitFileIfRequested(M, ".metering.sha256", "the metering digest", [&](raw_ostream& Out) {
        Out << toHex(Digest, /*LowerCase=*/true) << '\n';
    });
    return PreservedAnalyses::all();
}

} // namespace vek::metering
