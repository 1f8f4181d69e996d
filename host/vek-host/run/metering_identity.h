// The metering identity of a module build: what its records name beside the module's digest.
//
// The metering pass leaves in the module, in the section .talvex_metering, the 32-byte digest of
// each translation unit's instrumented code with what describes the build's target taken out
// (metering/pass/README.md). The identity is the SHA-256 of those digests, sorted, in 64 hex
// digits: the same for the builds of one source for every target, where the module's own digest
// differs. Two builds of one identity give a call the same fuel, signature and memory figures,
// so audit replays with one the records of the other.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vek::host {

// The name of the section, and the size of each unit's digest in it.
inline constexpr const char* kMeteringSection = ".talvex_metering";
inline constexpr std::size_t kUnitDigestSize = 32;

// The identity of the module file; none when the file has no such section (a build without the
// metering, or a file that is no module at all: loading it will say why). An InputError
// "cannot load the module <path>: ..." when the file cannot be read or its section holds no whole
// number of digests.
std::optional<std::string> metering_identity(const std::string& module_path);

} // namespace vek::host
