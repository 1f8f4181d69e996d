// A SHA-256 taken over bytes as they arrive, written as 64 lower-case hex digits: the form in
// which vek-host names a module build and the content of a formula.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The crypto library's SHA-256 state.
struct SHA256state_st;

namespace vek::host {

// Through the system's crypto library, which uses the processor's SHA instructions where it
// has them: the digest of a formula is taken over every decoded byte, at the speed the text is
// read. It calls the library's SHA-256 functions themselves, not its generic digest interface:
// that interface first sets up the library's provider tables, which costs a short process such
// as `vek-host solve` more than hashing the module file does.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void update(std::span<const std::uint8_t> bytes) noexcept;
    void update(std::string_view bytes) noexcept;
    // The digest of every byte given so far; the state is left as it was, so that more bytes may
    // still follow.
    std::string hex_digest() const;

private:
    std::unique_ptr<SHA256state_st> state_;
};

// The digest of one piece of text.
std::string sha256_hex(std::string_view bytes);

// The digest of a regular file's bytes, or nothing and the reason it could not be read: a FIFO
// or a device is refused by its kind (regular_file.h) rather than waited on or read without end.
std::optional<std::string> file_sha256(const std::string& path, std::string& failure);

} // namespace vek::host
