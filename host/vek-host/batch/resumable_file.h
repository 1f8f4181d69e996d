// The file of JSON lines that a sweep, or a batch with --output, writes as its calls end and reads
// back when it is run again: opened or created at its path (never through a symbolic link),
// read from its start as it streams, and then appended to a whole line at a time, so that an
// interrupted run loses at most the line it was writing. One run at a time writes a file: it
// holds an exclusive lock on it while it is open.
#pragma once

#include "host/vek-host/io/buffered_output.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vek::host {

class ResumableFile {
public:
    // Opens the file, or creates it empty. `writer` names the command in the refusal of a file
    // that another run holds ("is being written by another sweep"). OutputError when the path is
    // empty, a symbolic link or not a regular file, or when the file cannot be opened or locked.
    ResumableFile(std::string path, std::string_view writer);
    ResumableFile(const ResumableFile&) = delete;
    ResumableFile& operator=(const ResumableFile&) = delete;
    ~ResumableFile();

    // The file's text from its start, for one reading; an OutputError when it cannot be read.
    std::istream& text() noexcept { return *text_; }

    // Cuts the file to its first `bytes` bytes: what follows is dropped.
    void truncate(std::uint64_t bytes);
    // Appends `line` and a line break and writes them out; an OutputError when that fails.
    void append_line(std::string_view line);
    // How many bytes the file holds, as this run has left it.
    std::uint64_t size() const noexcept { return size_; }
    // The `length` bytes at `offset`, as the file holds them.
    std::string read_at(std::uint64_t offset, std::size_t length) const;
    // Puts the text that `write` writes in the file's place, at once: the text goes to a new
    // file beside it, which then replaces it. This object writes the file no more.
    void replace(const std::function<void(BufferedOutput&)>& write);

    const std::string& path() const noexcept { return path_; }
    // "'<path>'", as messages name it.
    std::string quoted() const;

private:
    std::string path_;
    int descriptor_ = -1;
    std::uint64_t size_ = 0;
    std::unique_ptr<std::streambuf> reading_;
    std::unique_ptr<std::istream> text_;
    std::optional<BufferedOutput> output_;
};

} // namespace vek::host
