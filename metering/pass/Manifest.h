// The metering manifest: a record of every charged block of a translation unit, written on
// request so that a build's fuel and signature can be audited and tested.
//
// Set the environment variable TALVEX_METERING_MANIFEST_DIR to a directory (created if missing)
// to have every instrumented translation unit write one file into it:
//
//   <name>.<hash>.manifest.tsv
//
// where <name> is the base name of the module's source file with every character other than a
// letter or digit replaced by '_' (entry_point.cpp gives entry_point_cpp), and <hash> is eight hex
// digits of a hash of the full source file name, which keeps apart translation units whose source
// files share a base name. Each line describes one block, with tab-separated fields:
//
//   function    the function's symbol name (mangled)
//   block       the block's position in the function, 0 for the entry block
//   cost        the fuel that the block charges, in decimal
//   constant    the signature constant that the block folds, as 0x and 16 hex digits
//
// Lines follow the order of the functions in the module and of the blocks in each function, so
// the same source gives the same file. The manifest is only an output: whether it is written
// never changes the generated code. The file is replaced atomically, so parallel builds and
// rebuilds leave complete files.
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

inline constexpr llvm::StringLiteral ManifestDirVariable = "TALVEX_METERING_MANIFEST_DIR";

// Writes the manifest of M if the environment asks for one. Failing to write it is an error.
void writeManifestIfRequested(const llvm::Module& M, llvm::ArrayRef<ManifestEntry> Entries);

} // namespace vek::metering
