// The memory limit of a vek-host process: the most its host heap serves to the module and the
// generator, and the bound on what the tool itself builds from what it reads (a challenge, a
// solution text). Whatever reads outside input checks its sizes here before it allocates.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vek::host {

// The limit in effect; without one set, as much as a 64-bit count can say.
std::uint64_t memory_limit() noexcept;
void set_memory_limit(std::uint64_t bytes) noexcept;

// The most bytes a formula file's decoded text may hold under the limit in effect: 16 bytes of
// text for every byte of the limit. A challenge the limit can hold takes at most 3 bytes of
// text for each byte it stores (a 4-byte literal is at most 11 digits and a separator), which
// leaves ample room for comments and spacing; a longer text (a compressed bomb of blank or
// comment lines) is refused as it streams, in time that the limit bounds.
std::uint64_t decoded_text_bound() noexcept;

// Throws InputError "<what> needs N bytes, beyond the memory limit of L bytes (--memory-limit)"
// when `bytes` exceed the limit in effect.
void check_memory_limit(std::string_view what, std::uint64_t bytes);

// A byte count as --memory-limit takes it: decimal digits with an optional suffix K, M or G
// (powers of 1024), at least 1 byte; nullopt for anything else or a count beyond 64 bits.
std::optional<std::uint64_t> parse_memory_size(std::string_view text) noexcept;

} // namespace vek::host
