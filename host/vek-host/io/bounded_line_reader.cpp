/*
 * Reads an input byte by byte from its stream buffer, one line for each call of next. The line
 * gathers in text_, which the next call clears, and its storage grows only through a check against
 * the memory limit.
 */
#include "host/vek-host/io/bounded_line_reader.h"

#include "host/vek-host/io/text_within_limit.h"
#include "host/vek-host/sys/errors.h"

#include <cerrno>
#include <cstring>
#include <ios>
#include <utility>

namespace vek::host {

BoundedLineReader::BoundedLineReader(std::istream& in, std::string name,
                                     const std::uint64_t& held_bytes, Naming naming)
    : input_(*in.rdbuf()), name_(std::move(name)), held_bytes_(held_bytes), naming_(naming) {}

// A file stream's buffer reports a failed read (a directory, an I/O error) by throwing.
int BoundedLineReader::next_byte() {
    try {
        return input_.sbumpc();
    } catch (const std::ios_base::failure&) {
        throw InputError(name_ + ": cannot read: " + std::strerror(errno));
    }
}

bool BoundedLineReader::next() {
    line_offset_ = next_line_offset_;
    text_.clear();
    ended_by_line_break_ = false;
    int c = next_byte();
    if (c == std::char_traits<char>::eof()) {
        return false;
    }
    ++line_number_;
    for (; c != std::char_traits<char>::eof(); c = next_byte()) {
        if (c == '\n') {
            ended_by_line_break_ = true;
            break;
        }
        // The limit is consulted only when the storage is full, before the byte that needs more
        // room is added.
        if (text_.size() == text_.capacity()) {
            reserve_within_memory_limit(text_, text_.size() + 1, held_bytes_, where());
        }
        text_.push_back(static_cast<char>(c));
    }
    // Worked out now, as the caller may take the text away: "abc" at offset 10 puts the next line
    // at 14 with its line break, or 13 without.
    next_line_offset_ = line_offset_ + text_.size() + (ended_by_line_break_ ? 1 : 0);
    return true;
}

std::string BoundedLineReader::where() const {
    std::string number = std::to_string(line_number_);
    return naming_ == Naming::input_then_line ? name_ + " line " + number
                                              : "line " + number + " of " + name_;
}

} // namespace vek::host
