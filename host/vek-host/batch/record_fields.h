// The fields of one object of a JSON line read back, each taken with the type its writer gives
// it, and refused as an InputError "<where>: <what>" when it is not there so. merge and audit
// have always worded these refusals differently, and each keeps its words: merge says of a
// summary that it "has no valid" field, whatever is wrong with the field; audit says of a record
// that it "has no" field, or what the field is not. A 64-bit figure outside its range is said to
// be so in either wording, with its value.
#pragma once

#include "host/vek-host/batch/wide_figure.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vek::host {

// A value of a line as a refusal or a verdict quotes it: as compact JSON with every character
// beyond printable ASCII escaped, so that it reaches a terminal as text, and cut short after 80
// bytes with "...", which a seed or a digest in its quotes fits in: a line may hold a value of
// any length.
std::string shown_value(const nlohmann::ordered_json& value);

class RecordFields {
public:
    enum class Wording {
        // `<subject> has no valid "<key>"`.
        no_valid_field,
        // `<subject> has no "<key>"`, or what the field is not: `<subject>'s "<key>" is not a
        // string`, `<subject>'s <name> is not a count`, `<subject>'s <name> <value> is not a
        // whole number written as ...` (wide_figure.h).
        missing_or_not,
    };

    // `where` begins every refusal ("<input> line <n>"), `subject` names the object in it ("the
    // summary", "the record"). The object is referred to, not copied: it outlives its fields.
    RecordFields(const nlohmann::ordered_json& object, std::string where, std::string_view subject,
                 Wording wording)
        : object_(object), where_(std::move(where)), subject_(subject), wording_(wording) {}

    [[noreturn]] void refuse(const std::string& what) const;

    // The object itself.
    const nlohmann::ordered_json& whole() const noexcept { return object_; }
    bool has(const char* key) const { return object_.is_object() && object_.contains(key); }
    // The field, of any type.
    const nlohmann::ordered_json& member(const char* key) const;
    // The field as an object whose fields are read and refused alike.
    RecordFields object(const char* key) const { return nested(member(key)); }
    // A value within the object (an element of a field's list), read and refused alike.
    RecordFields nested(const nlohmann::ordered_json& value) const {
        return RecordFields(value, where_, subject_, wording_);
    }

    std::string text(const char* key) const;
    // A string, or empty for null.
    std::string text_or_empty(const char* key) const;
    // A string, or none when the field is null or missing.
    std::optional<std::string> text_unless_null(const char* key) const;
    // `name` names the field in the wording missing_or_not; the key when it is empty.
    std::uint64_t count(const char* key, std::string_view name = {}) const;
    // A 64-bit figure of its type, in either form a record gives it (wide_figure.h), as a JSON
    // integer; refused when missing, of neither form, or outside the type's range.
    nlohmann::ordered_json figure(const char* key, FigureType type,
                                  std::string_view name = {}) const;
    // The same, null when the field is null or missing.
    nlohmann::ordered_json figure_unless_null(const char* key, FigureType type,
                                              std::string_view name = {}) const;
    double number(const char* key) const;

private:
    // Refuses the field for its type: `<subject>'s <fault>` in the wording missing_or_not.
    [[noreturn]] void refuse_type(const char* key, const std::string& fault) const;

    const nlohmann::ordered_json& object_;
    std::string where_;
    std::string_view subject_;
    Wording wording_;
};

} // namespace vek::host
