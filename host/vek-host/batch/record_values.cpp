/*
 * Checks a parsed record against tables that give each known key the kind of value it may hold.
 * check_record_values hands the whole record and kRecord to check_fields, which looks up the keys
 * it finds, asks fault whether each value is of its key's kind, and descends into nested objects
 * through the table the field points to. An unknown key or an unfitting value goes to
 * RecordFields::refuse with its dotted path. The walk goes by the keys present, so a missing field
 * passes.
 */
#include "host/vek-host/batch/record_values.h"

#include "host/vek-host/io/seed_hex.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace vek::host {
namespace {

using Json = nlohmann::ordered_json;

// Each kind has its case in fault. Null is taken by the kinds ending in _or_null and by consumed;
// read_elsewhere passes whatever the value is, and the others refuse null. A text may be empty, a
// name may not.
enum class Kind {
    count,
    count_or_null,
    ratio,
    byte_count_or_null,
    integer,
    consumed,
    text,
    text_or_null,
    name,
    seed,
    sha256,
    sha256_or_null,
    status,
    verdict,
    source,
    record_kind,
    boolean,
    seconds_or_null,
    milliseconds,
    // Read by check_wide_figures or check_schema_version, in their words.
    read_elsewhere,
    object,
    object_or_null,
};

// One row of a table. members is the table of the object the key holds, null for a plain value. A
// row of kind object or object_or_null needs one: without it check_fields would accept the object
// whatever its keys.
struct Field {
    std::string_view key;
    Kind kind;
    const std::vector<Field>* members = nullptr;
};

// budget and remaining are listed so that their keys are not refused as unknown; this table puts
// no condition on their values.
const std::vector<Field> kFuel = {
    {"budget", Kind::read_elsewhere},
    {"consumed", Kind::consumed},
    {"remaining", Kind::read_elsewhere},
};
const std::vector<Field> kMemory = {
    {"current", Kind::integer},
    {"peak", Kind::integer},
    {"total", Kind::integer},
};
const std::vector<Field> kHostHeap = {
    {"peak", Kind::count},
    {"allocations", Kind::count},
};
const std::vector<Field> kLastReport = {
    {"satisfies", Kind::boolean},
    {"verdict", Kind::verdict},
    {"unsatisfied_clauses", Kind::count},
    {"first_unsatisfied_clause", Kind::count},
    {"length", Kind::count},
    {"variable", Kind::count},
};
const std::vector<Field> kOutOfMemory = {
    {"request", Kind::count},
    {"alignment", Kind::count},
    {"in_use", Kind::integer},
    {"limit", Kind::count},
};
// The digest and the two sizes may not be null here, while kRecord lets the same keys of a call
// line be null.
const std::vector<Field> kChallenge = {
    {"source", Kind::source},         {"track", Kind::name}, {"file", Kind::name},
    {"formula_sha256", Kind::sha256}, {"seed", Kind::seed},  {"num_variables", Kind::count},
    {"num_clauses", Kind::count},
};
// Every field of a call line and of solve's record: a call line has no challenge, solve's
// record no index, seed, track, file or size of its own.
const std::vector<Field> kRecord = {
    {"record", Kind::record_kind},
    {"schema_version", Kind::read_elsewhere},
    {"index", Kind::count},
    {"seed", Kind::seed},
    {"track", Kind::name},
    {"clause_ratio", Kind::ratio},
    {"file", Kind::name},
    {"formula_sha256", Kind::sha256_or_null},
    {"num_variables", Kind::count_or_null},
    {"num_clauses", Kind::count_or_null},
    {"challenge", Kind::object, &kChallenge},
    {"module_sha256", Kind::sha256},
    {"metering_sha256", Kind::sha256_or_null},
    {"hyperparameters", Kind::text_or_null},
    {"timeout_s", Kind::seconds_or_null},
    {"memory_limit", Kind::byte_count_or_null},
    {"status", Kind::status},
    {"solved", Kind::boolean},
    {"error", Kind::text_or_null},
    {"reports", Kind::count_or_null},
    {"last_report", Kind::object_or_null, &kLastReport},
    {"fuel", Kind::object, &kFuel},
    {"runtime_signature", Kind::read_elsewhere},
    {"memory", Kind::object_or_null, &kMemory},
    {"host_heap", Kind::object_or_null, &kHostHeap},
    {"out_of_memory", Kind::object, &kOutOfMemory},
    {"wall_time_ms", Kind::milliseconds},
    {"module_stderr", Kind::text},
    {"solution", Kind::text_or_null},
};

// The JSON parser stores a whole number up to 2^64-1 as unsigned, a negative one as signed, and a
// larger one or one with a fraction part as floating point. So 7 is a count, while -7, 7.0 and
// 18446744073709551616 are not.
bool is_count(const Json& value) {
    return value.is_number_unsigned();
}

// is_number_integer holds for signed and unsigned storage alike, and only the unsigned can exceed
// the int64_t range: 9223372036854775807 passes, 9223372036854775808 does not.
bool is_integer(const Json& value) {
    return value.is_number_integer() &&
           (!value.is_number_unsigned() ||
            value.get<std::uint64_t>() <= std::uint64_t{std::numeric_limits<std::int64_t>::max()});
}

// The form is whatever parse_seed_hex accepts, and the parsed seed is dropped. Only
// invalid_argument means a bad seed; another exception goes on to the caller.
bool is_seed(const Json& value) {
    if (!value.is_string()) {
        return false;
    }
    try {
        parse_seed_hex(value.get<std::string>());
    } catch (const std::invalid_argument&) {
        return false;
    }
    return true;
}

bool is_sha256(const Json& value) {
    if (!value.is_string()) {
        return false;
    }
    const std::string& text = value.get_ref<const std::string&>();
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// The type test must come first, as get_ref throws on a value that is not a string. The match is
// exact, so "Solved" is not "solved".
bool is_one_of(const Json& value, std::initializer_list<std::string_view> names) {
    return value.is_string() && std::find(names.begin(), names.end(),
                                          value.get_ref<const std::string&>()) != names.end();
}

// What a value of the kind is, for the refusal; empty when `value` is one.
std::string_view fault(Kind kind, const Json& value) {
    // An empty answer means that the value fits, so a description given as `what` must not be
    // empty.
    auto unless = [](bool holds, std::string_view what) { return holds ? "" : what; };
    // There is no default case: a kind added without a case here would reach the final return, and
    // its values would pass unchecked.
    switch (kind) {
    case Kind::count:
        return unless(is_count(value), "a count, a whole number in 0..18446744073709551615");
    case Kind::count_or_null:
        return unless(value.is_null() || is_count(value),
                      "null or a count, a whole number in 0..18446744073709551615");
    case Kind::ratio:
        return unless(is_count(value) &&
                          value.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max(),
                      "a clause ratio in thousandths, a whole number in 0..4294967295");
    case Kind::byte_count_or_null:
        return unless(value.is_null() || (is_count(value) && value.get<std::uint64_t>() > 0),
                      "null or a byte count, a whole number in 1..18446744073709551615");
    case Kind::integer:
        return unless(is_integer(value),
                      "a whole number in -9223372036854775808..9223372036854775807");
    // Both tests are needed: is_count drops -1, and is_integer drops 9223372036854775808, a count
    // too large for an int64_t.
    case Kind::consumed:
        return unless(value.is_null() || (is_count(value) && is_integer(value)),
                      "null or a count in 0..9223372036854775807");
    case Kind::text:
        return unless(value.is_string(), "a string");
    case Kind::text_or_null:
        return unless(value.is_null() || value.is_string(), "null or a string");
    case Kind::name:
        if (!value.is_string()) {
            return "a string";
        }
        if (value.get_ref<const std::string&>().empty()) {
            return "a name, not empty: an empty one would name the default";
        }
        return unless(value.get_ref<const std::string&>().find('\0') == std::string::npos,
                      "a name without a NUL byte: a path is read only up to one");
    case Kind::seed:
        return unless(is_seed(value), "a seed, 64 hexadecimal digits");
    case Kind::sha256:
        return unless(is_sha256(value), "a SHA-256 digest, 64 lower-case hexadecimal digits");
    case Kind::sha256_or_null:
        return unless(value.is_null() || is_sha256(value),
                      "null or a SHA-256 digest, 64 lower-case hexadecimal digits");
    case Kind::status:
        return unless(is_one_of(value, {"solved", "not_solved", "out_of_fuel", "out_of_memory",
                                        "timed_out", "error"}),
                      "a status: solved, not_solved, out_of_fuel, out_of_memory, timed_out or "
                      "error");
    case Kind::verdict:
        return unless(
            is_one_of(value, {"satisfies", "unsatisfied", "wrong_length", "invalid_value"}),
            "a verdict: satisfies, unsatisfied, wrong_length or invalid_value");
    case Kind::source:
        return unless(is_one_of(value, {"track", "dimacs", "challenge"}),
                      "a source: track, dimacs or challenge");
    case Kind::record_kind:
        return unless(is_one_of(value, {"call", "solve"}), "a record's kind: call or solve");
    case Kind::boolean:
        return unless(value.is_boolean(), "true or false");
    case Kind::seconds_or_null:
        return unless(value.is_null() || (value.is_number() && value.get<double>() > 0),
                      "null or a positive number of seconds");
    case Kind::milliseconds:
        return unless(value.is_number() && value.get<double>() >= 0,
                      "a number of milliseconds from 0");
    case Kind::object:
        return unless(value.is_object(), "an object");
    case Kind::object_or_null:
        return unless(value.is_null() || value.is_object(), "null or an object");
    case Kind::read_elsewhere:
        break;
    }
    return "";
}

void check_fields(const Json& object, const std::vector<Field>& fields, const std::string& prefix,
                  const RecordFields& record) {
    for (const auto& [key, value] : object.items()) {
        auto field = std::find_if(fields.begin(), fields.end(),
                                  [&](const Field& known) { return known.key == key; });
        // refuse must not return here: `field` is the end iterator, and the next step reads its
        // kind.
        if (field == fields.end()) {
            record.refuse("the record's field " + shown_value(prefix + key) +
                          " is none that vek-host writes");
        }
        if (std::string_view what = fault(field->kind, value); !what.empty()) {
            record.refuse("the record's " + prefix + key + " " + shown_value(value) + " is not " +
                          std::string(what));
        }
        // A null that object_or_null let through has no members to walk, hence the second test.
        if (field->members && value.is_object()) {
            check_fields(value, *field->members, prefix + key + ".", record);
        }
    }
}

} // namespace

void check_record_values(const RecordFields& record) {
    check_fields(record.whole(), kRecord, "", record);
}

} // namespace vek::host
