// The files a translation unit writes on request beside those of the other units of its build:
// its manifest (Manifest.h) and the digest of its metering (MeteringDigest.h).
//
// Set the environment variable TALVEX_METERING_MANIFEST_DIR to a directory (created if missing)
// to have every instrumented translation unit write its files into it, each named
//
//   <name>.<hash><extension>
//
// where <name> is the base name of the module's source file with every character other than a
// letter or digit replaced by '_' (entry_point.cpp gives entry_point_cpp), and <hash> is eight hex
// digits of a hash of the full source file name, which keeps apart translation units whose source
// files share a base name. Each file is replaced atomically, so parallel builds and rebuilds leave
// complete files. The files are only an output: whether they are written never changes the
// generated code.
#pragma once

#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"

namespace llvm {
class Module;
class raw_ostream;
} // namespace llvm

namespace vek::metering {

inline constexpr llvm::StringLiteral ManifestDirVariable = "TALVEX_METERING_MANIFEST_DIR";

// Writes M's file with the given extension through Write if the environment asks for the files.
// Failing to write it is an error that names What ("the manifest").
void writeUnitFileIfRequested(const llvm::Module& M, llvm::StringRef Extension,
                              llvm::StringRef What,
                              llvm::function_ref<void(llvm::raw_ostream&)> Write);

} // namespace vek::metering
