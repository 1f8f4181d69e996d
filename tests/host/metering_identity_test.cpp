// The metering identity of a module file: the SHA-256 of its units' digests in sorted order,
// none without the section, and a section of no whole number of digests or an unreadable file
// refused as the module's.
#include "host/vek-host/run/metering_identity.h"

#include "host/vek-host/sys/errors.h"
#include "host/vek-host/sys/sha256.h"
#include "tests/host/elf_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vek::host::metering_identity;
using vek::host::fixtures::ElfFile;

const std::string kFirst(32, '\x01');
const std::string kSecond(32, '\x02');

// The file's path through the descriptor of its anonymous file, which stays open meanwhile.
class ModuleFile {
public:
    explicit ModuleFile(const ElfFile& elf) : file_(elf.open()) {}
    ~ModuleFile() { ::close(file_); }
    std::string path() const { return "/proc/self/fd/" + std::to_string(file_); }

private:
    int file_;
};

std::optional<std::string> identity_of(std::string_view section, std::string_view data) {
    return metering_identity(ModuleFile(ElfFile(section, data)).path());
}

TEST(MeteringIdentityTest, IsTheDigestOfTheUnitsDigestsInSortedOrder) {
    const std::string expected = vek::host::sha256_hex(kFirst + kSecond);
    EXPECT_EQ(identity_of(vek::host::kMeteringSection, kFirst + kSecond), expected);
    EXPECT_EQ(identity_of(vek::host::kMeteringSection, kSecond + kFirst), expected);
    EXPECT_NE(identity_of(vek::host::kMeteringSection, kFirst + kFirst), expected);
}

TEST(MeteringIdentityTest, AModuleWithoutTheSectionNamesNone) {
    EXPECT_EQ(identity_of(".data", kFirst), std::nullopt);
}

TEST(MeteringIdentityTest, ASectionOfNoWholeNumberOfDigestsIsRefused) {
    for (const std::string& data : {std::string(33, 'x'), std::string(31, 'x')}) {
        ModuleFile module(ElfFile(vek::host::kMeteringSection, data));
        try {
            metering_identity(module.path());
            ADD_FAILURE() << data.size();
        } catch (const vek::host::InputError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "cannot load the module " + module.path() +
                          ": its .talvex_metering section holds " + std::to_string(data.size()) +
                          " bytes, not the 32-byte digests of its translation units");
        }
    }
}

TEST(MeteringIdentityTest, AFileThatCannotBeOpenedIsRefused) {
    EXPECT_THROW(metering_identity("/nonexistent/libtalvex.so"), vek::host::InputError);
}

} // namespace
