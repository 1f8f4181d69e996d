// libFuzzer target over the hyperparameter reader, in the plain build on the host heap. Every
// input must end in an accepted map or a diagnostic, without a sanitizer report or a leak, and
// each run checks beyond that:
// - an accepted text has the keys of every map, nested ones included, strictly ascending;
// - a rejected text has a non-empty message and a position inside the text, and no map;
// - an independent JSON reader agrees on acceptance, but where this reader's limits differ
//   (nesting budget, byte order mark);
// - once the results and the scratch buffer are released, the memory counter is back at its
//   start value.
#include "src/json/intake.h"

#include <talvex/module.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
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

// The independent reader accepts any top-level value, nests without limit, skips a leading byte
// order mark and takes a zero byte for the end of the text; where none of that applies, the two
// must agree.
void check_agreement(std::span<const std::uint8_t> text, const IntakeResult& result) {
    bool independent = nlohmann::json::accept(text.begin(), text.end());
    if (result.accepted) {
        require(independent, "an accepted text is JSON to the independent reader");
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
