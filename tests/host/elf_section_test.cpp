// A named section found through an ELF file's section headers, and none found where the file is
// of another kind or its tables or the section do not lie within it, however it is cut short.
#include "host/vek-host/sys/elf_section.h"

#include "tests/host/elf_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace {

using vek::host::ElfSectionPlace;
using vek::host::find_elf_section;
using vek::host::fixtures::ElfFile;

constexpr const char* kName = ".talvex_metering";
const std::string kData(64, 'd');

std::optional<ElfSectionPlace> found(const ElfFile& elf, std::string_view name = kName) {
    int file = elf.open();
    std::optional<ElfSectionPlace> place = find_elf_section(file, name);
    ::close(file);
    return place;
}

TEST(ElfSectionTest, FindsTheNamedSectionAndReadsItsBytes) {
    ElfFile elf(kName, kData);
    const ElfSectionPlace expected{ElfFile::kDataOffset, kData.size()};
    EXPECT_EQ(found(elf), expected);
    int file = elf.open();
    EXPECT_EQ(vek::host::read_elf_section(file, expected), kData);
    ::close(file);
    // A name is matched whole: neither a prefix of it nor a longer one is the section.
    EXPECT_EQ(found(elf, ".talvex"), std::nullopt);
    EXPECT_EQ(found(elf, ".talvex_metering2"), std::nullopt);
}

TEST(ElfSectionTest, AFileOfAnotherKindOrWithTablesOutsideItHasNoSection) {
    struct Case {
        const char* name;
        std::function<void(ElfFile&)> spoil;
    };
    const Case cases[] = {
        {"not ELF", [](ElfFile& e) { e.bytes()[1] = 'X'; }},
        {"32-bit", [](ElfFile& e) { e.put(ElfFile::kClass, 1, 1); }},
        {"big-endian", [](ElfFile& e) { e.put(ElfFile::kData, 2, 1); }},
        {"headers of another size", [](ElfFile& e) { e.put(ElfFile::kSectionHeaderSize, 40, 2); }},
        {"no sections", [](ElfFile& e) { e.put(ElfFile::kSectionCount, 0, 2); }},
        {"headers beyond the end", [](ElfFile& e) { e.put(ElfFile::kSectionCount, 4, 2); }},
        {"table far beyond", [](ElfFile& e) { e.put(ElfFile::kSectionTable, ~0ULL - 8, 8); }},
        {"names' index past the count", [](ElfFile& e) { e.put(ElfFile::kNamesIndex, 3, 2); }},
        {"names beyond the end",
         [](ElfFile& e) { e.put(e.header(2) + ElfFile::kSectionSize, 1 << 20, 8); }},
        {"name past the names",
         [](ElfFile& e) { e.put(e.header(1) + ElfFile::kSectionName, 1000, 4); }},
        {"section beyond the end",
         [](ElfFile& e) { e.put(e.header(1) + ElfFile::kSectionSize, ~0ULL, 8); }},
        {"section without bytes",
         [](ElfFile& e) { e.put(e.header(1) + ElfFile::kSectionType, 8, 4); }},
    };
    for (const Case& c : cases) {
        ElfFile elf(kName, kData);
        c.spoil(elf);
        EXPECT_EQ(found(elf), std::nullopt) << c.name;
    }
}

TEST(ElfSectionTest, AFileCutShortAnywhereHasNoSection) {
    // The section headers come last: every shorter file lacks some of them.
    const ElfFile whole(kName, kData);
    for (std::size_t length = 0; length < whole.bytes().size(); ++length) {
        ElfFile cut = whole;
        cut.bytes().resize(length);
        EXPECT_EQ(found(cut), std::nullopt) << length;
    }
}

} // namespace
