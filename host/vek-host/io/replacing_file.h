// An output file that appears only when it is complete: the text goes to a temporary file beside
// the target (same directory, so the final rename cannot cross file systems), which replaces
// the target on commit and is removed if the writer gives up or fails first, or if a signal
// ends the process. A path that exists and is not a regular file (a FIFO, /dev/null, a terminal,
// a symbolic link such as /dev/stdout) is written in place instead, as every tool writes it:
// renaming over it would replace the device or the link with a file, and leave a FIFO's reader
// waiting.
#pragma once

#include "host/vek-host/sys/removal_on_signal.h"

#include <memory>
#include <string>

namespace vek::host {

class ReplacingFile {
public:
    // Creates the temporary "<path>.partial-XXXXXX", or opens a path that is not a regular file;
    // an OutputError when it cannot be done.
    explicit ReplacingFile(std::string path);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // Removes the temporary unless commit() succeeded.
    ~ReplacingFile();

    int descriptor() const noexcept { return descriptor_; }
    const std::string& path() const noexcept { return path_; }

    // Closes the temporary and renames it to the target path (closes the path written in
    // place); an OutputError on failure.
    void commit();

private:
    void open_in_place();
    void create_temporary();

    std::string path_;
    std::string temporary_;
    int descriptor_ = -1;
    bool committed_ = false;
    std::unique_ptr<RemovalOnSignal> removal_;
};

} // namespace vek::host
