// What `vek-host --version` prints: the tool's version on the first line, then the identity of
// the module it loads by default, the SHA-256 of that file's bytes. The build is reproducible,
// so two modules with the same digest are the same build of the same sources, wherever built.
#pragma once

#include <string>

namespace vek::host {

// "vek-host X.Y.Z\nmodule PATH\n       sha256 HEX", or a line saying why the module's digest
// could not be taken.
std::string version_text(const std::string& module_path);

} // namespace vek::host
