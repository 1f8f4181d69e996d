/*
 * Reads one section of a module file as a list of fixed-size digests and hashes them, sorted, into
 * one hex string. metering_identity opens the file and finds the section, and unit_digests checks
 * its size and cuts it up. Failures to open or read go through refuse, which names the module's
 * path; a missing section is no failure and gives no identity.
 */
#include "host/vek-host/run/metering_identity.h"

#include "host/vek-host/sys/elf_section.h"
#include "host/vek-host/sys/errors.h"
#include "host/vek-host/sys/sha256.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace vek::host {
namespace {

// More units than a module has by far: a section beyond it is not read into memory.
constexpr std::uint64_t kMostUnits = 1 << 16;

[[noreturn]] void refuse(const std::string& module_path, const std::string& failure) {
    throw InputError("cannot load the module " + module_path + ": " + failure);
}

// Owns the descriptor for the length of one lookup, also when a refusal is thrown. A failed open
// throws from the constructor, so the destructor never sees a negative descriptor.
class ModuleFile {
public:
    explicit ModuleFile(const std::string& path)
        : file_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (file_ < 0) {
            refuse(path, std::strerror(errno));
        }
    }
    ~ModuleFile() { ::close(file_); }
    ModuleFile(const ModuleFile&) = delete;
    ModuleFile& operator=(const ModuleFile&) = delete;

    int descriptor() const noexcept { return file_; }

private:
    int file_;
};

// The digests of the section's units; refused when it holds no whole number of them.
std::vector<std::string> unit_digests(int file, const ElfSectionPlace& place,
                                      const std::string& module_path) {
    // Checked before anything is read: 96 bytes are three digests, 100 bytes are refused for the 4
    // left over, and the upper bound is 65536 * 32 bytes, or 2 MiB.
    if (place.size == 0 || place.size % kUnitDigestSize != 0 ||
        place.size / kUnitDigestSize > kMostUnits) {
        refuse(module_path, "its " + std::string(kMeteringSection) + " section holds " +
                                std::to_string(place.size) + " bytes, not the " +
                                std::to_string(kUnitDigestSize) +
                                "-byte digests of its translation units");
    }
    std::optional<std::string> bytes = read_elf_section(file, place);
    if (!bytes) {
        refuse(module_path,
               "the file ends inside its " + std::string(kMeteringSection) + " section");
    }
    std::vector<std::string> digests;
    for (std::size_t offset = 0; offset < bytes->size(); offset += kUnitDigestSize) {
        digests.push_back(bytes->substr(offset, kUnitDigestSize));
    }
    return digests;
}

} // namespace

std::optional<std::string> metering_identity(const std::string& module_path) {
    ModuleFile module(module_path);
    std::vector<std::string> digests;
    // A std::system_error from the lookup or the read is reworded here to match a failed open.
    try {
        std::optional<ElfSectionPlace> place =
            find_elf_section(module.descriptor(), kMeteringSection);
        if (!place) {
            return std::nullopt;
        }
        digests = unit_digests(module.descriptor(), *place, module_path);
    } catch (const std::system_error& error) {
        refuse(module_path, error.code().message());
    }
    // Sorted: the identity does not depend on the order in which the units were linked.
    std::sort(digests.begin(), digests.end());
    // The digests need no separator, since each is 32 bytes long. Equal digests are all kept, so a
    // repeated unit changes the identity.
    Sha256 identity;
    for (const std::string& digest : digests) {
        identity.update(digest);
    }
    return identity.hex_digest();
}

} // namespace vek::host
