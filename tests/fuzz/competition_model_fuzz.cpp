// libFuzzer target over the reader of SAT competition output, under a small memory limit. The
// first two bytes of an input give the challenge's variable count, the rest is the output. Every
// input ends in a model, a reason why there is none, or a refusal with a message, without a
// sanitizer report or a leak; a model gives each variable 0 or 1.
#include "host/vek-host/io/competition_model.h"
#include "host/vek-host/sys/errors.h"
#include "tests/fuzz/host_reader_fuzz.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vek::host::fuzz::require;
    vek::host::set_memory_limit(vek::host::fuzz::kReaderMemoryLimit);
    if (size < 2) {
        return 0;
    }
    std::uint64_t num_variables = std::uint64_t{data[0]} | std::uint64_t{data[1]} << 8;
    vek::host::TextOfString text(
        std::string_view(reinterpret_cast<const char*>(data + 2), size - 2), "model.out");
    try {
        vek::host::CompetitionModel model = vek::host::read_competition_model(text, num_variables);
        require(model.assignment.has_value() == model.refusal.empty(),
                "a model or a reason, not both");
        if (model.assignment) {
            require(model.assignment->size() == num_variables, "one value per variable");
            for (std::uint8_t value : *model.assignment) {
                require(value <= 1, "values are 0 and 1");
            }
        }
    } catch (const vek::host::InputError& error) {
        vek::host::fuzz::check_refusal(error.what());
    }
    return 0;
}
