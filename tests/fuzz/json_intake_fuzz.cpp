// libFuzzer target over the hyperparameter reader, in the plain build on the host heap. Every
// input must end in an accepted map or a diagnostic, without a sanitizer report or a leak, and
// each run checks beyond that:
// - an accepted text has the keys of every map, nested ones included, strictly ascending;
// - a rejected text has a non-empty message and a position inside the text, and no map;
// - an independent JSON reader agrees on acceptance, but where the two readers' rules differ
//   (nesting budget, byte order mark, zero bytes), and on every value of an accepted map;
// - once the results and the scratch buffer are released, the memory counter is back at its
//   start value.
#include "src/json/intake.h"

#include <talvex/module.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

namespace {

using vek::json::Diagnostic;
using vek::json::IntakeResult;
using vek::json::Map;
using vek::json::Value;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

void check_value(const Value& value);

void check_map(const Map& map) {
    std::string_view previous;
    bool first = true;
    for (const vek::json::Entry& entry : map.entries()) {
        // string_view compares as unsigned bytes, a proper prefix first: the map's own order.
        require(first || previous < entry.key.view(), "map keys strictly ascending");
        previous = entry.key.view();
        first = false;
        check_value(entry.value);
    }
}

void check_value(const Value& value) {
    if (value.kind() == Value::Kind::object) {
        check_map(value.as_object());
    } else if (value.kind() == Value::Kind::array) {
        for (const Value& item : value.as_array()) {
            check_value(item);
        }
    }
}

// The line and column name the end of a prefix of the text: line L starts after the (L-1)th line
// feed, and the column's bytes from there hold no line feed.
void check_position(std::span<const std::uint8_t> text, const Diagnostic& diagnostic) {
    require(!diagnostic.message.empty(), "a diagnostic has a message");
    require(diagnostic.line >= 1, "lines count from 1");
    std::uint64_t line_start = 0;
    for (std::uint64_t line = 1; line < diagnostic.line; ++line) {
        while (line_start < text.size() && text[line_start] != '\n') {
            ++line_start;
        }
        require(line_start < text.size(), "the line exists in the text");
        ++line_start;
    }
    require(diagnostic.column <= text.size() - line_start, "the column lies within the text");
    for (std::uint64_t i = line_start; i < line_start + diagnostic.column; ++i) {
        require(text[i] != '\n', "the column lies within its line");
    }
}

bool begins_with_object(std::span<const std::uint8_t> text) {
    for (std::uint8_t byte : text) {
        if (byte != ' ' && byte != '\t' && byte != '\n' && byte != '\r') {
            return byte == '{';
        }
    }
    return false;
}

bool same_value(const Value& value, const nlohmann::json& expected);

// std::map orders the independent reader's keys byte by byte as unsigned values too, so both
// maps are walked side by side.
bool same_map(const Map& map, const nlohmann::json& expected) {
    if (!expected.is_object() || expected.size() != map.size()) {
        return false;
    }
    auto other = expected.items().begin();
    for (const vek::json::Entry& entry : map.entries()) {
        if (entry.key.view() != other.key() || !same_value(entry.value, other.value())) {
            return false;
        }
        ++other;
    }
    return true;
}

bool same_value(const Value& value, const nlohmann::json& expected) {
    switch (value.kind()) {
    case Value::Kind::null:
        return expected.is_null();
    case Value::Kind::boolean:
        return expected.is_boolean() && expected.get<bool>() == value.as_boolean();
    case Value::Kind::unsigned_integer:
        return expected.is_number_unsigned() &&
               expected.get<std::uint64_t>() == value.as_unsigned_integer();
    case Value::Kind::signed_integer:
        return expected.is_number_integer() && !expected.is_number_unsigned() &&
               expected.get<std::int64_t>() == value.as_signed_integer();
    case Value::Kind::floating_point: {
        double number = value.as_floating_point();
        // The independent reader takes -0 for the integer 0; here it is the negative zero.
        if (number == 0 && std::signbit(number) && expected.is_number_integer()) {
            return expected.get<std::int64_t>() == 0;
        }
        return expected.is_number_float() && expected.get<double>() == number &&
               std::signbit(expected.get<double>()) == std::signbit(number);
    }
    case Value::Kind::string:
        return expected.is_string() &&
               expected.get_ref<const std::string&>() == value.as_string().view();
    case Value::Kind::array: {
        std::span<const Value> items = value.as_array().span();
        if (!expected.is_array() || expected.size() != items.size()) {
            return false;
        }
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!same_value(items[i], expected[i])) {
                return false;
            }
        }
        return true;
    }
    case Value::Kind::object:
        return same_map(value.as_object(), expected);
    }
    return false;
}

// The independent reader accepts any top-level value, nests without limit, skips a leading byte
// order mark and takes a zero byte for the end of the text; where none of that applies, the two
// must agree.
void check_agreement(std::span<const std::uint8_t> text, const IntakeResult& result) {
    nlohmann::json expected = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    bool independent = !expected.is_discarded();
    if (result.accepted) {
        require(independent, "an accepted text is JSON to the independent reader");
        require(same_map(result.map, expected), "both readers read the same map");
        return;
    }
    bool byte_order_mark =
        text.size() >= 3 && text[0] == 0xef && text[1] == 0xbb && text[2] == 0xbf;
    bool zero_byte = std::find(text.begin(), text.end(), 0) != text.end();
    if (independent && begins_with_object(text) && !byte_order_mark && !zero_byte) {
        require(result.diagnostic.message.view() == vek::json::message::kRecursionLimitExceeded,
                "an object the independent reader accepts is refused only for its nesting");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> text(data, size);
    std::int64_t start = __curr_memory_usage;
    {
        vek::core::Text scratch;
        IntakeResult result = vek::json::read_hyperparameters(text, scratch);
        scratch.release();
        if (result.accepted) {
            check_map(result.map);
        } else {
            require(result.map.size() == 0, "a rejection keeps no partial map");
            check_position(text, result.diagnostic);
        }
        check_agreement(text, result);
    }
    require(__curr_memory_usage == start, "the counters are back at their start value");
    return 0;
}
