// libFuzzer target over the DIMACS reader, under a small memory limit: every input ends in a
// challenge or a refusal with a message, without a sanitizer report, a leak or an allocation
// beyond the bound; an accepted challenge's literals name its variables, and its clause count
// is the one its header declares.
#include "host/vek-host/io/dimacs_reader.h"
#include "host/vek-host/sys/errors.h"
#include "tests/fuzz/host_reader_fuzz.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vek::host::set_memory_limit(vek::host::fuzz::kReaderMemoryLimit);
    vek::host::TextOfString input(std::string_view(reinterpret_cast<const char*>(data), size),
                                  "input");
    try {
        vek::host::FlatChallenge challenge = vek::host::read_dimacs(input, "input");
        vek::host::fuzz::check_literals(challenge);
        vek::host::fuzz::require(challenge.open_clause_length() == 0, "every clause is closed");
    } catch (const vek::host::InputError& error) {
        vek::host::fuzz::check_refusal(error.what());
    }
    return 0;
}
