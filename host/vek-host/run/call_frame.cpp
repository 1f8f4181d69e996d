#include "host/vek-host/run/call_frame.h"

#include "host/vek-host/sys/byte_frame.h"

#include <cstring>
#include <span>
#include <vector>

namespace vek::host {
namespace {

template <typename T>
void append_array(std::string& out, std::span<const T> values) {
    append_bytes(out, {reinterpret_cast<const char*>(values.data()), values.size_bytes()});
}

// The values of an array that append_array wrote, into `values`; false when the bytes are not
// a whole number of values.
template <typename T>
bool read_array(ByteReader& reader, std::vector<T>& values) {
    std::string_view bytes = reader.bytes();
    if (bytes.size() % sizeof(T) != 0) {
        return false;
    }
    values.resize(bytes.size() / sizeof(T));
    if (!bytes.empty()) { // an empty array may lie at no address at all
        std::memcpy(values.data(), bytes.data(), bytes.size());
    }
    return true;
}

} // namespace

void append_call_frame(std::string& out, const FramedCall& call, const FlatChallenge& challenge) {
    append_i64(out, call.fuel);
    append_u64(out, call.hyperparameters ? 1 : 0);
    if (call.hyperparameters) {
        append_bytes(out, *call.hyperparameters);
    }
    append_u64(out, call.lent_bytes);
    append_bytes(out,
                 {reinterpret_cast<const char*>(challenge.seed.data()), challenge.seed.size()});
    append_u64(out, challenge.num_variables);
    append_array(out, challenge.clause_ends());
    append_array(out, challenge.literals());
}

bool decode_call_frame(std::string_view bytes, FramedCall& call, FlatChallenge& challenge) {
    ByteReader reader(bytes);
    call.fuel = reader.i64();
    call.hyperparameters.reset();
    if (reader.u64() != 0) {
        call.hyperparameters = std::string(reader.bytes());
    }
    call.lent_bytes = reader.u64();
    std::string_view seed = reader.bytes();
    std::uint64_t num_variables = reader.u64();
    // Copies of the arrays on their own alignment, kept from call to call.
    static std::vector<std::size_t> ends;
    static std::vector<std::int32_t> literals;
    if (!read_array(reader, ends) || !read_array(reader, literals) || !reader.complete() ||
        !reader.at_end() || seed.size() != challenge.seed.size()) {
        return false;
    }
    std::memcpy(challenge.seed.data(), seed.data(), seed.size());
    challenge.num_variables = num_variables;
    return challenge.assign_clauses(literals, ends);
}

} // namespace vek::host
