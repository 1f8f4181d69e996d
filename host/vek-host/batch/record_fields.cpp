#include "host/vek-host/batch/record_fields.h"

#include "host/vek-host/sys/errors.h"

#include <charconv>

namespace vek::host {

using Json = nlohmann::ordered_json;

namespace {

std::string quoted(const char* key) {
    return std::string("\"") + key + "\"";
}

std::string name_of(const char* key, std::string_view name) {
    return name.empty() ? std::string(key) : std::string(name);
}

// A string of decimal digits, with a '-' before them for a negative one, as the integer it
// writes; any other value as it is, and null for any other string or one beyond 64 bits.
Json decimal_as_number(const Json& value) {
    if (!value.is_string()) {
        return value;
    }
    const std::string& text = value.get_ref<const std::string&>();
    std::string_view digits = std::string_view(text).substr(text.starts_with('-') ? 1 : 0);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos ||
        (digits.size() > 1 && digits.front() == '0')) {
        return nullptr;
    }
    const char* end = text.data() + text.size();
    if (digits.size() < text.size()) {
        std::int64_t negative = 0;
        auto [stop, error] = std::from_chars(text.data(), end, negative);
        return error == std::errc() && stop == end ? Json(negative) : Json();
    }
    std::uint64_t count = 0;
    auto [stop, error] = std::from_chars(text.data(), end, count);
    return error == std::errc() && stop == end ? Json(count) : Json();
}

} // namespace

void RecordFields::refuse(const std::string& what) const {
    throw InputError(where_ + ": " + what);
}

void RecordFields::refuse_type(const char* key, const std::string& fault) const {
    if (wording_ == Wording::no_valid_field) {
        refuse(std::string(subject_) + " has no valid " + quoted(key));
    }
    refuse(std::string(subject_) + "'s " + fault);
}

const Json& RecordFields::member(const char* key) const {
    if (!has(key)) {
        refuse(std::string(subject_) + " has no " +
               (wording_ == Wording::no_valid_field ? "valid " : "") + quoted(key));
    }
    return object_.at(key);
}

std::string RecordFields::text(const char* key) const {
    const Json& value = member(key);
    if (!value.is_string()) {
        refuse_type(key, quoted(key) + " is not a string");
    }
    return value.get<std::string>();
}

std::string RecordFields::text_or_empty(const char* key) const {
    return member(key).is_null() ? std::string() : text(key);
}

std::optional<std::string> RecordFields::text_unless_null(const char* key) const {
    if (!has(key) || object_.at(key).is_null()) {
        return std::nullopt;
    }
    return text(key);
}

std::uint64_t RecordFields::count(const char* key, std::string_view name) const {
    return count_in(key, member(key), name);
}

std::int64_t RecordFields::whole_number(const char* key, std::string_view name) const {
    return whole_number_in(key, member(key), name);
}

std::uint64_t RecordFields::wide_count(const char* key, std::string_view name) const {
    return count_in(key, decimal_as_number(member(key)), name);
}

std::int64_t RecordFields::wide_whole_number(const char* key, std::string_view name) const {
    return whole_number_in(key, decimal_as_number(member(key)), name);
}

std::uint64_t RecordFields::count_in(const char* key, const Json& value,
                                     std::string_view name) const {
    if (!value.is_number_unsigned()) {
        refuse_type(key, name_of(key, name) + " is not a count");
    }
    return value.get<std::uint64_t>();
}

std::int64_t RecordFields::whole_number_in(const char* key, const Json& value,
                                           std::string_view name) const {
    if (!value.is_number_integer()) {
        refuse_type(key, name_of(key, name) + " is not a whole number");
    }
    return value.get<std::int64_t>();
}

double RecordFields::number(const char* key) const {
    const Json& value = member(key);
    if (!value.is_number()) {
        refuse_type(key, name_of(key, {}) + " is not a number");
    }
    return value.get<double>();
}

} // namespace vek::host
