// The metering manifest: a record of every charged block of a translation unit, written on
// request so that a build's fuel and signature can be audited and tested.
//
// Every instrumented translation unit writes it on request as <name>.<hash>.manifest.tsv (see
// UnitFiles.h).
// Each line describes one block, with tab-separated fields:
//
//   function    the function's symbol name (mangled)
//   block       the block's position in the function, 0 for the entry block
//   cost        the fuel that the block charges, in decimal
//   constant    the signature constant that the block folds, as 0x and 16 hex digits
//
// Lines follow the order of the functions in the module and of the blocks in each function, so
// the same source gives the same file.
#pragma once

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"

#include <cstdint>

namespace llvm {
class Module;
} // namespace llvm

namespace vek::metering {

struct ManifestEntry {
    llvm::StringRef Function;
    std::uint64_t BlockIndex;
    std::uint64_t Cost;
    std::uint64_t Constant;
};

// Writes the manifest of M if the environment asks for one. Failing to write it is an error.
void writeManifestIfRequested(const llvm::Module& M, llvm::ArrayRef<ManifestEntry> Entries);

} // namespace vek::metering
