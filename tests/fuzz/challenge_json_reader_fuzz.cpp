// libFuzzer target over the challenge JSON reader, under a small memory limit: every input ends
// in a challenge or a refusal with a message, without a sanitizer report, a leak or an
// allocation beyond the bound, and every clause of an accepted challenge is closed.
#include "host/vek-host/io/challenge_json_reader.h"
#include "host/vek-host/sys/errors.h"
#include "tests/fuzz/host_reader_fuzz.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vek::host::set_memory_limit(vek::host::fuzz::kReaderMemoryLimit);
    vek::host::TextOfString input(std::string_view(reinterpret_cast<const char*>(data), size),
                                  "input");
    try {
        vek::host::FlatChallenge challenge = vek::host::read_challenge_json(input, "input");
        vek::host::fuzz::require(challenge.open_clause_length() == 0, "every clause is closed");
    } catch (const vek::host::InputError& error) {
        vek::host::fuzz::check_refusal(error.what());
    }
    return 0;
}
