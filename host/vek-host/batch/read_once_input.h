// A batch's formula file that cannot be read again from its start: standard input ("-"), a FIFO,
// a terminal or another character device. Every call of a file reads it anew, in its worker, and
// calls run side by side: for such an input each would read another part of one stream. It is
// read once instead, by the batch before its workers start and within the memory limit, and
// every seed solves that one text.
#pragma once

#include "host/vek-host/io/flat_challenge.h"

#include <string>
#include <vector>

namespace vek::host {

struct ReadOnceInput {
    FlatChallenge challenge;
    // The SHA-256 of the decoded text.
    std::string formula_sha256;
    // Why it could not be read, as a call of an unreadable file says; then nothing else is set.
    std::string error;
};

// Whether `path` names such an input.
bool reads_once(const std::string& path);

// Reads it whole; what cannot be read is kept as its error, for each call to report.
ReadOnceInput read_once(const std::string& path);

// Throws InputError when an input that can be read only once would be read twice: named twice
// among `files`, or standard input named among them when `files_from` ("-") reads its list
// there.
void refuse_second_reads(const std::vector<std::string>& files, const std::string& files_from);

} // namespace vek::host
