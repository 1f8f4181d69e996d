/*
 * Finds a named section in a 64-bit little-endian ELF file and reads its bytes. The search checks
 * the file header, loads the whole section header table, locates the table of names through one of
 * its entries, then compares names in table order. The place it returns is what the read function
 * takes. Reads use pread, so the descriptor's own position is neither used nor moved. A file that
 * does not fit the expected form gives no result, while a failing system call throws.
 */
#include "host/vek-host/sys/elf_section.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace vek::host {
namespace {

// The parts of the ELF64 file header and section header that are read, by offset.
constexpr std::size_t kFileHeaderSize = 64;
constexpr std::size_t kSectionHeaderSize = 64;
constexpr std::size_t kSectionTableOffset = 0x28;
constexpr std::size_t kSectionHeaderSizeField = 0x3a;
constexpr std::size_t kSectionCount = 0x3c;
constexpr std::size_t kNamesSectionIndex = 0x3e;
constexpr std::size_t kNameField = 0x00;
constexpr std::size_t kTypeField = 0x04;
constexpr std::size_t kOffsetField = 0x18;
constexpr std::size_t kSizeField = 0x20;
// The magic number, then 64-bit (ELFCLASS64) and little-endian (ELFDATA2LSB).
constexpr std::string_view kIdentity{"\x7f"
                                     "ELF\x02\x01",
                                     6};
// SHT_NOBITS: a section with no bytes in the file.
constexpr std::uint32_t kNoBits = 8;

// Runs from the last byte down, so the bytes 0x34 0x12 give 0x12, then 0x1234. The cast keeps a
// byte of 0x80 or more from being sign-extended over the higher bits. The caller ensures that at +
// count lies within `bytes`.
std::uint64_t little_endian(const std::string& bytes, std::size_t at, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = count; i > 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i - 1]);
    }
    return value;
}

// Reads bytes.size() bytes at `offset`; false when the file ends before them.
bool read_at(int file, std::uint64_t offset, std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t count = ::pread(file, bytes.data() + done, bytes.size() - done,
                                static_cast<off_t>(offset + done));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "read");
        }
        if (count == 0) {
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    return true;
}

std::uint64_t file_size(int file) {
    struct stat status{};
    if (::fstat(file, &status) != 0) {
        throw std::system_error(errno, std::generic_category(), "stat");
    }
    return static_cast<std::uint64_t>(status.st_size);
}

// Whether [offset, offset + size) lies within a file of `total` bytes.
bool within(std::uint64_t offset, std::uint64_t size, std::uint64_t total) {
    // Subtracts instead of adding, because offset + size could wrap around. With a total of 100
    // and an offset of 90, a size of 20 fails against the 10 left.
    return offset <= total && size <= total - offset;
}

struct SectionHeader {
    std::uint32_t name;
    std::uint32_t type;
    ElfSectionPlace place;
};

SectionHeader section_header(const std::string& table, std::size_t index) {
    const std::size_t at = index * kSectionHeaderSize;
    return {static_cast<std::uint32_t>(little_endian(table, at + kNameField, 4)),
            static_cast<std::uint32_t>(little_endian(table, at + kTypeField, 4)),
            {little_endian(table, at + kOffsetField, 8), little_endian(table, at + kSizeField, 8)}};
}

// Whether the section's name, at `name` in the table of names, is `wanted`.
bool has_name(int file, const ElfSectionPlace& names, std::uint32_t name, std::string_view wanted) {
    // The first test keeps the subtraction from wrapping, and the extra 1 is the terminator. With
    // 20 bytes of names and a name at 15, ".text" needs 6 bytes but 5 are left.
    if (name >= names.size || wanted.size() + 1 > names.size - name) {
        return false;
    }
    std::string bytes(wanted.size() + 1, '\0');
    if (!read_at(file, names.offset + name, bytes)) {
        return false;
    }
    // Without the terminator test, ".text" would also match the start of ".text.hot".
    return bytes.back() == '\0' && std::string_view(bytes).substr(0, wanted.size()) == wanted;
}

} // namespace

std::optional<ElfSectionPlace> find_elf_section(int file, std::string_view name) {
    const std::uint64_t total = file_size(file);
    std::string header(kFileHeaderSize, '\0');
    if (!read_at(file, 0, header) || header.compare(0, kIdentity.size(), kIdentity) != 0) {
        return std::nullopt;
    }
    const std::uint64_t table_offset = little_endian(header, kSectionTableOffset, 8);
    const std::uint64_t count = little_endian(header, kSectionCount, 2);
    const std::uint64_t names_index = little_endian(header, kNamesSectionIndex, 2);
    // The count comes from 2 bytes, so the product stays below 4 MiB and cannot overflow. Checking
    // the index against it keeps the names lookup inside the table.
    if (little_endian(header, kSectionHeaderSizeField, 2) != kSectionHeaderSize || count == 0 ||
        names_index >= count || !within(table_offset, count * kSectionHeaderSize, total)) {
        return std::nullopt;
    }
    std::string table(count * kSectionHeaderSize, '\0');
    if (!read_at(file, table_offset, table)) {
        return std::nullopt;
    }
    const ElfSectionPlace names = section_header(table, names_index).place;
    if (!within(names.offset, names.size, total)) {
        return std::nullopt;
    }
    for (std::size_t index = 0; index < count; ++index) {
        SectionHeader section = section_header(table, index);
        if (has_name(file, names, section.name, name)) {
            // The first section with the name settles the result: if it has no usable bytes, later
            // ones of the same name are not tried.
            if (section.type == kNoBits ||
                !within(section.place.offset, section.place.size, total)) {
                return std::nullopt;
            }
            return section.place;
        }
    }
    return std::nullopt;
}

std::optional<std::string> read_elf_section(int file, const ElfSectionPlace& place) {
    // Allocates the full size before reading, so `place` should be one that find_elf_section has
    // checked against the file's size. None then means that the file has since become shorter.
    std::string bytes(place.size, '\0');
    if (!read_at(file, place.offset, bytes)) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace vek::host
