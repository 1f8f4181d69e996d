/*
 * Takes typed values out of one parsed JSON object and turns what does not fit into an InputError
 * that begins with the line's place. The strict getters fetch their field through member, which
 * refuses a missing one, and check its JSON type before converting, because the JSON library would
 * otherwise throw its own exception or convert between number types. The getters that accept null
 * look for it first and leave the rest to a strict getter.
 */
#include "host/vek-host/batch/record_fields.h"

#include "host/vek-host/sys/errors.h"

namespace vek::host {

using Json = nlohmann::ordered_json;

namespace {

std::string quoted(const char* key) {
    return std::string("\"") + key + "\"";
}

std::string name_of(const char* key, std::string_view name) {
    return name.empty() ? std::string(key) : std::string(name);
}

} // namespace

std::string shown_value(const Json& value) {
    constexpr std::size_t kShownBytes = 80;
    std::string shown = value.dump(-1, ' ', true);
    // The text is plain ASCII by now, so the cut cannot split a character. A text of 81 bytes
    // becomes its first 80 and the three dots.
    if (shown.size() > kShownBytes) {
        shown.resize(kShownBytes);
        shown += "...";
    }
    return shown;
}

void RecordFields::refuse(const std::string& what) const {
    throw InputError(where_ + ": " + what);
}

void RecordFields::refuse_type(const char* key, const std::string& fault) const {
    if (wording_ == Wording::no_valid_field) {
        // This throws, so `fault` is used only in the other wording.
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
    // Null gives an empty string, but a missing field is still refused by member.
    return member(key).is_null() ? std::string() : text(key);
}

std::optional<std::string> RecordFields::text_unless_null(const char* key) const {
    if (!has(key) || object_.at(key).is_null()) {
        return std::nullopt;
    }
    return text(key);
}

std::uint64_t RecordFields::count(const char* key, std::string_view name) const {
    const Json& value = member(key);
    // The parser stores a whole number from 0 as unsigned, so -1, 3.0 and "3" are all refused
    // here.
    if (!value.is_number_unsigned()) {
        refuse_type(key, name_of(key, name) + " is not a count");
    }
    return value.get<std::uint64_t>();
}

Json RecordFields::figure(const char* key, FigureType type, std::string_view name) const {
    WideFigure read = read_wide_figure(member(key), type);
    switch (read.fault) {
    case WideFigure::Fault::none:
        break;
    case WideFigure::Fault::not_whole:
        // Does not return, so control never falls into the next case.
        refuse_type(key, name_of(key, name) + " " + read.why);
    case WideFigure::Fault::out_of_range:
        refuse(std::string(subject_) + "'s " + name_of(key, name) + " " + read.why);
    }
    return std::move(read.value);
}

Json RecordFields::figure_unless_null(const char* key, FigureType type,
                                      std::string_view name) const {
    if (!has(key) || object_.at(key).is_null()) {
        return nullptr;
    }
    return figure(key, type, name);
}

double RecordFields::number(const char* key) const {
    const Json& value = member(key);
    if (!value.is_number()) {
        refuse_type(key, name_of(key, {}) + " is not a number");
    }
    return value.get<double>();
}

} // namespace vek::host
