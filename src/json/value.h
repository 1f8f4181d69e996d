// JSON values and the ordered map that holds the hyperparameters. Every value owns its storage,
// which comes from the accounting layer through core::List and core::Text, and releases it when
// it is destroyed, also while a failure unwinds through its owner.
#pragma once

#include "core/list.h"
#include "core/text.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vek::json {

class Value;
struct Entry;

} // namespace vek::json

namespace vek::core {

// Values and entries hold only lists, texts and plain scalars, so their bytes can be moved when a
// list reallocates. Declared here because the recursive types are still incomplete when the lists
// inside them are instantiated.
template <>
struct IsTriviallyRelocatable<json::Value> : std::true_type {};
template <>
struct IsTriviallyRelocatable<json::Entry> : std::true_type {};

} // namespace vek::core

namespace vek::json {

// An ordered map from text keys to values. Entries are kept sorted by their keys, compared byte by
// byte as unsigned values, a proper prefix before the longer key; a key occurs at most once.
// Lookup searches the sorted entries by bisection.
class Map {
public:
    Map() noexcept = default;

    // The map of an object's members, given in text order. Of members with the same key the last
    // one is kept, as if each member had been inserted in turn, replacing the value before it;
    // the earlier values are released here.
    static Map from_members(core::List<Entry> members);

    // The value stored under `key`, or null when there is none.
    const Value* find(const std::string_view& key) const noexcept;

    std::uint64_t size() const noexcept { return entries_.size(); }
    std::span<const Entry> entries() const noexcept { return entries_.span(); }

private:
    explicit Map(core::List<Entry> entries) noexcept : entries_(std::move(entries)) {}

    core::List<Entry> entries_;
};

class Value {
public:
    enum class Kind : std::uint8_t {
        null,
        boolean,
        unsigned_integer,
        signed_integer,
        floating_point,
        string,
        array,
        object,
    };

    // The null value.
    Value() noexcept : kind_(Kind::null), unsigned_(0) {}
    static Value boolean(bool value) noexcept;
    static Value unsigned_integer(std::uint64_t value) noexcept;
    static Value signed_integer(std::int64_t value) noexcept;
    static Value floating_point(double value) noexcept;
    static Value string(core::Text text) noexcept;
    static Value array(core::List<Value> items) noexcept;
    static Value object(Map members) noexcept;

    // A moved-from value is null.
    Value(Value&& other) noexcept;
    Value& operator=(Value&& other) noexcept;
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    ~Value();

    Kind kind() const noexcept { return kind_; }

    // Reading the content as a kind the value does not have is an unrecoverable error.
    bool as_boolean() const;
    std::uint64_t as_unsigned_integer() const;
    std::int64_t as_signed_integer() const;
    double as_floating_point() const;
    std::string_view as_string() const;
    std::span<const Value> as_array() const;
    const Map& as_object() const;

private:
    explicit Value(Kind kind) noexcept : kind_(kind), unsigned_(0) {}
    void require(Kind kind) const;
    // Moves the content of `other` into this value, whose own content is already gone.
    void take_content(Value& other) noexcept;
    void destroy_content() noexcept;

    Kind kind_;
    union {
        bool boolean_;
        std::uint64_t unsigned_;
        std::int64_t signed_;
        double floating_;
        core::Text string_;
        core::List<Value> array_;
        Map object_;
    };
};

// One member of a map: its key and its value.
struct Entry {
    core::Text key;
    Value value;
};

} // namespace vek::json
