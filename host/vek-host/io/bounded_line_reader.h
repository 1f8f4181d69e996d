// Lines that the tool reads from outside, one at a time with its number, each refused as soon
// as it would outgrow the memory limit, before the rest of it is read: a line of a list of paths
// or of records costs no more memory than the limit allows, however long it is.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

namespace vek::host {

class BoundedLineReader {
public:
    // How messages name a line: "<input> line <n>", or "line <n> of <input>".
    enum class Naming { input_then_line, line_of_input };

    // `name` names the input in messages. `held_bytes` counts what the caller keeps of what it
    // has read so far, of this input and of earlier ones: the bound counts it with the storage
    // of each line, which grows no further than the limit leaves.
    BoundedLineReader(std::istream& in, std::string name, const std::uint64_t& held_bytes,
                      Naming naming = Naming::input_then_line);

    // The next line, without its line break; false at the end of the input. Throws InputError
    // "<where> needs N bytes, beyond the memory limit ..." as soon as the line and what is held
    // outgrow the limit, and "<name>: cannot read: <reason>" when the input cannot be read.
    bool next();

    // The line read last, and whether a line break ended it (the last line of an input may
    // lack one); the caller may take the text away.
    std::string& text() noexcept { return text_; }
    const std::string& text() const noexcept { return text_; }
    bool ended_by_line_break() const noexcept { return ended_by_line_break_; }
    std::uint64_t line_number() const noexcept { return line_number_; }
    // How many bytes of the input come before the line.
    std::uint64_t line_offset() const noexcept { return line_offset_; }
    // The line named for messages.
    std::string where() const;

protected:
    const std::uint64_t& held_bytes() const noexcept { return held_bytes_; }

private:
    int next_byte();

    std::streambuf& input_;
    std::string name_;
    const std::uint64_t& held_bytes_;
    Naming naming_;
    std::string text_;
    bool ended_by_line_break_ = false;
    std::uint64_t line_number_ = 0;
    std::uint64_t line_offset_ = 0;
    std::uint64_t next_line_offset_ = 0;
};

} // namespace vek::host
