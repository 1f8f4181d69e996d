// A file that changed while a batch ran: one digest per file holds for the whole batch, the
// digest of the first read of it that reached the batch, and a call that read another text is an
// error that names the file. The summary counts such calls per file, from their error alone, so
// that a merge of the lines counts them as the batch did.
#pragma once

#include <string>
#include <string_view>

namespace vek::host {

// "<file> changed while the batch ran: this call read a text of SHA-256 <read>, the batch's
// first read of it one of SHA-256 <first>".
std::string changed_file_error(const std::string& file, const std::string& read_sha256,
                               const std::string& first_sha256);

// Whether `error` is changed_file_error's for `file`.
bool is_changed_file_error(std::string_view error, const std::string& file);

} // namespace vek::host
