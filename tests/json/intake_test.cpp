// The hyperparameter reader through the plain build: which texts it accepts, the map it builds,
// and the exact diagnostic (message, line, column) of each rejection.
#include "src/json/intake.h"

#include <talvex/module.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

using vek::json::IntakeResult;
using vek::json::Map;
using vek::json::Value;
using Kind = vek::json::Value::Kind;

// Runs the intake the way the entry point does (the scratch buffer is released right after
// it), and proves at the end of each test that releasing the results gives back every byte.
class IntakeTest : public ::testing::Test {
protected:
    // The last result still owns its storage, so it is dropped before the counter is compared with
    // its value at the start of the test.
    void TearDown() override {
        result_ = IntakeResult();
        EXPECT_EQ(__curr_memory_usage, start_) << "storage outlived the intake's results";
    }

    // Reads one text and leaves the outcome in result_, with the bytes it holds in held_. The
    // returned reference, and whatever was taken from map(), belongs to that one result, so a test
    // must finish with it before it reads again.
    const IntakeResult& read(std::string_view text) {
        // The previous result goes before the counter is sampled; otherwise its release would be
        // subtracted from what the new one holds.
        result_ = IntakeResult();
        std::int64_t before = __curr_memory_usage;
        vek::core::Text scratch;
        // The length travels with the pointer, so a text may contain zero bytes and needs no
        // terminator.
        result_ = vek::json::read_hyperparameters(
            {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, scratch);
        // The scratch buffer is released before measuring, so that held_ counts the result alone.
        scratch.release();
        held_ = __curr_memory_usage - before;
        return result_;
    }
    // Refers into result_, so each read changes what it shows.
    const Map& map() const { return result_.map; }

    // Initialised when the fixture is constructed, ahead of the test body, so it is the baseline
    // for everything the test reads. GoogleTest makes a new fixture for each test, which gives
    // each its own baseline.
    std::int64_t start_ = __curr_memory_usage;
    IntakeResult result_;
    // Bytes the last result holds: its map's, or its diagnostic's.
    std::int64_t held_ = 0;
};

// Looks a key up and, when it is absent, records a failure and returns a stand-by value instead of
// dereferencing null.
const Value& member(const Map& map, std::string_view key) {
    const Value* value = map.find(key);
    if (value == nullptr) {
        ADD_FAILURE() << "no member " << key;
        // Static, because the caller receives a reference that must outlive this call.
        static const Value missing;
        return missing;
    }
    return *value;
}

// Builds nested texts from an opening or closing piece; a count of zero gives an empty string.
std::string repeated(std::string_view piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += piece;
    }
    return out;
}

// One malformed text and the diagnostic it must give.
struct Rejection {
    // An owning string with a length, since one of the texts contains a zero byte.
    std::string text;
    std::string message;
    // Starts at 1 and goes up with each line feed, so a text ending in a line feed is reported on
    // the line after it.
    std::uint64_t line;
    // Bytes counted on that line, not characters: the two bytes of a broken UTF-8 sequence count
    // as two. It is 0 when nothing on the line has been counted, as for the empty text.
    std::uint64_t column;
};

// One row per message at least. Where the counted part ends: at an unexpected byte or the end
// of the text, with that byte; inside a token, with what has been consumed.
const std::vector<Rejection>& rejections() {
    // Columns of the generated rows follow from their lengths. The object's opening takes 5 bytes,
    // so 127 brackets end at 5 + 127 = 132; 126 nested openings of 5 bytes and one more brace end
    // at 5 + 630 + 1 = 636. The long integer ends at 7 + 400 = 407, its last digit, not the
    // bracket after it. A top-level array is reported before its bracket is counted, hence column
    // 0.
    static const std::vector<Rejection> table = {
        // The document: nothing, something other than an object, something after it.
        {"", "EOF while parsing a value", 1, 0},
        {"   ", "EOF while parsing a value", 1, 3},
        {" \t\r\n", "EOF while parsing a value", 2, 0},
        {"\f{}", "expected value", 1, 1},
        {"\xC2\xA0{}", "expected value", 1, 1},
        {"\v{}", "expected value", 1, 1},
        {"}", "expected value", 1, 1},
        {"{} x", "trailing characters", 1, 4},
        {"{}{}", "trailing characters", 1, 3},
        {"{\"a\": [1, \"x\"]} 1", "trailing characters", 1, 17},
        {"{}\n\r\n  }", "trailing characters", 3, 3},
        // Objects.
        {"{", "EOF while parsing an object", 1, 1},
        {"{\"a\"", "EOF while parsing an object", 1, 4},
        {"{\"a\":1", "EOF while parsing an object", 1, 6},
        {"{\"a\":", "EOF while parsing a value", 1, 5},
        {"{\"a\":1,", "EOF while parsing a value", 1, 7},
        {"{\"a\":1,  ", "EOF while parsing a value", 1, 9},
        {"{,", "key must be a string", 1, 2},
        {"{1:2}", "key must be a string", 1, 2},
        {"{\"a\":1,2}", "key must be a string", 1, 8},
        {"{\"a\":1,}", "trailing comma", 1, 8},
        {"{\"a\":1, }", "trailing comma", 1, 9},
        {"{\"a\" 1}", "expected `:`", 1, 6},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}`", 1, 8},
        {"{\"a\":{\"b\":1]}", "expected `,` or `}`", 1, 12},
        // Arrays.
        {"{\"a\":[", "EOF while parsing a list", 1, 6},
        {"{\"a\":[1", "EOF while parsing a list", 1, 7},
        {"{\"a\":[1,", "EOF while parsing a value", 1, 8},
        {"{\"a\":[1 2]}", "expected `,` or `]`", 1, 9},
        {"{\"a\":[1}", "expected `,` or `]`", 1, 8},
        {"{\"a\":[1,]}", "trailing comma", 1, 9},
        {"{\"a\":[,1]}", "expected value", 1, 7},
        // Literal names: each byte is consumed before it is compared.
        {"{\"a\":nul}", "expected ident", 1, 9},
        {"{\"a\":falsy}", "expected ident", 1, 10},
        {"{\"a\":True}", "expected value", 1, 6},
        {"{\"a\":tru", "EOF while parsing a value", 1, 8},
        {"{\"a\":x}", "expected value", 1, 6},
        // Strings.
        {"{\"a\":\"x", "EOF while parsing a string", 1, 7},
        {"{\"a", "EOF while parsing a string", 1, 3},
        {"{\"a\":\"\\", "EOF while parsing a string", 1, 7},
        {"{\"a\":\"a\tb\"}", "control character (\\u0000-\\u001F) found while parsing a string", 1,
         8},
        {std::string("{\"a\":\"\0\"}", 9),
         "control character (\\u0000-\\u001F) found while parsing a string", 1, 7},
        {"{\"a\":\"\\x\"}", "invalid escape", 1, 8},
        {"{\"a\":\"\\U0041\"}", "invalid escape", 1, 8},
        {"{\"a\":\"\\u12G4\"}", "invalid escape", 1, 12},
        {"{\"a\":\"\\u12", "EOF while parsing a string", 1, 10},
        {"{\"a\":\"\\uDC00\"}", "lone leading surrogate in hex escape", 1, 12},
        {"{\"a\":\"\\uD800\\u0041\"}", "lone leading surrogate in hex escape", 1, 18},
        {"{\"a\":\"\\uD800\\uD800\"}", "lone leading surrogate in hex escape", 1, 18},
        {"{\"a\":\"\\uD800x\"}", "unexpected end of hex escape", 1, 13},
        {"{\"a\":\"\\uD800\\n\"}", "unexpected end of hex escape", 1, 14},
        {"{\"a\":\"\\uD800\"}", "unexpected end of hex escape", 1, 13},
        {"{\"a\":\"\\uD800", "EOF while parsing a string", 1, 12},
        {"{\"a\":\"\\uD800\\u00", "EOF while parsing a string", 1, 16},
        {"{\"a\":\"\xFF\"}", "invalid unicode code point", 1, 8},
        {"{\"\xC3\":1}", "invalid unicode code point", 1, 4},
        {"{\"a\":\"\xED\xA0\x80\"}", "invalid unicode code point", 1, 10},
        {"{\"a\":\"\xC0\xAF\"}", "invalid unicode code point", 1, 9},
        // Numbers: the grammar is judged whatever the literal's length or value.
        {"{\"a\":01}", "invalid number", 1, 7},
        {"{\"a\":-01}", "invalid number", 1, 8},
        {"{\"a\":-}", "invalid number", 1, 7},
        {"{\"a\":-", "EOF while parsing a value", 1, 6},
        {"{\"a\":1.}", "invalid number", 1, 8},
        {"{\"a\":1.", "EOF while parsing a value", 1, 7},
        {"{\"a\":1.e5}", "invalid number", 1, 8},
        {"{\"a\":1e}", "invalid number", 1, 8},
        {"{\"a\":1e+}", "invalid number", 1, 9},
        {"{\"a\":1e+", "EOF while parsing a value", 1, 8},
        {"{\"a\":12345678901234567890.}", "invalid number", 1, 27},
        {"{\"a\":123456789012345678901234567890e}", "invalid number", 1, 37},
        {"{\"a\":.5}", "expected value", 1, 6},
        {"{\"a\":+1}", "expected value", 1, 6},
        {"{\"a\":1e400}", "number out of range", 1, 10},
        {"{\"a\":-1e400}", "number out of range", 1, 11},
        {"{\"a\":[1" + std::string(400, '0') + "]}", "number out of range", 1, 407},
        {"{\"a\":1e99999999999999999999}", "number out of range", 1, 27},
        // Nesting: the object and 126 arrays inside it fit; a 128th container does not.
        {"{\"a\":" + repeated("[", 127), "recursion limit exceeded", 1, 132},
        {"{\"a\":" + repeated("{\"a\":", 126) + "{", "recursion limit exceeded", 1, 636},
        // A value other than an object: the invalid type, positioned after the value read.
        {"null", "invalid type: null, expected a map", 1, 4},
        {"true", "invalid type: boolean `true`, expected a map", 1, 4},
        {" false", "invalid type: boolean `false`, expected a map", 1, 6},
        {"5", "invalid type: integer `5`, expected a map", 1, 1},
        {"-5 ", "invalid type: integer `-5`, expected a map", 1, 2},
        {"18446744073709551615", "invalid type: integer `18446744073709551615`, expected a map", 1,
         20},
        {"1.5", "invalid type: floating point `1.5`, expected a map", 1, 3},
        {"-0", "invalid type: floating point `-0`, expected a map", 1, 2},
        {"\"a\\\"b\\n\"", "invalid type: string \"a\\\"b\\n\", expected a map", 1, 8},
        {"[1, 2]", "invalid type: sequence, expected a map", 1, 0},
        {"\n  [", "invalid type: sequence, expected a map", 2, 2},
        {"5x", "invalid type: integer `5`, expected a map", 1, 1},
        // ... unless the value is malformed itself.
        {"nulx", "expected ident", 1, 4},
        {"nul", "EOF while parsing a value", 1, 3},
        {"-x", "invalid number", 1, 2},
        {"1e400", "number out of range", 1, 5},
        {"\"abc", "EOF while parsing a string", 1, 4},
        // Several lines: line feeds start lines; carriage returns are bytes of a line.
        {"{\n  \"a\": 1,\r\n  \"b\" 2\n}", "expected `:`", 3, 7},
        {"{\r\r\"a\"}", "expected `:`", 1, 7},
        {"{\"a\":\n\n", "EOF while parsing a value", 3, 0},
        {"{\"a\":[\n1,\n2\n,]}", "trailing comma", 4, 2},
    };
    return table;
}

TEST_F(IntakeTest, RejectsEachMalformedTextWithItsDiagnostic) {
    for (const Rejection& c : rejections()) {
        // Prints the text with its control bytes escaped, so a failure shows which row it came
        // from.
        SCOPED_TRACE(::testing::PrintToString(c.text));
        const IntakeResult& result = read(c.text);
        EXPECT_FALSE(result.accepted);
        EXPECT_EQ(result.diagnostic.message.view(), c.message);
        EXPECT_EQ(result.diagnostic.line, c.line);
        EXPECT_EQ(result.diagnostic.column, c.column);
        // All that is left of the intake is the diagnostic's message: no partial map.
        EXPECT_EQ(result.map.size(), 0u);
        // Compared with the capacity, not the size, because the counter follows allocated storage.
        // Equality also shows that the members read before the error have been released.
        EXPECT_EQ(held_, static_cast<std::int64_t>(result.diagnostic.message.capacity()));
    }
}

TEST_F(IntakeTest, AcceptsTheEmptyObjectWithWhitespaceAroundItAndInside) {
    // The second text puts all four whitespace bytes before, inside and after the braces.
    for (std::string_view text : {"{}", " \t\r\n{ \t\r\n}\r\n\t "}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(text)));
        EXPECT_TRUE(read(text).accepted);
        EXPECT_EQ(map().size(), 0u);
        EXPECT_EQ(held_, 0) << "an empty map holds no storage";
    }
}

TEST_F(IntakeTest, AcceptsTheDeepestNestingTheBudgetAllows) {
    // The outer object and 126 arrays make 127 containers, the most that is accepted; the table of
    // rejections holds the same text with one more.
    ASSERT_TRUE(read("{\"a\":" + repeated("[", 126) + repeated("]", 126) + "}").accepted);
    const Value* level = &member(map(), "a");
    // Counting starts at 1 for the array under "a" and adds one per step inwards. The innermost
    // array is empty and ends the walk, so 126 shows that no level was lost.
    int depth = 1;
    while (level->kind() == Kind::array && !level->as_array().empty()) {
        level = &level->as_array()[0];
        ++depth;
    }
    EXPECT_EQ(depth, 126);
    // The same budget with objects: the outer one, 125 nested ones and the empty one make 127. The
    // empty one closes itself, which leaves 126 braces to add.
    EXPECT_TRUE(read("{\"a\":" + repeated("{\"a\":", 125) + "{}" + repeated("}", 126)).accepted);
}

TEST_F(IntakeTest, GivesNumbersTheirRepresentationByTheLiteral) {
    // The literal decides the kind: a non-negative integer that fits 64 bits stays unsigned, a
    // negative one that fits stays signed, and the rest become floating point. The values sit on
    // both sides of each edge. Underflow is accepted, so 1e-400 reads as zero, whereas 1e400 is
    // rejected as out of range.
    ASSERT_TRUE(read(R"({"u": 18446744073709551615, "zero": 0, "two64": 18446744073709551616,
                        "min": -9223372036854775808, "below": -9223372036854775809, "neg": -1,
                        "negzero": -0, "frac": 1.5, "exp": 1E+2, "tiny": 1e-400,
                        "half_even": 1.00000000000000011102230246251565404236316680908203125,
                        "above_half": 1.00000000000000011102230246251565404236316680908203126})")
                    .accepted);
    EXPECT_EQ(member(map(), "u").as_unsigned_integer(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(member(map(), "zero").as_unsigned_integer(), 0u);
    EXPECT_EQ(member(map(), "two64").as_floating_point(), 18446744073709551616.0);
    EXPECT_EQ(member(map(), "min").as_signed_integer(), std::numeric_limits<std::int64_t>::min());
    // One below the lowest signed value has no exact double; the nearest is -2^63 itself.
    EXPECT_EQ(member(map(), "below").as_floating_point(), -9223372036854775808.0);
    EXPECT_EQ(member(map(), "neg").as_signed_integer(), -1);
    const Value& negative_zero = member(map(), "negzero");
    // Negative zero must be floating point, as an integer could not keep its sign.
    ASSERT_EQ(negative_zero.kind(), Kind::floating_point);
    EXPECT_EQ(negative_zero.as_floating_point(), 0.0);
    // The comparison above holds for either zero, so the sign is checked separately.
    EXPECT_TRUE(std::signbit(negative_zero.as_floating_point()));
    EXPECT_EQ(member(map(), "frac").as_floating_point(), 1.5);
    EXPECT_EQ(member(map(), "exp").as_floating_point(), 100.0);
    EXPECT_EQ(member(map(), "tiny").as_floating_point(), 0.0);
    // Exactly halfway between 1 and the next double rounds to even; a hair above rounds up.
    EXPECT_EQ(member(map(), "half_even").as_floating_point(), 1.0);
    EXPECT_EQ(member(map(), "above_half").as_floating_point(), std::nextafter(1.0, 2.0));
}

TEST_F(IntakeTest, DecodesEscapesAndSurrogatePairsAndKeepsRawUtf8) {
    // Raw string literals leave the backslashes alone, so the reader, not the compiler, decodes
    // these escapes.
    ASSERT_TRUE(read(R"({"esc": "\"\\\/\b\f\n\r\t", "bmp": "\u00e9\u20AC", "pair": "\ud83d\ude00",)"
                     R"( "nul": "a\u0000b", "raw": "é€😀", "plain": "x y"})")
                    .accepted);
    EXPECT_EQ(member(map(), "esc").as_string().view(), "\"\\/\b\f\n\r\t");
    // U+00E9 takes two bytes in UTF-8 and U+20AC three; the case of the hex digits does not
    // matter.
    EXPECT_EQ(member(map(), "bmp").as_string().view(), "\xC3\xA9\xE2\x82\xAC");
    // The two halves join into one code point: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written
    // as four bytes and not as two separate surrogates.
    EXPECT_EQ(member(map(), "pair").as_string().view(), "\xF0\x9F\x98\x80");
    // The length is given explicitly, since a view made from the bare literal would stop at the
    // zero byte.
    EXPECT_EQ(member(map(), "nul").as_string().view(), std::string_view("a\0b", 3));
    EXPECT_EQ(member(map(), "raw").as_string().view(), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(member(map(), "plain").as_string().view(), "x y");
}

TEST_F(IntakeTest, OrdersKeysByTheirBytesAPrefixFirst) {
    // Byte order puts "B" (0x42) before "a" (0x61), and the accented key last because 0xC3 must
    // compare as unsigned; as a signed char it would come first.
    ASSERT_TRUE(read(R"({"b": 1, "ab": 2, "a": 3, "": 4, "\u00e9": 5, "B": 6})").accepted);
    std::vector<std::string> keys;
    for (const vek::json::Entry& entry : map().entries()) {
        keys.emplace_back(entry.key.view());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"", "B", "a", "ab", "b", "\xC3\xA9"}));
    EXPECT_EQ(member(map(), "ab").as_unsigned_integer(), 2u);

    // Enough members in reverse order for several rounds of merging.
    std::string reversed = "{";
    // Keys run from 1099 down to 1000. All have four digits, so their byte order is also their
    // numeric order. The final member, where i is 0, closes the object instead of adding a comma.
    for (int i = 99; i >= 0; --i) {
        reversed += "\"" + std::to_string(1000 + i) + "\":" + std::to_string(i) + (i ? "," : "}");
    }
    ASSERT_TRUE(read(reversed).accepted);
    ASSERT_EQ(map().size(), 100u);
    for (std::uint64_t i = 0; i < 100; ++i) {
        EXPECT_EQ(map().entries()[i].key.view(), std::to_string(1000 + i));
        // Checking the value beside its key shows that the two moved together during the sort.
        EXPECT_EQ(map().entries()[i].value.as_unsigned_integer(), i);
    }
}

TEST_F(IntakeTest, ARepeatedKeyKeepsOneEntryWithTheLaterValue) {
    // The baseline repeats the key as well, so any room taken for a second member is in both
    // figures. What is left to differ is the storage of the earlier value.
    ASSERT_TRUE(read(R"({"k": 0, "k": 1})").accepted);
    std::int64_t single_member = held_;
    // The earlier value owns nested storage of its own, a string and an object, which must be
    // released when the later one replaces it.
    ASSERT_TRUE(read(R"({"k": ["an earlier value", {"x": "that is released"}], "k": 1})").accepted);
    EXPECT_EQ(map().size(), 1u);
    EXPECT_EQ(member(map(), "k").as_unsigned_integer(), 1u);
    EXPECT_EQ(held_, single_member) << "the earlier value and the second key are gone";

    // The repeats are not adjacent here, so they meet only once the keys are ordered, and the
    // order in the text must still decide: b goes 1, 3, 5 and a goes 2, 4, leaving three entries.
    ASSERT_TRUE(read(R"({"b": 1, "a": 2, "b": 3, "c": 0, "a": 4, "b": 5})").accepted);
    ASSERT_EQ(map().size(), 3u);
    EXPECT_EQ(member(map(), "a").as_unsigned_integer(), 4u);
    EXPECT_EQ(member(map(), "b").as_unsigned_integer(), 5u);
    EXPECT_EQ(member(map(), "c").as_unsigned_integer(), 0u);
}

TEST_F(IntakeTest, NestedObjectsAreOrderedMapsAndArraysKeepTextOrder) {
    ASSERT_TRUE(read(R"({"outer": {"y": [true, false, null], "x": {}}})").accepted);
    // Refers into the fixture's result, like everything taken from it below, so no other read may
    // come in between.
    const Map& outer = member(map(), "outer").as_object();
    ASSERT_EQ(outer.size(), 2u);
    // The text gives "y" first; the nested map is ordered by key just like the outer one, so "x"
    // is entry 0 and the array is entry 1.
    EXPECT_EQ(outer.entries()[0].key.view(), "x");
    EXPECT_EQ(outer.entries()[0].value.as_object().size(), 0u);
    // Array items are checked by position, since their order in the text carries meaning and must
    // not be sorted.
    std::span<const Value> items = outer.entries()[1].value.as_array().span();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(items[0].as_boolean());
    EXPECT_FALSE(items[1].as_boolean());
    EXPECT_EQ(items[2].kind(), Kind::null);
}

} // namespace
