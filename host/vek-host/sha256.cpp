#include "host/vek-host/sha256.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace vek::host {

Sha256::Sha256() noexcept {
    crypto_hash_sha256_init(&state_);
}

void Sha256::update(std::span<const std::uint8_t> bytes) noexcept {
    crypto_hash_sha256_update(&state_, bytes.data(), static_cast<unsigned long long>(bytes.size()));
}

void Sha256::update(std::string_view bytes) noexcept {
    update({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::string Sha256::hex_digest() const noexcept {
    crypto_hash_sha256_state finishing = state_;
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256_final(&finishing, digest.data());
    std::array<char, 2 * crypto_hash_sha256_BYTES + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    return std::string(hex.data());
}

std::string sha256_hex(std::string_view bytes) noexcept {
    Sha256 sha256;
    sha256.update(bytes);
    return sha256.hex_digest();
}

std::optional<std::string> file_sha256(const std::string& path, std::string& failure) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        failure = std::strerror(errno);
        return std::nullopt;
    }
    Sha256 sha256;
    std::array<char, 1 << 16> buffer{};
    while (file.read(buffer.data(), buffer.size()) || file.gcount() > 0) {
        sha256.update(std::string_view(buffer.data(), static_cast<std::size_t>(file.gcount())));
    }
    if (file.bad()) {
        failure = "read error";
        return std::nullopt;
    }
    return sha256.hex_digest();
}

} // namespace vek::host
