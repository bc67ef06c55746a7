/*
 * Pins the exact text the JSON writer produces and the strict grammar the reader accepts. Writer
 * tests compare whole strings, so number forms, escapes, key order and indentation are all fixed
 * here. Reader tests check value kinds, refusals, error positions, repeated keys and nesting
 * depth. The two sides meet in the round-trip tests, where written text is read back and must give
 * the same value.
 */
#include "json/json.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

// Starts from an empty string because append_number adds to what it is given instead of returning
// text.
std::string num(double d) {
    std::string out;
    json::append_number(out, d);
    return out;
}

std::string str(std::string_view s) {
    std::string out;
    json::append_string(out, s);
    return out;
}

struct NumberCase {
    double value;
    const char* text;
};

// A double with a whole value keeps ".0", so it reads back as a float and not an integer. Plain
// digits are used from 1e-5 up to just below 1e16, and exponent form outside that range: 1e-5
// gives "0.00001" but 1e-6 gives "1e-6". Positive exponents carry a plus sign. NaN and the
// infinities have no JSON form and become null.
TEST(JsonWriter, NumberForms) {
    const NumberCase cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {-3.0, "-3.0"},
        {0.5, "0.5"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {123.456, "123.456"},
        {1e-5, "0.00001"},
        {1.5e-5, "0.000015"},
        {1e-6, "1e-6"},
        {2.5e-7, "2.5e-7"},
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {1.2345678901234568e+17, "1.2345678901234568e+17"},
        {1e100, "1e+100"},
        {-1e-300, "-1e-300"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(num(c.value), c.text) << "value " << c.value;
}

TEST(JsonWriter, NumbersReadBackExactly) {
    // The fixed seed makes a failure repeatable.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = rng();
        double d;
        // Random bits taken as a double reach all magnitudes, subnormals included, which a uniform
        // range of values would hardly touch.
        std::memcpy(&d, &bits, sizeof d);
        // NaN and infinities are written as null and cannot come back as numbers.
        if (!std::isfinite(d)) continue;
        auto text = num(d);
        auto back = json::read(text);
        ASSERT_TRUE(back.ok()) << text;
        ASSERT_TRUE(back->is_number_float()) << text;
        double r = back->get<double>();
        // Compares bits, not values, because -0.0 == 0.0 would hide a lost sign.
        ASSERT_EQ(std::memcmp(&r, &d, sizeof d), 0) << text;
    }
}

TEST(JsonWriter, IntegersArePlainDigits) {
    EXPECT_EQ(json::write_compact(json::Value(42)), "42");
    EXPECT_EQ(json::write_compact(json::Value(-7)), "-7");
    EXPECT_EQ(json::write_compact(json::Value(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
    EXPECT_EQ(json::write_compact(json::Value(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
    // The same amount as a double is written "1e+16"; integers never switch to exponent form.
    EXPECT_EQ(json::write_compact(json::Value(10000000000000000LL)), "10000000000000000");
}

// Only quotes, backslashes and control characters below 0x20 are escaped. The slash, 0x7F, U+2028
// and valid multi-byte text pass through unchanged. Broken UTF-8 becomes U+FFFD: a cut-off C3
// gives one, while the encoded surrogate ED A0 80 gives three, one for each byte.
TEST(JsonWriter, StringEscapes) {
    struct Case {
        std::string in;
        const char* out;
    };
    // Some literals are split, as in "\xFF" "b", because a hex escape would otherwise take the
    // following b as another digit.
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"a/b", "\"a/b\""},
        {"line\nbreak", "\"line\\nbreak\""},
        {"\b\t\f\r", "\"\\b\\t\\f\\r\""},
        {std::string("\x00\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
        {"\x7f", "\"\x7f\""},
        {"caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x90\xB1", "\"caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x90\xB1\""},
        {"<\u2028>", "\"<\u2028>\""},
        // Bytes that are not UTF-8 never reach the output as such.
        {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},
        {"\xC3", "\"\xEF\xBF\xBD\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) EXPECT_EQ(str(c.in), c.out) << c.in;
}

// Keys come out in the order they were inserted, so "zeta" stays ahead of "alpha".
TEST(JsonWriter, CompactKeepsKeyOrder) {
    json::Value v = json::Value::object();
    v["zeta"] = 1;
    v["alpha"] = 2.0;
    v["mid"] = json::Value::array({true, nullptr, "x"});
    v["obj"] = json::Value::object();
    v["arr"] = json::Value::array();
    EXPECT_EQ(json::write_compact(v), R"({"zeta":1,"alpha":2.0,"mid":[true,null,"x"],"obj":{},"arr":[]})");
}

// Each level indents by two spaces, and empty arrays and objects stay on one line as [] and {}
// even when nested. The text ends at the closing brace with no line break, so a caller who wants
// one has to add it.
TEST(JsonWriter, PrettyLayout) {
    json::Value v = json::Value::object();
    v["theme"] = "system";
    v["hiddenCodex"] = json::Value::array();
    v["petScales"] = json::Value::object();
    v["steps"] = json::Value::array({"a", "b"});
    json::Value water = json::Value::object();
    water["enabled"] = false;
    water["goalMl"] = 2000;
    // The child object is filled before it is assigned into its parent.
    v["water"] = water;
    json::Value coll = json::Value::object();
    coll["id"] = "1a2b3c4d";
    coll["pets"] = json::Value::array();
    v["collections"] = json::Value::array({coll});
    v["scale"] = 0.5;
    const char* expected =
        "{\n"
        "  \"theme\": \"system\",\n"
        "  \"hiddenCodex\": [],\n"
        "  \"petScales\": {},\n"
        "  \"steps\": [\n"
        "    \"a\",\n"
        "    \"b\"\n"
        "  ],\n"
        "  \"water\": {\n"
        "    \"enabled\": false,\n"
        "    \"goalMl\": 2000\n"
        "  },\n"
        "  \"collections\": [\n"
        "    {\n"
        "      \"id\": \"1a2b3c4d\",\n"
        "      \"pets\": []\n"
        "    }\n"
        "  ],\n"
        "  \"scale\": 0.5\n"
        "}";
    EXPECT_EQ(json::write_pretty(v), expected);
    EXPECT_EQ(json::write_pretty(json::Value::array()), "[]");
    EXPECT_EQ(json::write_pretty(json::Value(1.0)), "1.0");
}

// --- reader -------------------------------------------------------------------

TEST(JsonReader, AcceptsAndKeepsKinds) {
    // Covers the edges of number kinds in one array. 18446744073709551615 is the largest unsigned
    // 64-bit value and stays an integer; the next number up no longer fits and becomes a float.
    // "1e2" is a float although its value is whole.
    auto r = json::read(" \t\r\n{\"a\": [1, -2, 3.0, 1e2, 18446744073709551615, -9223372036854775808,"
                        " 18446744073709551616, \"x\\u00e9\\ud83d\\udc31\\/\", true, false, null]} \n");
    ASSERT_TRUE(r.ok()) << r.error().message;
    const auto& a = (*r)["a"];
    EXPECT_TRUE(a[0].is_number_unsigned());
    EXPECT_EQ(a[0].get<std::uint64_t>(), 1u);
    // Both checks are needed to pin a signed integer.
    EXPECT_TRUE(a[1].is_number_integer() && !a[1].is_number_unsigned());
    EXPECT_EQ(a[1].get<std::int64_t>(), -2);
    EXPECT_TRUE(a[2].is_number_float());
    EXPECT_TRUE(a[3].is_number_float());
    EXPECT_EQ(a[3].get<double>(), 100.0);
    EXPECT_EQ(a[4].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(a[5].get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
    EXPECT_TRUE(a[6].is_number_float());
    EXPECT_EQ(a[7].get<std::string>(), "x\xC3\xA9\xF0\x9F\x90\xB1/");
    EXPECT_EQ(a[8], true);
    EXPECT_EQ(a[9], false);
    EXPECT_TRUE(a[10].is_null());
}

// The second field only labels a failure; the reader's own message is not compared. Several inputs
// are ones a lenient parser would take: comments, trailing commas, a byte-order mark, NaN. 1e400
// is valid grammar but beyond the range of a double, and it is refused rather than turned into
// infinity.
TEST(JsonReader, RejectsWhatIsNotStrictJson) {
    struct Case {
        std::string text;
        const char* why;
    };
    const Case cases[] = {
        {"", "empty input"},
        {"   ", "only whitespace"},
        {"\xEF\xBB\xBF{}", "byte-order mark"},
        {"{} x", "trailing content"},
        {"{}{}", "second value"},
        {"[1,]", "trailing comma in array"},
        {"{\"a\":1,}", "trailing comma in object"},
        {"{a:1}", "unquoted key"},
        {"{'a':1}", "single quotes"},
        {"// c\n{}", "line comment"},
        {"{/* c */}", "block comment"},
        {"[01]", "leading zero"},
        {"[1.]", "bare fraction point"},
        {"[.5]", "missing integer part"},
        {"[+1]", "plus sign"},
        {"[1e]", "empty exponent"},
        {"[NaN]", "NaN"},
        {"[Infinity]", "Infinity"},
        {"[1e400]", "overflowing number"},
        {"[\"a\tb\"]", "raw tab in string"},
        {"[\"a\nb\"]", "raw line break in string"},
        {"[\"\\x41\"]", "unknown escape"},
        {"[\"\\u12\"]", "short unicode escape"},
        {"[\"\\ud800\"]", "lone high surrogate"},
        {"[\"\\udc00\"]", "lone low surrogate"},
        {"[\"\xFF\"]", "invalid UTF-8"},
        {"[\"\xC0\xAF\"]", "overlong UTF-8"},
        {"[\"\xED\xA0\x80\"]", "encoded surrogate"},
        {"[\"abc", "unterminated string"},
        {"[1, 2", "unterminated array"},
        {"{\"a\" 1}", "missing colon"},
        {"tru", "truncated literal"},
        {"True", "capitalised literal"},
        {"\v[]", "vertical tab as whitespace"},
        {std::string("[]\0", 3), "NUL after value"},
    };
    for (const auto& c : cases) {
        auto r = json::read(c.text);
        EXPECT_FALSE(r.ok()) << c.why;
    }
}

TEST(JsonReader, ReportsPosition) {
    auto r = json::read("{\n  \"a\": 1,\n  \"b\" 2\n}");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().line, 3u);
    EXPECT_EQ(r.error().column, 7u);
    EXPECT_EQ(r.error().offset, 18u);
    EXPECT_NE(r.error().message.find("line 3 column 7"), std::string::npos) << r.error().message;

    // parse carries the position only in its message text as far as this test looks; the stray 2
    // is the fifth character.
    auto p = json::parse("[1] 2");
    ASSERT_FALSE(p.ok());
    EXPECT_NE(p.error().message.find("line 1 column 5"), std::string::npos) << p.error().message;
}

TEST(JsonReader, DuplicateKeys) {
    auto last = json::read(R"({"a":1,"b":2,"a":3})");
    ASSERT_TRUE(last.ok());
    // By default the last value wins but the key keeps its first place, so "a" stays in front of
    // "b".
    EXPECT_EQ(json::write_compact(*last), R"({"a":3,"b":2})");

    json::ReadOptions strict;
    strict.duplicates = json::DuplicateKeys::Reject;
    EXPECT_FALSE(json::read(R"({"a":1,"b":2,"a":3})", strict).ok());
    EXPECT_FALSE(json::read(R"({"o":{"k":1,"k":1}})", strict).ok());
    // The same key in sibling objects is no repeat.
    EXPECT_TRUE(json::read(R"([{"k":1},{"k":2}])", strict).ok());

    // A predicate lets repeats through in chosen objects only.
    std::vector<std::string> asked;
    // The predicate gets the path of the object that holds the repeat, plus the repeated key.
    // Returning true lets the repeat through. Here that holds only for an object directly under
    // the root member "maps".
    strict.allow_duplicate = [&](const json::Path& path, std::string_view key) {
        std::string where;
        // Array elements are written in brackets so that the log can tell index 1 from a member
        // named "1".
        for (const auto& p : path) where += "/" + (p.index ? "[" + std::to_string(*p.index) + "]" : p.member);
        asked.push_back(where + ":" + std::string(key));
        return path.size() == 1 && path[0].is("maps");
    };
    auto ok = json::read(R"({"maps":{"a":1,"a":2},"list":[{"x":0}]})", strict);
    ASSERT_TRUE(ok.ok());
    // An allowed repeat still follows the rule that the last value wins.
    EXPECT_EQ((*ok)["maps"]["a"], 2);
    EXPECT_FALSE(json::read(R"({"list":[{"x":0},{"x":1,"x":2}]})", strict).ok());
    EXPECT_FALSE(json::read(R"({"k":1,"k":2})", strict).ok());
    // One question per repeat, collected over the three reads above: keys that occur once are not
    // asked about, and a repeat in the root object has an empty path.
    EXPECT_EQ(asked, (std::vector<std::string>{"/maps:a", "/list/[1]:x", ":k"}));
    // A member named like an index is a member, not an element.
    asked.clear();
    // "maps" sits one level deeper here, so the path has two parts and the predicate refuses it.
    EXPECT_FALSE(json::read(R"({"0":{"maps":{"a":1,"a":2}}})", strict).ok());
    EXPECT_EQ(asked, (std::vector<std::string>{"/0/maps:a"}));
    // at(0) is true for array element 0 but not for a member named "0", as the next two reads
    // show.
    strict.allow_duplicate = [](const json::Path& path, std::string_view) { return path.size() == 1 && path[0].at(0); };
    EXPECT_TRUE(json::read(R"([{"a":1,"a":2}])", strict).ok());
    EXPECT_FALSE(json::read(R"({"0":{"a":1,"a":2}})", strict).ok());
}

// Depth counts containers, not the values inside: four arrays around a number fit a limit of 4,
// and a fifth does not. In the object case the innermost {} is the fifth level and is refused
// although it is empty.
TEST(JsonReader, BoundedDepth) {
    json::ReadOptions opt;
    opt.max_depth = 4;
    EXPECT_TRUE(json::read("[[[[1]]]]", opt).ok());
    EXPECT_FALSE(json::read("[[[[[1]]]]]", opt).ok());
    EXPECT_FALSE(json::read("{\"a\":{\"b\":{\"c\":{\"d\":{}}}}}", opt).ok());
    // The default bound stops a hostile nesting without exhausting the stack.
    std::string deep(100000, '[');
    EXPECT_FALSE(json::read(deep).ok());
}

TEST(JsonRoundTrip, WriteThenReadGivesTheSameTree) {
    const char* text =
        R"({"n":-0.0,"f":2.5e-7,"big":1.2345678901234568e+17,"i":-5,"u":7,"s":"q\"\\\n\u0001é","a":[[],{}]})";
    auto v = json::read(text);
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(json::write_compact(*v), text);
    auto again = json::read(json::write_pretty(*v));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(json::write_compact(*again), text);
}

}  // namespace
