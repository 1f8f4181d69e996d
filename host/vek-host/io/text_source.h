// Text as the readers take it: a run of chunks, each valid until the next is asked for, from a
// decoded file or from memory. A source refuses a NUL byte the moment it delivers one: no text
// form the readers know holds one, and a file of them (a bomb of zeros, a binary file named by
// mistake) is refused at once rather than read to its end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vek::host {

class TextSource {
public:
    virtual ~TextSource() = default;
    // The next chunk; empty at the end of the text. Throws InputError.
    virtual std::string_view next() = 0;
};

// Text held in memory, as one chunk; `name` is the source's name in messages.
class TextOfString final : public TextSource {
public:
    TextOfString(std::string_view text, std::string name) : text_(text), name_(std::move(name)) {}
    std::string_view next() override;

private:
    std::string_view text_;
    std::string name_;
    bool delivered_ = false;
};

// What the readers' texts are, in the refusal of a NUL byte, unless a source says otherwise.
inline constexpr std::string_view kFormulaTextHolder = "a formula file";

// Throws InputError "<name>: a NUL byte at offset N of the text: <holder> holds text, not binary
// data" for the first NUL byte of `chunk`, which starts at byte `offset` of the text (offsets
// count from 0).
void refuse_nul_bytes(std::string_view chunk, std::uint64_t offset, std::string_view name,
                      std::string_view holder = kFormulaTextHolder);

} // namespace vek::host
