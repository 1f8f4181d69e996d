// A SHA-256 taken over bytes as they arrive, written as 64 lower-case hex digits: the form in
// which vek-host names a module build and the content of a formula.
#pragma once

#include <sodium.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vek::host {

class Sha256 {
public:
    Sha256() noexcept;

    void update(std::span<const std::uint8_t> bytes) noexcept;
    void update(std::string_view bytes) noexcept;
    // The digest of every byte given so far; the state is left as it was, so that more bytes may
    // still follow.
    std::string hex_digest() const noexcept;

private:
    crypto_hash_sha256_state state_;
};

// The digest of one piece of text.
std::string sha256_hex(std::string_view bytes) noexcept;

// The digest of a file's bytes, or nothing and the reason it could not be read.
std::optional<std::string> file_sha256(const std::string& path, std::string& failure);

} // namespace vek::host
