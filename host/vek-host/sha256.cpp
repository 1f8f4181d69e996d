/*
 * Computes SHA-256 digests through OpenSSL's EVP interface, as lower-case hex text. Bytes go into
 * one running context, and a digest is finished on a copy of it. The one-shot helpers for a text
 * and for a file both feed such a running digest, the file in 64 KiB pieces.
 */
#include "host/vek-host/sha256.h"

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <new>

namespace vek::host {

namespace {

// The library fails only when it cannot allocate its context.
void require(int done) {
    if (done == 0) {
        throw std::bad_alloc();
    }
}

} // namespace

void Sha256::ContextRelease::operator()(evp_md_ctx_st* context) const noexcept {
    EVP_MD_CTX_free(context);
}

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    require(context_ != nullptr ? 1 : 0);
    require(EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr));
}

void Sha256::update(std::span<const std::uint8_t> bytes) noexcept {
    EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size());
}

void Sha256::update(std::string_view bytes) noexcept {
    update({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::string Sha256::hex_digest() const {
    constexpr std::string_view kHex = "0123456789abcdef";
    std::unique_ptr<evp_md_ctx_st, ContextRelease> finishing(EVP_MD_CTX_new());
    require(finishing != nullptr ? 1 : 0);
    // Finalising ends a context, so only the copy is finalised and the running one can still take
    // bytes.
    require(EVP_MD_CTX_copy_ex(finishing.get(), context_.get()));
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    require(EVP_DigestFinal_ex(finishing.get(), digest.data(), &size));
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        // High half first: the byte 0xaf gives 'a', then 'f'.
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0xf];
    }
    return hex;
}

std::string sha256_hex(std::string_view bytes) {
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
    // The last, short read fails yet still delivers bytes, hence the count check: 100000 bytes
    // arrive as 65536, then 34464.
    while (file.read(buffer.data(), buffer.size()) || file.gcount() > 0) {
        sha256.update(std::string_view(buffer.data(), static_cast<std::size_t>(file.gcount())));
    }
    // The loop ends alike at the end of the file and on a read error; only bad() tells them apart.
    if (file.bad()) {
        failure = "read error";
        return std::nullopt;
    }
    return sha256.hex_digest();
}

} // namespace vek::host
