// libFuzzer target over the solution text decoder, under a small memory limit. The first two
// bytes of an input give the most variables the solution may hold (as a challenge bounds it),
// the rest is the text. Every input ends in an assignment or a refusal with a message, without
// a sanitizer report, a leak or an allocation beyond the bound; an accepted assignment holds
// only 0 and 1, no more values than allowed, and encodes to a text that decodes to it again.
#include "host/vek-host/io/solution_codec.h"
#include "host/vek-host/sys/errors.h"
#include "tests/fuzz/host_reader_fuzz.h"

#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vek::host::fuzz::require;
    vek::host::set_memory_limit(vek::host::fuzz::kReaderMemoryLimit);
    if (size < 2) {
        return 0;
    }
    std::uint64_t max_variables = std::uint64_t{data[0]} | std::uint64_t{data[1]} << 8;
    std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    try {
        std::vector<std::uint8_t> assignment = vek::host::decode_solution(text, max_variables);
        require(assignment.size() <= max_variables, "no more values than allowed");
        for (std::uint8_t value : assignment) {
            require(value <= 1, "values are 0 and 1");
        }
        require(vek::host::decode_solution(vek::host::encode_solution(assignment)) == assignment,
                "the assignment's own text decodes to it");
    } catch (const vek::host::InputError& error) {
        vek::host::fuzz::check_refusal(error.what());
    }
    return 0;
}
