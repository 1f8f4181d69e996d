// The bounds on a JSON line the tool reads back (a batch's, a sweep's), checked before it is
// parsed. Its nesting: the parser and the values it builds recurse once per level, so that a
// line of a few hundred kilobytes of brackets would exhaust the stack; these lines nest a few
// levels, and anything deeper is not one of them. Its memory: what the parsed line takes, for
// the memory limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vek::host {

// The nesting the tool accepts in a line it reads back.
constexpr std::size_t kLineNestingLimit = 64;

// The most a parsed line takes per byte of its text: a value is 16 bytes, an object's member
// 48 more, and the shortest value with its comma is 2 bytes of text, the shortest member 6.
constexpr std::uint64_t kParsedBytesPerTextByte = 16;

// Whether the text opens more than `limit` arrays and objects inside one another; brackets in
// strings do not count. The text need not be valid JSON.
bool nested_deeper_than(std::string_view text, std::size_t limit) noexcept;

} // namespace vek::host
