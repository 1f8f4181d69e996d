/*
 * Writes and recognises the error of a changed file around one shared phrase, so the two must
 * change together.
 */
#include "host/vek-host/batch/changed_file.h"

namespace vek::host {
namespace {

constexpr std::string_view kChanged = " changed while the batch ran: ";

} // namespace

std::string changed_file_error(const std::string& file, const std::string& read_sha256,
                               const std::string& first_sha256) {
    return file + std::string(kChanged) + "this call read a text of SHA-256 " + read_sha256 +
           ", the batch's first read of it one of SHA-256 " + first_sha256;
}

// The phrase must follow the name directly, so an error about "a.cnf" does not count for "a".
// Testing the name first keeps substr within the text.
bool is_changed_file_error(std::string_view error, const std::string& file) {
    return error.starts_with(file) && error.substr(file.size()).starts_with(kChanged);
}

} // namespace vek::host
