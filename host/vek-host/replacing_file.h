// An output file that appears only when it is complete: the text goes to a temporary file beside
// the target (same directory, so the final rename cannot cross file systems), which replaces
// the target on commit and is removed if the writer gives up or fails first, or if a signal
// ends the process.
#pragma once

#include "host/vek-host/removal_on_signal.h"

#include <memory>
#include <string>

namespace vek::host {

class ReplacingFile {
public:
    // Creates the temporary "<path>.partial-XXXXXX"; an OutputError when it cannot be made.
    explicit ReplacingFile(std::string path);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // Removes the temporary unless commit() succeeded.
    ~ReplacingFile();

    int descriptor() const noexcept { return descriptor_; }
    const std::string& path() const noexcept { return path_; }

    // Closes the temporary and renames it to the target path; an OutputError on failure.
    void commit();

private:
    std::string path_;
    std::string temporary_;
    int descriptor_ = -1;
    bool committed_ = false;
    std::unique_ptr<RemovalOnSignal> removal_;
};

} // namespace vek::host
