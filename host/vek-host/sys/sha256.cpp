/*
 * Feeds bytes piece by piece into one library hash state and spells the result as hex. The text
 * and file helpers each start a fresh hasher, push their input through update and end with
 * hex_digest, so a file is hashed one buffer at a time and never held whole in memory. A
 * moved-from hasher has no state left and must be assigned to before it is used again.
 */
#include "host/vek-host/sys/sha256.h"

#include "host/vek-host/sys/regular_file.h"

// The SHA-256 functions are marked deprecated in favour of the generic digest interface; they
// are kept for the reason sha256.h gives.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <unistd.h>

#include <array>
#include <cerrno>

namespace vek::host {

Sha256::Sha256() : state_(std::make_unique<SHA256state_st>()) {
    SHA256_Init(state_.get());
}

// Defined here and not in the header, because destroying the unique_ptr needs the complete
// SHA256state_st, which the header only declares.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::uint8_t> bytes) noexcept {
    SHA256_Update(state_.get(), bytes.data(), bytes.size());
}

void Sha256::update(std::string_view bytes) noexcept {
    update({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::string Sha256::hex_digest() const {
    constexpr std::string_view kHex = "0123456789abcdef";
    // SHA256_Final changes the state it finishes, so a copy is finished and the running state can
    // still take more bytes.
    SHA256state_st finishing = *state_;
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256_Final(digest.data(), &finishing);
    std::string hex;
    for (unsigned char byte : digest) {
        // High half first: the byte 0x3a becomes "3", then "a".
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0xf];
    }
    return hex;
}

std::string sha256_hex(std::string_view bytes) {
    Sha256 sha256;
    sha256.update(bytes);
    return sha256.hex_digest();
}

std::optional<std::string> file_sha256(const std::string& path, std::string& failure) {
    RegularFile file = open_regular_file(path);
    if (file.descriptor < 0) {
        failure = std::move(file.failure);
        return std::nullopt;
    }
    Sha256 sha256;
    std::array<char, 1 << 16> buffer{};
    while (true) {
        ssize_t count = ::read(file.descriptor, buffer.data(), buffer.size());
        // A signal arrived before any byte was read; nothing is lost, so the read is simply
        // repeated.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            failure = "read error";
            ::close(file.descriptor);
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        sha256.update(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
    }
    ::close(file.descriptor);
    return sha256.hex_digest();
}

} // namespace vek::host
