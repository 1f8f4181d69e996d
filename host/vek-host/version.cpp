#include "host/vek-host/version.h"

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

namespace vek::host {
namespace {

// The SHA-256 of the file's bytes in lower-case hex, or the reason it could not be read.
std::optional<std::string> file_sha256(const std::string& path, std::string& failure) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        failure = std::strerror(errno);
        return std::nullopt;
    }
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::array<char, 1 << 16> buffer{};
    while (file.read(buffer.data(), buffer.size()) || file.gcount() > 0) {
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                  static_cast<unsigned long long>(file.gcount()));
    }
    if (file.bad()) {
        failure = "read error";
        return std::nullopt;
    }
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256_final(&state, digest.data());
    std::array<char, 2 * crypto_hash_sha256_BYTES + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    return std::string(hex.data());
}

} // namespace

std::string version_text(const std::string& module_path) {
    std::string text = "vek-host " TALVEX_VERSION "\nmodule   " + module_path + "\n";
    std::string failure;
    if (std::optional<std::string> digest = file_sha256(module_path, failure)) {
        return text + "         sha256 " + *digest;
    }
    return text + "         not readable: " + failure;
}

} // namespace vek::host
