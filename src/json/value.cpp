/*
 * Builds, moves, reads and destroys JSON values held as a kind tag beside a union. The tag alone
 * tells which union member is alive, so the factories, the moves and the destructor keep the two
 * in step. Moves and destruction all go through take_content and destroy_content, and the
 * accessors call require before they touch the union.
 */
#include "src/json/value.h"

#include "core/failure.h"

#include <new>
#include <utility>

namespace vek::json {

Value Value::boolean(bool value) noexcept {
    Value made(Kind::boolean);
    made.boolean_ = value;
    return made;
}

Value Value::unsigned_integer(std::uint64_t value) noexcept {
    Value made(Kind::unsigned_integer);
    made.unsigned_ = value;
    return made;
}

Value Value::signed_integer(std::int64_t value) noexcept {
    Value made(Kind::signed_integer);
    made.signed_ = value;
    return made;
}

Value Value::floating_point(double value) noexcept {
    Value made(Kind::floating_point);
    made.floating_ = value;
    return made;
}

Value Value::string(core::Text text) noexcept {
    // The private constructor sets only the tag and a zero integer, so no Text exists yet. It has
    // to be constructed in place, because assigning to string_ would use an object that was never
    // made.
    Value made(Kind::string);
    ::new (static_cast<void*>(&made.string_)) core::Text(std::move(text));
    return made;
}

Value Value::array(core::List<Value> items) noexcept {
    Value made(Kind::array);
    ::new (static_cast<void*>(&made.array_)) core::List<Value>(std::move(items));
    return made;
}

Value Value::object(Map members) noexcept {
    Value made(Kind::object);
    ::new (static_cast<void*>(&made.object_)) Map(std::move(members));
    return made;
}

Value::Value(Value&& other) noexcept : kind_(Kind::null), unsigned_(0) {
    take_content(other);
}

Value& Value::operator=(Value&& other) noexcept {
    // Without this test, a self-assignment would destroy the content and then take over a null
    // value.
    if (this != &other) {
        destroy_content();
        take_content(other);
    }
    return *this;
}

Value::~Value() {
    destroy_content();
}

void Value::take_content(Value& other) noexcept {
    kind_ = other.kind_;
    switch (kind_) {
    case Kind::string:
        ::new (static_cast<void*>(&string_)) core::Text(std::move(other.string_));
        break;
    case Kind::array:
        ::new (static_cast<void*>(&array_)) core::List<Value>(std::move(other.array_));
        break;
    case Kind::object:
        ::new (static_cast<void*>(&object_)) Map(std::move(other.object_));
        break;
    case Kind::boolean:
        boolean_ = other.boolean_;
        break;
    case Kind::unsigned_integer:
        unsigned_ = other.unsigned_;
        break;
    case Kind::signed_integer:
        signed_ = other.signed_;
        break;
    case Kind::floating_point:
        floating_ = other.floating_;
        break;
    case Kind::null:
        break;
    }
    // A moved-from text, list or map is still a live object, so its destructor has to run here
    // before the tag becomes null.
    other.destroy_content();
}

// Leaves the value null. Nested containers are released depth first; the reader's nesting
// budget bounds the depth of that recursion.
void Value::destroy_content() noexcept {
    switch (kind_) {
    case Kind::string:
        string_.~Text();
        break;
    case Kind::array:
        array_.~List();
        break;
    case Kind::object:
        object_.~Map();
        break;
    default:
        break;
    }
    // The null tag makes a repeated call harmless: a moved-from value comes through here again in
    // its own destructor and finds nothing to destroy.
    kind_ = Kind::null;
    unsigned_ = 0;
}

// Kinds must match exactly, with no numeric conversion: the value made by unsigned_integer(5)
// fails in as_signed_integer, although 5 would fit.
void Value::require(Kind kind) const {
    if (kind_ != kind) {
        core::fail("a JSON value was read as a kind it does not have");
    }
}

bool Value::as_boolean() const {
    require(Kind::boolean);
    return boolean_;
}

std::uint64_t Value::as_unsigned_integer() const {
    require(Kind::unsigned_integer);
    return unsigned_;
}

std::int64_t Value::as_signed_integer() const {
    require(Kind::signed_integer);
    return signed_;
}

double Value::as_floating_point() const {
    require(Kind::floating_point);
    return floating_;
}

const core::Text& Value::as_string() const {
    require(Kind::string);
    return string_;
}

const core::List<Value>& Value::as_array() const {
    require(Kind::array);
    return array_;
}

// The reference points into this value's own storage, so it ends when the value is assigned to,
// moved from or destroyed.
const Map& Value::as_object() const {
    require(Kind::object);
    return object_;
}

} // namespace vek::json
