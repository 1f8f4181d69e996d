// A small 64-bit little-endian ELF file made in the test: a file header, one section of given
// bytes and name, the table of section names and the section headers, which a test may then
// spoil field by field. It is written to an anonymous file that the reader under test opens.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vek::host::fixtures {

class ElfFile {
public:
    // The header's fields and the first header of the section, by offset.
    static constexpr std::size_t kClass = 4;
    static constexpr std::size_t kData = 5;
    static constexpr std::size_t kSectionTable = 0x28;
    static constexpr std::size_t kSectionHeaderSize = 0x3a;
    static constexpr std::size_t kSectionCount = 0x3c;
    static constexpr std::size_t kNamesIndex = 0x3e;
    static constexpr std::size_t kSectionName = 0x00;
    static constexpr std::size_t kSectionType = 0x04;
    static constexpr std::size_t kSectionOffset = 0x18;
    static constexpr std::size_t kSectionSize = 0x20;
    // Where the data of the section lies.
    static constexpr std::size_t kDataOffset = 64;

    ElfFile(std::string_view name, std::string_view data) {
        const std::string names =
            std::string("\0", 1) + std::string(name) + '\0' + ".shstrtab" + '\0';
        bytes_.assign(kDataOffset, '\0');
        bytes_.replace(0, 6,
                       "\x7f"
                       "ELF\x02\x01",
                       6);
        bytes_ += data;
        const std::size_t names_offset = bytes_.size();
        bytes_ += names;
        bytes_.resize((bytes_.size() + 7) / 8 * 8, '\0');
        table_ = bytes_.size();
        put(kSectionTable, table_, 8);
        put(kSectionHeaderSize, 64, 2);
        put(kSectionCount, 3, 2);
        put(kNamesIndex, 2, 2);
        bytes_.resize(table_ + 3 * 64, '\0');
        section(1, 1, 1, kDataOffset, data.size());                     // PROGBITS
        section(2, 1 + name.size() + 1, 3, names_offset, names.size()); // STRTAB
    }

    // The offset of section `index`'s header.
    std::size_t header(std::size_t index) const { return table_ + index * 64; }
    // Writes `value`, `width` bytes little-endian, at `offset`.
    void put(std::size_t offset, std::uint64_t value, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) {
            bytes_[offset + i] = static_cast<char>(value >> (8 * i));
        }
    }
    std::string& bytes() { return bytes_; }
    const std::string& bytes() const { return bytes_; }

    // The bytes in an anonymous file, open for reading at its start.
    int open() const {
        int file = ::memfd_create("elf", MFD_CLOEXEC);
        if (file < 0 ||
            ::write(file, bytes_.data(), bytes_.size()) != static_cast<ssize_t>(bytes_.size())) {
            throw std::runtime_error("cannot write the test's ELF file");
        }
        return file;
    }

private:
    void section(std::size_t index, std::uint64_t name, std::uint64_t type, std::uint64_t offset,
                 std::uint64_t size) {
        put(header(index) + kSectionName, name, 4);
        put(header(index) + kSectionType, type, 4);
        put(header(index) + kSectionOffset, offset, 8);
        put(header(index) + kSectionSize, size, 8);
    }

    std::string bytes_;
    std::size_t table_ = 0;
};

} // namespace vek::host::fixtures
