// One named section of an ELF file, found through the file's section headers: how vek-host reads
// what a module build carries about itself beside its code. Only 64-bit little-endian files are
// read, the form of every target the module is built for; any other file has no section here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vek::host {

// Where a section's bytes lie in the file.
struct ElfSectionPlace {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;

    bool operator==(const ElfSectionPlace&) const = default;
};

// The place of the section named `name` in the file open as `file` (read with pread, so the
// descriptor's offset stays as it is). None when the file is no 64-bit little-endian ELF file,
// has no section of that name, or when its section headers, their names or that section's
// bytes do not lie within the file: a truncated or malformed file has no section rather than
// one read from beyond its end. A read error is a std::system_error.
std::optional<ElfSectionPlace> find_elf_section(int file, std::string_view name);

// The bytes at `place`, which the caller bounds; none when the file has become shorter since it
// was found. A read error is a std::system_error.
std::optional<std::string> read_elf_section(int file, const ElfSectionPlace& place);

} // namespace vek::host
