/*
 * Tells inputs that are streams from those that can be opened again, and reads a stream into
 * memory as one parsed challenge with its digest. The refusal of second reads asks reads_once
 * about the paths in the list, so both sides share one notion of such an input.
 */
#include "host/vek-host/batch/read_once_input.h"

#include "host/vek-host/io/dimacs_reader.h"
#include "host/vek-host/io/formula_input.h"
#include "host/vek-host/sys/errors.h"
#include "host/vek-host/sys/memory_limit.h"

#include <sys/stat.h>

#include <set>

namespace vek::host {
namespace {

constexpr const char* kStandardInput = "-";

} // namespace

bool reads_once(const std::string& path) {
    if (path == kStandardInput) {
        return true;
    }
    struct stat status{};
    // A path that stat fails on counts as one that can be read again, so its error is left to
    // whoever opens it.
    return ::stat(path.c_str(), &status) == 0 &&
           (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode));
}

ReadOnceInput read_once(const std::string& path) {
    ReadOnceInput input;
    try {
        FormulaInput formula(path, "", decoded_text_bound());
        input.challenge = read_dimacs(formula.text(), formula.name());
        input.formula_sha256 = formula.decoded_sha256();
    } catch (const InputError& error) {
        // Drops what was set before the failure, so that an error never stands beside a challenge.
        input = ReadOnceInput();
        input.error = error.what();
    }
    return input;
}

void refuse_second_reads(const std::vector<std::string>& files, const std::string& files_from) {
    std::set<std::string> seen;
    for (const std::string& file : files) {
        if (file == kStandardInput && files_from == kStandardInput) {
            throw InputError("standard input (-) can be read only once, and --files-from - "
                             "reads the list of files there: - cannot name a file too");
        }
        // Only a read-once path reaches the insert, so a regular file may be listed twice.
        if (reads_once(file) && !seen.insert(file).second) {
            throw InputError((file == kStandardInput ? std::string("standard input (-)") : file) +
                             " is given twice, and it can be read only once");
        }
    }
}

} // namespace vek::host
